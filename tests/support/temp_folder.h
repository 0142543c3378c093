#pragma once

// A fresh folder for one test, removed again afterwards, with helpers to put and read bytes.

#include <filesystem>
#include <map>
#include <string>

namespace hopolo::test {

// files with more added (an entry of more wins over one of the same name).
inline std::map<std::string, std::string> With(std::map<std::string, std::string> files,
                                               const std::map<std::string, std::string>& more)
{
    for (const auto& [name, bytes] : more)
        files[name] = bytes;
    return files;
}

// A tree (TempFolder::Tree) with each safety copy's folder named "Sicherungen/<Zeit>" instead
// of the time it was made at (and its number in that second), which no test can know.
std::map<std::string, std::string> Undated(const std::map<std::string, std::string>& tree);

// True for the list's journal file while it is cleared, holding nothing but zero bytes.
bool IsClearedJournal(const std::filesystem::path& path, const std::string& bytes);

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    static std::string ReadAt(const std::filesystem::path& path);
    bool Exists(const std::string& name) const;

    // Every entry of the folder with its bytes ("<folder>" for a folder, "-> target" for a link):
    // the whole state a failed change must leave untouched. The list's journal file is left out
    // while it is cleared: the folder keeps it between changes, holding nothing; and so is this
    // machine's record of its changes (change_marks.h), which every change writes.
    std::map<std::string, std::string> Snapshot() const;

    // Every file below the folder, by its path inside it ("sub/name"), with its bytes, and
    // every link with "-> target"; folders show only through what they hold. A cleared journal
    // is left out, as in Snapshot().
    std::map<std::string, std::string> Tree() const;
    // Makes the files such a tree or a snapshot names, with the folders they need: bytes,
    // "-> target" for a link, "<folder>" for an empty folder.
    void Put(const std::map<std::string, std::string>& tree) const;

private:
    std::filesystem::path path_;
};

} // namespace hopolo::test
