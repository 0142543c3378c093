#pragma once

// The line format of the list files: 8-bit text, one value a line. A line runs up to a CR;
// CR LF is one line end; a lone LF is an ordinary character of the line. A last line without
// a line end still counts; a line end at the very end starts no further line.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hopolo {

// The lines of one file as read: the file's bytes are kept once, and each line is a view
// into them, so a list of any length costs one buffer and two offsets a line.
class Lines {
public:
    Lines() = default;
    explicit Lines(std::string bytes);

    size_t size() const { return begins_.size(); }
    bool empty() const { return begins_.empty(); }
    // Line i without its line end; valid as long as this object lives.
    std::string_view operator[](size_t i) const
    {
        return std::string_view(bytes_).substr(begins_[i], ends_[i] - begins_[i]);
    }
    std::vector<std::string> ToStrings() const;

private:
    std::string bytes_;
    std::vector<size_t> begins_;
    std::vector<size_t> ends_;
};

std::vector<std::string> SplitLines(std::string_view bytes);

// Each line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// True when bytes end with a line end, or are empty: text added after them starts a line of its own.
bool EndsWithLineEnd(std::string_view bytes);

} // namespace hopolo
