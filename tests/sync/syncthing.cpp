/*
 * Starts a Syncthing instance as a child process and drives it over its REST API. The constructor
 * finds the program on the PATH and runs "generate" to make the home and keys. It reads the device
 * id from the written config.xml, then rewrites that file with string edits that set the GUI
 * address, API key, listen address and a fixed set of options. It then starts "serve", and on
 * failure stops it and tries again with fresh ports, at most four times. Start polls the status
 * until the instance answers with its own id and reports its listener; Stop asks for a shutdown,
 * then kills. The other members are thin calls of Request with guiPort_ and apiKey_.
 */
#include "syncthing.h"

#include "rest.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hopolo::test::sync {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

// The whole file as bytes; a file that cannot be opened gives an empty string, the stream failing
// at once.
std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the file's contents; a failed write shows at the flush and throws.
void Spill(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

// The syncthing program on the PATH; empty when there is none.
std::string Program()
{
    // With PATH unset, "/usr/bin:/bin" is searched instead.
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // The "<=" lets the part after the last colon be tried too: for "/a:/b" (size 5) the parts are
    // "/a" (0 to 2) and "/b" (3 to 5), and begin 6 ends the loop. An empty part gives the bare
    // "syncthing", relative to the current directory.
    for (size_t begin = 0; begin <= dirs.size();) {
        // Without a further colon, find gives npos and min clamps it to the end.
        const size_t end = std::min(dirs.find(':', begin), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(begin, end - begin)) / "syncthing";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        begin = end + 1;
    }
    return {};
}

// Runs program with args (its output into log), the child ending should this process end first.
// The environment is this one's with more added.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const fs::path& log,
            const std::vector<std::string>& more)
{
    // The added variables come first, then every variable of this process, unchanged.
    std::vector<std::string> env = more;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    // Both arrays point into program, args and env, which outlive the execve; they are built
    // before the fork, so the child only redirects and executes.
    std::vector<char*> argv, envp;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // O_APPEND keeps earlier runs' output; O_CLOEXEC closes this descriptor at execve, while the
    // dup2 copies, which do not carry that flag, stay open as stdout and stderr.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0)
        throw std::runtime_error("cannot write " + log.string());
    // Taken before the fork, so that the child can tell whether this process is still its parent.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Should the parent have ended before prctl, the death signal would never come, so the
        // child gives up.
        if (::getppid() != parent)
            ::_exit(127);
        // The child reads nothing: its input is /dev/null.
        const int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    // The log descriptor is already closed here, on failure as on success.
    if (pid < 0)
        throw std::runtime_error("fork failed");
    return pid;
}

// Waits for pid to end, up to timeout; gives whether it ended, with its status.
bool Ended(pid_t pid, std::chrono::milliseconds timeout, int& status)
{
    // Polls every 20 ms; with a zero timeout it still looks once.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // An error other than EINTR, such as a child already reaped, counts as ended; status is
        // then not filled in.
        if (done == pid || (done < 0 && errno != EINTR))
            return true;
        // The deadline is checked after a look, so a child ending just in time is still seen.
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
}

// The text of the first <tag>...</tag> inside the first <parent ...>...</parent> set to value;
// added at the end of that block when it has none.
std::string SetElement(std::string xml, const std::string& parent, const std::string& tag, const std::string& value)
{
    // The end tag is searched from the block's start, so a later block of the same name is not
    // taken.
    const size_t begin = xml.find("<" + parent);
    const size_t end = xml.find("</" + parent + ">", begin);
    if (begin == std::string::npos || end == std::string::npos)
        throw std::runtime_error("Syncthing's configuration has no <" + parent + ">");
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    // A tag found after the block's end belongs to another block and is ignored.
    const size_t at = xml.find(open, begin);
    if (at != std::string::npos && at < end) {
        const size_t stop = xml.find(close, at);
        // Only the text between the tags changes: "<gui><address>x</address></gui>" with "y"
        // becomes "<gui><address>y</address></gui>".
        return xml.replace(at + open.size(), stop - at - open.size(), value);
    }
    // Inserted just before "</parent>", as the block's last element.
    return xml.insert(end, open + value + close);
}

// Every <tag>...</tag> of the block removed.
std::string Without(std::string xml, const std::string& parent, const std::string& tag)
{
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    // The block is found again each round, since every erase shifts the offsets.
    for (;;) {
        const size_t begin = xml.find("<" + parent);
        const size_t end = xml.find("</" + parent + ">", begin);
        const size_t at = xml.find(open, begin);
        if (at == std::string::npos || at > end)
            return xml;
        // Erases from the open tag through the close tag.
        xml.erase(at, xml.find(close, at) + close.size() - at);
    }
}

std::string RandomKey()
{
    // 62 letters and digits; sizeof counts the terminating zero, hence the minus one.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::string key(32, ' ');
    for (char& c : key)
        c = letters[device() % (sizeof letters - 1)];
    return key;
}

// A key that is missing or not a number reads as 0.
long Number(const json& object, const char* key)
{
    const auto at = object.find(key);
    return at != object.end() && at->is_number() ? at->get<long>() : 0;
}

} // namespace

// Each instance gets an API key of its own, which goes into its config and into every request.
Syncthing::Syncthing(const fs::path& home, std::string name) : home_(home), name_(std::move(name)), apiKey_(RandomKey())
{
    const std::string program = Program();
    if (program.empty())
        throw std::runtime_error("syncthing is not installed");
    fs::create_directories(home_);
    int status = 0;
    // No default folder and no port probing, so the generated config holds only what is edited
    // below.
    const pid_t generate = Spawn(program, {"generate", "--home=" + home_.string(), "--no-default-folder", "--skip-port-probing"},
                                 home_ / "generate.log", {});
    // A generate that hangs past 60 s is killed; one that exits non-zero also fails.
    if (!Ended(generate, 60s, status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ::kill(generate, SIGKILL);
        throw std::runtime_error("syncthing generate failed: " + Slurp(home_ / "generate.log"));
    }
    const std::string generated = Slurp(home_ / "config.xml");
    const size_t id = generated.find("<device id=\"");
    if (id == std::string::npos)
        throw std::runtime_error("syncthing generate wrote no device id: " + generated);
    // 12 is the length of `<device id="`; id_ is the text up to the next quote of the first device
    // element.
    id_ = generated.substr(id + 12, generated.find('"', id + 12) - id - 12);

    // Ports are free when picked but another program may take one before the instance listens:
    // then it starts again on others.
    std::string why;
    for (int attempt = 0; attempt < 4; ++attempt) {
        guiPort_ = FreePort();
        listenPort_ = FreePort();
        // Each attempt edits the generated text afresh, so edits of failed attempts do not pile
        // up.
        std::string xml = generated;
        xml = SetElement(xml, "gui", "address", "127.0.0.1:" + std::to_string(guiPort_));
        xml = SetElement(xml, "gui", "apikey", apiKey_);
        // Every listenAddress is removed first, so that this one is the only address.
        xml = SetElement(Without(xml, "options", "listenAddress"), "options", "listenAddress", Address());
        for (const auto& [tag, value] : {std::pair<const char*, const char*>{"globalAnnounceEnabled", "false"},
                                         {"localAnnounceEnabled", "false"},
                                         {"relaysEnabled", "false"},
                                         {"natEnabled", "false"},
                                         {"urAccepted", "-1"},
                                         {"crashReportingEnabled", "false"},
                                         {"autoUpgradeIntervalH", "0"},
                                         {"startBrowser", "false"},
                                         {"setLowPriority", "false"},
                                         // Devices that lost each other (one paused) meet again at once.
                                         {"reconnectionIntervalS", "1"}})
            xml = SetElement(xml, "options", tag, value);
        // Overwrites the config before each start, with this attempt's ports.
        Spill(home_ / "config.xml", xml);
        if (Start(why))
            return;
        // Ends the failed instance before the next ports are tried; when it has already ended,
        // pid_ is -1 and Stop does nothing.
        Stop();
    }
    // After four failures the reason given is the last attempt's.
    throw std::runtime_error("Syncthing " + name_ + " did not start: " + why + "\n" + LogTail());
}

Syncthing::~Syncthing()
{
    Stop();
}

std::string Syncthing::Address() const
{
    return "tcp://127.0.0.1:" + std::to_string(listenPort_);
}

bool Syncthing::Start(std::string& why)
{
    // Program() is searched again; HOME points into the home, and the variables turn off a default
    // folder, restarts and upgrades.
    pid_ = Spawn(Program(), {"serve", "--home=" + home_.string()}, home_ / "syncthing.log",
                 {"STNODEFAULTFOLDER=1", "STNORESTART=1", "STNOUPGRADE=1", "HOME=" + home_.string()});
    // A 30 s budget, with a 2 s timeout for each status request and 100 ms between tries.
    const auto deadline = Clock::now() + 30s;
    bool answered = false;
    while (Clock::now() < deadline) {
        int status = 0;
        // A child that ended is reaped here, so Stop will not wait on it.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why = "it ended";
            return false;
        }
        // Any answer but 200, as while the instance is still starting, just means another try.
        const Reply reply = Request(guiPort_, apiKey_, "GET", "/rest/system/status", {}, 2s);
        if (reply.status == 200) {
            const json state = json::parse(reply.body);
            // Another id on this port means another Syncthing holds the GUI port.
            if (state.value("myID", "") != id_) {
                why = "another program answers on port " + std::to_string(guiPort_);
                return false;
            }
            answered = true;
            // Its listener is told once it tried to listen; an error there is a port taken.
            const json listeners = state.value("connectionServiceStatus", json::object());
            // The listener appears, keyed by the exact address string, only once listening was
            // tried; until then polling goes on.
            const auto listener = listeners.find(Address());
            if (listener != listeners.end()) {
                // A non-null error fails this attempt, and the constructor retries on other ports.
                if (!listener->value("error", json()).is_null()) {
                    why = Address() + ": " + listener->value("error", json()).dump();
                    return false;
                }
                return true;
            }
        }
        std::this_thread::sleep_for(100ms);
    }
    // Tells a listener never reported apart from a REST API that never answered.
    why = answered ? "it does not listen on " + Address() : "its REST API does not answer";
    return false;
}

void Syncthing::Stop()
{
    if (pid_ <= 0)
        return;
    // The answer is ignored; whether the process ended is what the wait checks.
    Request(guiPort_, apiKey_, "POST", "/rest/system/shutdown", {}, 2s);
    int status = 0;
    // Ten seconds' grace, then SIGKILL and a blocking waitpid that reaps the child.
    if (!Ended(pid_, 10s, status)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

json Syncthing::Get(const std::string& path) const
{
    const Reply reply = Request(guiPort_, apiKey_, "GET", path);
    if (reply.status != 200)
        throw std::runtime_error("Syncthing " + name_ + ": GET " + path + " answered " + std::to_string(reply.status)
                                 + " " + reply.body);
    // A body that is not JSON makes parse throw.
    return json::parse(reply.body);
}

void Syncthing::Send(const std::string& method, const std::string& path, const json& body) const
{
    // A null body sends an empty body, not the text "null".
    const Reply reply = Request(guiPort_, apiKey_, method, path, body.is_null() ? std::string() : body.dump());
    if (reply.status != 200)
        throw std::runtime_error("Syncthing " + name_ + ": " + method + " " + path + " answered "
                                 + std::to_string(reply.status) + " " + reply.body);
}

void Syncthing::AddDevice(const Syncthing& other) const
{
    Send("POST", "/rest/config/devices",
         {{"deviceID", other.id()}, {"name", other.name()}, {"addresses", {other.Address()}}});
}

bool Syncthing::ConnectedTo(const Syncthing& other) const
{
    // Connections are keyed by device id; a device not listed counts as not connected.
    const json connections = Get("/rest/system/connections").value("connections", json::object());
    const auto connection = connections.find(other.id());
    return connection != connections.end() && connection->value("connected", false);
}

void Syncthing::Pause(const Syncthing& other) const
{
    Send("POST", "/rest/system/pause?device=" + other.id());
}

void Syncthing::Resume(const Syncthing& other) const
{
    Send("POST", "/rest/system/resume?device=" + other.id());
}

void Syncthing::AddFolder(const std::string& folder, const fs::path& path, const Syncthing& other) const
{
    // The rest as a new folder has it. Conflict copies are all kept: one dropped would lose the
    // entries it alone holds.
    Send("POST", "/rest/config/folders",
         {{"id", folder},
          {"label", folder},
          {"path", path.string()},
          {"type", "sendreceive"},
          {"devices", {{{"deviceID", id_}}, {{"deviceID", other.id()}}}},
          {"fsWatcherEnabled", false},
          {"rescanIntervalS", 3600},
          {"pullerPauseS", 1},
          {"maxConflicts", -1}});
}

void Syncthing::RemoveFolder(const std::string& folder) const
{
    // Removes the folder from the configuration.
    Send("DELETE", "/rest/config/folders/" + folder);
}

void Syncthing::Scan(const std::string& folder, const std::string& sub) const
{
    // sub is added to the query only when given; an empty sub scans the whole folder.
    Send("POST", "/rest/db/scan?folder=" + folder + (sub.empty() ? "" : "&sub=" + sub));
}

bool Syncthing::Settled(const std::string& folder, const Syncthing& other) const
{
    const json status = Get("/rest/db/status?folder=" + folder);
    // needTotalItems is taken when present, else the sum of the four counts: needFiles 2 and
    // needDeletes 1 give 3, not settled.
    const long need = status.contains("needTotalItems")
        ? Number(status, "needTotalItems")
        : Number(status, "needFiles") + Number(status, "needDirectories") + Number(status, "needSymlinks")
            + Number(status, "needDeletes");
    if (status.value("state", "") != "idle" || need != 0 || Number(status, "pullErrors") != 0)
        return false;
    const json completion = Get("/rest/db/completion?folder=" + folder + "&device=" + other.id());
    // The other device's view: nothing needed, nothing to delete, and completion at least 100.
    return Number(completion, "needItems") == 0 && Number(completion, "needDeletes") == 0
        && completion.value("completion", 0.0) >= 100.0;
}

std::string Syncthing::Describe(const std::string& folder, const Syncthing& other) const
{
    try {
        // Three answers put into one line; any failure gives the exception's text instead.
        return name_ + ": status " + Get("/rest/db/status?folder=" + folder).dump() + "; completion of " + other.name()
            + " " + Get("/rest/db/completion?folder=" + folder + "&device=" + other.id()).dump() + "; errors "
            + Get("/rest/folder/errors?folder=" + folder).dump();
    } catch (const std::exception& e) {
        return name_ + ": " + e.what();
    }
}

std::string Syncthing::LogTail() const
{
    const std::string log = Slurp(home_ / "syncthing.log");
    // The last 3000 bytes: a 5000-byte log is returned from offset 2000.
    return log.size() > 3000 ? log.substr(log.size() - 3000) : log;
}

} // namespace hopolo::test::sync
