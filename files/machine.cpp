#include "files/machine.h"

#include "files/sha256.h"

#include <fstream>
#include <mutex>
#include <optional>
#include <utility>

namespace hopolo::files {

namespace {

std::string ReadMachineId(const char* path)
{
    std::ifstream in(path);
    std::string id;
    std::getline(in, id);
    const size_t end = id.find_last_not_of(" \t\r");
    return id.substr(0, end == std::string::npos ? 0 : end + 1);
}

// The id a test gave, in place of the system's.
std::optional<std::string>& GivenId()
{
    static std::optional<std::string> given;
    return given;
}

const std::string& SystemId()
{
    static const std::string id = [] {
        std::string found = ReadMachineId("/etc/machine-id");
        return found.empty() ? ReadMachineId("/var/lib/dbus/machine-id") : found;
    }();
    return id;
}

// As the system's own rule for ids an application derives from the machine's: an HMAC-SHA256
// keyed by the machine id over a text of the application's, so that the keys of two programs,
// and the id itself, cannot be told from one another.
std::string KeyOf(const std::string& id)
{
    if (id.empty())
        return {};
    const Sha256Digest mac = HmacSha256(id, "de.morvane_pc.Hopolo Aenderungsprotokoll");
    static const char digits[] = "0123456789abcdef";
    std::string key;
    for (size_t i = 0; i < 8; ++i) {
        key += digits[mac[i] >> 4];
        key += digits[mac[i] & 15];
    }
    return key;
}

} // namespace

const std::string& MachineId()
{
    return GivenId() ? *GivenId() : SystemId();
}

std::string MachineKey()
{
    // Drawn once for each id: every change of the list asks for it, from any thread.
    static std::mutex drawing;
    static std::optional<std::pair<std::string, std::string>> drawn; // the id and its key
    const std::lock_guard<std::mutex> lock(drawing);
    if (!drawn || drawn->first != MachineId())
        drawn.emplace(MachineId(), KeyOf(MachineId()));
    return drawn->second;
}

bool IsMachineKey(std::string_view text)
{
    if (text.size() != 16)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::string SetMachineId(std::string id)
{
    std::string former = MachineId();
    GivenId() = std::move(id);
    return former;
}

} // namespace hopolo::files
