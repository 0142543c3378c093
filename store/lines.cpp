#include "store/lines.h"

#include <utility>

namespace hopolo {

namespace {

// Calls line(begin, end) for each line of bytes, in order, with offsets into bytes.
template <typename LineFound>
void ForEachLine(std::string_view bytes, LineFound line)
{
    size_t begin = 0;
    while (begin < bytes.size()) {
        size_t end = bytes.find('\r', begin);
        if (end == std::string_view::npos) {
            line(begin, bytes.size());
            return;
        }
        line(begin, end);
        begin = end + 1;
        if (begin < bytes.size() && bytes[begin] == '\n')
            ++begin;
    }
}

} // namespace

Lines::Lines(std::string bytes) : bytes_(std::move(bytes))
{
    ForEachLine(bytes_, [this](size_t begin, size_t end) {
        begins_.push_back(begin);
        ends_.push_back(end);
    });
}

std::vector<std::string> Lines::ToStrings() const
{
    std::vector<std::string> lines;
    lines.reserve(size());
    for (size_t i = 0; i < size(); ++i)
        lines.emplace_back((*this)[i]);
    return lines;
}

std::vector<std::string> SplitLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    ForEachLine(bytes, [&](size_t begin, size_t end) { lines.emplace_back(bytes.substr(begin, end - begin)); });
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
