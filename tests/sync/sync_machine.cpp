// One computer's copy of the program on its copy of a synced folder, for the sync test. It starts
// as the program starts on a list (settling a change cut short, seeding a list that is gone),
// then does what it is given, each action as the user would, and reports each on a line of its
// own on standard output:
//
//     sync_machine FOLDER MACHINE_ID_FILE ACTION...
//
//   add:N         adds entry N: name "EN", link "http://eN.example/"
//   delete:N      deletes the entry whose name carries N
//   rename:N      renames the entry whose name carries N ("E5" becomes "E5~1", then "E5~2" ...)
//   lookup        looks up the link of every name the list holds, as a double-click would
//   cut-delete:N, cut-add:N
//                 delete or add, the process killing itself in the change's middle: between
//                 its writes of the one list file and of the other (the swap of each, or the
//                 append to each), where a crash or a power cut may stop a change
//
// Reports: "start ok", "<action> ok", "<action> refused <why>" (the store refused with nothing
// changed, and the user was told: a sound outcome), "<action> failed <why>" (an error the program
// ends on), "<action> absent" (no entry carries that number: nothing to do), "<action> cut" just
// before the process kills itself, and for a lookup "lookup LOOKED WRONG NOLINK REFUSED FAILED":
// links handed out that carry another entry's number, names that gave no link, lookups refused
// or failed. A start that is refused or fails ends the run, as it ends the program.

#include "entries.h"

#include "files/error.h"
#include "files/journal.h"
#include "files/machine.h"
#include "store/list_store.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>

namespace hopolo::test::sync {
namespace {

void Report(const std::string& line)
{
    // Unbuffered: a process that kills itself keeps nothing back.
    const std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) != ssize_t(text.size()))
        std::_Exit(1);
}

bool IsListFile(std::string_view path)
{
    const std::string_view name = path.substr(path.rfind('/') + 1);
    return name == NamesFile || name == LinksFile;
}

// The real calls, but once armed, the process dies just before the change's second write to a
// list file: the swap of a file written anew onto its name, or bytes appended to it. One file is
// then changed and the other not, as a change that was cut short leaves them.
class CuttingSysCalls : public files::SysCalls {
public:
    void Arm(std::string action)
    {
        action_ = std::move(action);
        writes_ = 0;
        listFds_.clear();
    }
    void Disarm() { action_.clear(); }

    int open(const char* path, int flags, mode_t mode) override
    {
        const int fd = SysCalls::open(path, flags, mode);
        if (fd >= 0 && !action_.empty() && (flags & (O_WRONLY | O_RDWR)) && IsListFile(path))
            listFds_.insert(fd);
        return fd;
    }
    int close(int fd) override
    {
        listFds_.erase(fd);
        return SysCalls::close(fd);
    }
    ssize_t write(int fd, const void* bytes, size_t count) override
    {
        if (listFds_.count(fd))
            ListFileWrite();
        return SysCalls::write(fd, bytes, count);
    }
    int rename(const char* from, const char* to) override
    {
        if (!action_.empty() && IsListFile(to))
            ListFileWrite();
        return SysCalls::rename(from, to);
    }

private:
    void ListFileWrite()
    {
        if (action_.empty() || ++writes_ < 2)
            return;
        Report(action_ + " cut");
        ::raise(SIGKILL);
    }

    std::string action_;
    int writes_ = 0;
    std::set<int> listFds_;
};

// The entry whose name carries number, as a list of the entries shown addresses it.
std::optional<EntryRef> EntryNumbered(const ListStore& store, int number)
{
    const ListLines list = store.ReadList();
    for (size_t i = 0; i < list.names.size(); ++i)
        if (NumberOfName(list.names[i]) == number)
            return EntryAt(list, i);
    return std::nullopt;
}

// Every name the list holds, looked up as the user would pick it from the list.
std::string LookUpAll(ListStore& store)
{
    int looked = 0, wrong = 0, noLink = 0, refused = 0, failed = 0;
    ListLines list;
    try {
        list = store.ReadList();
    } catch (const Refused&) {
        return "lookup 0 0 0 1 0";
    } catch (const Error&) {
        return "lookup 0 0 0 0 1";
    }
    for (size_t i = 0; i < list.names.size(); ++i) {
        const std::string name(list.names[i]);
        const EntryRef entry = EntryAt(list, i);
        ++looked;
        try {
            const std::string link = store.FindLink(entry);
            if (link.empty())
                ++noLink;
            else if (NumberOfLink(link) != NumberOfName(name))
                ++wrong;
        } catch (const Refused&) {
            ++refused;
        } catch (const Error&) {
            ++failed;
        }
    }
    return "lookup " + std::to_string(looked) + " " + std::to_string(wrong) + " " + std::to_string(noLink) + " "
        + std::to_string(refused) + " " + std::to_string(failed);
}

// Does one action; gives its report.
std::string Do(ListStore& store, CuttingSysCalls& sys, const std::string& action)
{
    if (action == "lookup")
        return LookUpAll(store);
    const size_t colon = action.find(':');
    const std::string verb = action.substr(0, colon);
    const int number = colon == std::string::npos ? 0 : std::stoi(action.substr(colon + 1));
    try {
        if (verb == "add" || verb == "cut-add") {
            if (verb == "cut-add")
                sys.Arm(action);
            store.AppendEntry(NameOf(number), LinkOf(number));
        } else if (verb == "delete" || verb == "cut-delete" || verb == "rename") {
            const std::optional<EntryRef> entry = EntryNumbered(store, number);
            if (!entry)
                return action + " absent";
            if (verb == "rename") {
                store.RenameEntry(entry->name, RenamedName(entry->name), entry->form);
            } else {
                if (verb == "cut-delete")
                    sys.Arm(action);
                store.DeleteEntry(*entry);
            }
        } else {
            return action + " failed unknown action";
        }
        sys.Disarm();
        return action + " ok";
    } catch (const Refused& refusal) {
        sys.Disarm();
        return action + " refused " + refusal.what();
    } catch (const Error& error) {
        sys.Disarm();
        return action + " failed " + error.what();
    }
}

std::string Line(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

} // namespace
} // namespace hopolo::test::sync

int main(int argc, char** argv)
{
    using namespace hopolo;
    using namespace hopolo::test::sync;
    if (argc < 3) {
        std::fprintf(stderr, "usage: sync_machine FOLDER MACHINE_ID_FILE ACTION...\n");
        return 2;
    }
    // Both computers run on one machine: each plays the id its computer would have.
    std::string played;
    std::getline(std::ifstream(argv[2]), played);
    if (played.empty()) {
        std::fprintf(stderr, "sync_machine: no machine id in %s\n", argv[2]);
        return 3;
    }
    files::SetMachineId(played);
    CuttingSysCalls sys;
    ListStore store(argv[1], sys);
    try {
        store.RecoverListFiles();
        store.CheckListFiles();
        Report("start ok");
    } catch (const Refused& refusal) {
        Report(Line(std::string("start refused ") + refusal.what()));
        return 0;
    } catch (const Error& error) {
        Report(Line(std::string("start failed ") + error.what()));
        return 0;
    }
    for (int i = 3; i < argc; ++i)
        Report(Line(Do(store, sys, argv[i])));
    return 0;
}
