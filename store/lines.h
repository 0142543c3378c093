#pragma once

// The line format of the list files: 8-bit text, one value a line. A line runs up to a CR;
// CR LF is one line end; a lone LF is an ordinary character of the line. A last line without
// a line end still counts; a line end at the very end starts no further line.

#include <string>
#include <string_view>
#include <vector>

namespace hopolo {

std::vector<std::string> SplitLines(std::string_view bytes);

// Each line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// True when bytes end with a line end, or are empty: text added after them starts a line of its own.
bool EndsWithLineEnd(std::string_view bytes);

} // namespace hopolo
