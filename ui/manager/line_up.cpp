// Lining up an uneven pair of list files, once the user agrees.

#include "ui/manager/manager.h"

#include "store/pair_rule.h"

#include <QFile>

namespace hopolo {

// Gives true when nothing has to wait: the pair is even, still in transit, or already offered in
// this same shape, or the user agreed and it was lined up. Gives false only when the user
// declines.
bool Manager::OfferLineUp()
{
    const ListStore::Pair pair = store_.PairNow();
    if (pair.Even() || pair.inTransit || (offeredLineUp_ && offeredLineUp_->Same(pair)))
        return true;
    // Recorded before asking, so a declined pair is not asked about again until its lengths
    // change.
    offeredLineUp_ = pair;
    const files::Folder& folder = store_.folder();
    const Answer answer = services_.messages.Show(
        this,
        QString::fromUtf8("Die beiden Dateien der Liste sind ungleich lang: Die Namensdatei %1 hat %2, die "
                          "Linkdatei %3 %4. Soll die kürzere Datei am Ende mit leeren Zeilen aufgefüllt werden, "
                          "damit neue Einträge neben ihrem Link stehen? Die vorhandenen Einträge bleiben, wie sie "
                          "sind.")
            .arg(QFile::decodeName(folder.Resolve(NamesFile).filename().c_str()),
                 QString::fromStdString(LinesText(pair.names)),
                 QFile::decodeName(folder.Resolve(LinksFile).filename().c_str()),
                 QString::fromStdString(LinesText(pair.links))),
        MessageButtons::YesNo, MessageIcon::None);
    if (answer != Answer::Yes)
        return false;
    // Pads the shorter file with empty lines at its end, as the question promised.
    store_.LineUp(pair);
    return true;
}

} // namespace hopolo
