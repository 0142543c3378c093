#pragma once

// What the sync test checks in one computer's copy of the list's folder, read from the files
// themselves (not through the store, nor through the other helpers' interfaces): the list files,
// and every other file a user could open there, where a sync tool's conflict copies and the
// program's safety copies lie.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace hopolo::test::sync {

struct FolderState {
    // Lines where a name of ours stands beside another entry's link.
    int mispaired = 0;
    // Names of ours beside no link of ours (an empty line, or past the end of the links file),
    // and links beside no name of ours.
    int unpaired = 0;
    // Entries the user kept (added and not deleted) that neither the list holds, each name beside
    // its own link, nor any other file of the folder, name and link.
    std::vector<int> lost;
    // Entries the user kept that survive in other files of the folder only.
    int inCopiesOnly = 0;
    // Files of the folder besides the list files and the scratch file (conflict copies, safety
    // copies).
    int otherFiles = 0;
    // The first mispaired lines, for a message.
    std::vector<std::string> examples;
};

// The folder's state against the entries the user kept.
FolderState ReadFolder(const std::filesystem::path& folder, const std::set<int>& kept);

// The lines of bytes by the list files' reading rule: a line ends at CR (CR LF counting as one
// end) or, in a file without any CR, at LF; a last line without an end still counts.
std::vector<std::string> LinesOf(const std::string& bytes);

// Every file the sync tool keeps alike in the folder, by its path there, with its bytes: what two
// copies of the folder hold alike once the sync is over. The sync tool's own files are left out.
std::map<std::string, std::string> SyncedFiles(const std::filesystem::path& folder);

} // namespace hopolo::test::sync
