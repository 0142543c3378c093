#include "store/lines.h"

namespace hopolo {

std::vector<std::string> SplitLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        size_t end = bytes.find('\r');
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes);
            break;
        }
        lines.emplace_back(bytes.substr(0, end));
        size_t next = end + 1;
        if (next < bytes.size() && bytes[next] == '\n')
            ++next;
        bytes.remove_prefix(next);
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

bool EndsWithLineEnd(std::string_view bytes)
{
    return bytes.empty() || bytes.back() == '\r' || bytes.ends_with("\r\n");
}

} // namespace hopolo
