// Start-up check, reading, lookup and reset of the list files.

#include "store/list_store.h"

#include "platform/error.h"
#include "store/lines.h"

namespace hopolo {

ListStore::ListStore(std::filesystem::path folder, files::SysCalls& sys)
    : folder_(std::move(folder), sys, JournalFile)
{
}

void ListStore::RecoverListFiles()
{
    folder_.Recover({NamesFile, LinksFile, TempFile});
}

ListStore::Check ListStore::CheckListFiles()
{
    if (folder_.CanRead(NamesFile))
        return Check::Present;
    // A names file that is there but cannot be opened holds a list all the same: it is
    // never written over, and the start fails instead.
    if (folder_.Exists(NamesFile))
        return Check::SeedingFailed;
    try {
        folder_.Replace({{NamesFile, JoinLines({DefaultName})}, {LinksFile, JoinLines({MakerLink})}});
    } catch (const Error&) {
        return Check::SeedingFailed;
    }
    return Check::Seeded;
}

Lines ListStore::ReadNames() const
{
    return Lines(folder_.Read(NamesFile));
}

const std::string& ListStore::FindLink(const std::string& name)
{
    const Lines names = ReadNames();
    namePos_ = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        ++namePos_;
        if (names[i] == name)
            break;
    }

    const std::vector<std::string> links = SplitLines(folder_.Read(LinksFile));
    linkPos_ = 0;
    for (const std::string& line : links) {
        ++linkPos_;
        if (linkPos_ == namePos_) {
            currentLink_ = line;
            break;
        }
    }
    return currentLink_;
}

void ListStore::ResetList()
{
    folder_.Remove({NamesFile, LinksFile});
}

} // namespace hopolo
