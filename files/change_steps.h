#pragma once

// What making a change and settling one that was cut short share: looking at the files a
// journal names, and moving them. Used inside files/ only.

#include "files/files.h"
#include "files/journal.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace hopolo::files::detail {

// True when anything stands under the name, a dangling link included.
bool Present(const std::filesystem::path& path);

// True when a and b name one folder.
bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b);

// The length of the plain file at path, not followed if a link; empty for anything else.
std::optional<std::uint64_t> PlainSize(const std::filesystem::path& path);

// Reads count bytes at offset from; fewer when the file ends before. Throws Error.
std::string ReadAt(SysCalls& sys, int fd, std::uint64_t from, size_t count,
                   const std::filesystem::path& path);

// The edge fingerprint of the first length bytes of the open file fd; empty when it holds
// fewer. Throws Error when it cannot be read.
std::optional<Fingerprint> EdgesOf(SysCalls& sys, int fd, std::uint64_t length,
                                   const std::filesystem::path& path);

// Renames from to to; throws Error (what, naming shownAs) on failure.
void Rename(SysCalls& sys, const std::filesystem::path& from, const std::filesystem::path& to, const char* what,
            const std::filesystem::path& shownAs);

// Removes path, a missing one aside; throws Error (what, naming shownAs) on failure.
void Unlink(SysCalls& sys, const std::filesystem::path& path, const char* what,
            const std::filesystem::path& shownAs);

} // namespace hopolo::files::detail
