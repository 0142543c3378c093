#pragma once

// A change of both list files that this machine's copy was stopped in: it replaced the pair
// with "x" and "9" and had swapped in the names, while the links still waited beside theirs.
// What a hold that finds it must finish, in tests of the holds and of copies killed in a repair.

#include "files/journal.h"

#include <map>
#include <string>

namespace hopolo::test {

// The name of this machine's journal of the list.
inline std::string OwnJournal()
{
    const std::string key = files::MachineKey();
    return key.empty() ? std::string(".kiv.journal") : ".kiv.journal." + key;
}

// The files of the folder prefix ("" or "pair/") as the stopped change left them; names and
// links are the bare names of the pair, namesBefore and linksBefore their former contents.
inline std::map<std::string, std::string> LeftOverChange(const std::string& prefix, const std::string& names,
                                                         const std::string& links, const std::string& namesBefore,
                                                         const std::string& linksBefore)
{
    const std::string namesAfter = "x\r\n", linksAfter = "9\r\n";
    auto step = [](const std::string& target, const std::string& before, const std::string& after,
                   const char* sideNumber, const char* backupNumber) {
        files::JournalStep s;
        s.target = target;
        s.side = "." + target + ".neu-7-" + sideNumber;
        s.backup = "." + target + ".alt-7-" + backupNumber;
        s.existed = true;
        s.formerSize = before.size();
        s.size = after.size();
        s.added = files::FingerprintOf(after);
        s.former = files::EdgeFingerprint(before.size(), before, before);
        return s;
    };
    files::Journal journal;
    journal.kind = files::JournalKind::Replace;
    journal.machine = files::MachineKey();
    journal.steps = {step(names, namesBefore, namesAfter, "0", "1"), step(links, linksBefore, linksAfter, "2", "3")};
    return {{prefix + names, namesAfter},
            {prefix + journal.steps[0].backup, namesBefore},
            {prefix + links, linksBefore},
            {prefix + journal.steps[1].side, linksAfter},
            {prefix + journal.steps[1].backup, linksBefore},
            {prefix + OwnJournal(), files::EncodeJournal(journal)}};
}

} // namespace hopolo::test
