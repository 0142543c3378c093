/*
 * Turns what FindConflictCopies reports beside the list into messages for the user, and acts on
 * the answers. Look refuses to run again while one of its own messages is open, skips any offer it
 * has already made, and passes a new finding to Tell. Tell chooses one of three messages: a list
 * mixed from two machines, conflict copies with nothing missing, or conflict copies holding
 * entries the list lacks. Settle applies the choice through SettleConflictCopies under Guard, then
 * forgets the offer and reloads the list.
 */
#include "ui/manager/conflict_offer.h"

#include "files/error.h"
#include "platform/codepage.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <exception>
#include <utility>

namespace hopolo {

namespace {

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString Shown(const std::filesystem::path& path)
{
    return QFile::decodeName(path.c_str());
}

// The first few names of the entries, for the user to know them by.
QString SomeNames(const std::vector<CopyEntry>& entries)
{
    // At most five names are shown; with seven entries the line lists five quoted names and then
    // "…".
    constexpr size_t Named = 5;
    QStringList names;
    for (size_t i = 0; i < entries.size() && i < Named; ++i)
        names << Text("„") + codepage::Decode(entries[i].name, entries[i].nameForm) + Text("“");
    if (entries.size() > Named)
        names << Text("…");
    return names.join(Text(", "));
}

// What the copies that pair with no other file are.
QString Unpaired(const ConflictCopies& found)
{
    // Empty text, so the caller can append it without testing.
    if (found.unpaired.empty())
        return {};
    if (found.unpaired.size() == 1)
        return Text(" Eine der Kopien passt zu keiner anderen Datei; was sie enthält, kann nicht Eintrag für Eintrag "
                    "angeboten werden.");
    return Text(" %1 der Kopien passen zu keiner anderen Datei; was sie enthalten, kann nicht Eintrag für Eintrag "
                "angeboten werden.")
        .arg(found.unpaired.size());
}

} // namespace

void ConflictOffer::Look()
{
    // While Tell's message is open, a folder change that calls Look again returns at once.
    if (looking_)
        return;
    std::optional<ConflictCopies> found;
    try {
        found = FindConflictCopies(store_);
    } catch (const std::exception&) {
        // Held elsewhere, or a copy not readable yet: the next change of the folder looks again.
        return;
    }
    // With nothing to offer, or a list still arriving, the last offer is forgotten, so the same
    // finding is offered again when it comes back.
    if (found->Nothing() || found->list == PairVerdict::InTransit) {
        told_.reset();
        return;
    }
    // An offer that was already made, and perhaps declined, is not asked again until the finding
    // changes.
    if (told_ && told_->SameOffer(*found))
        return;
    // Recorded before asking, so a No is remembered as well.
    told_ = found;
    looking_ = true;
    Tell(*found);
    looking_ = false;
}

void ConflictOffer::Tell(const ConflictCopies& found)
{
    const QString folder = Shown(found.folder);
    const QString copies = Shown(store_.folder().dir() / SafetyCopiesFolder);
    if (found.list == PairVerdict::Mixed) {
        const QString mixed =
            Text("Die Liste im Ordner %1 ist aus den Änderungen zweier Rechner gemischt: Ein Programm, das Ordner "
                 "zwischen Rechnern abgleicht, hat die Namen des einen Rechners und die Links des anderen "
                 "behalten. Solange öffnet Hopolo keinen Link aus ihr und ändert sie nicht.")
                .arg(folder);
        // Without a whole version to restore there is only advice, and nothing is settled.
        if (!found.restore) {
            services_.messages.Show(&owner_,
                                    mixed
                                        + Text("\n\nEine ganze Fassung der Liste ist nicht mehr da. Holen Sie eine "
                                               "Sicherungskopie aus dem Ordner %1 über „Liste Importieren“ zurück.")
                                              .arg(copies),
                                    MessageButtons::Ok, MessageIcon::Information);
            return;
        }
        // restore->time is in seconds since the epoch and is shown to the minute.
        QString question = Text("\n\nSoll die ganze Liste der späteren Änderung (vom %1, %2 Einträge) zurückgeholt "
                                "werden")
                               .arg(QDateTime::fromSecsSinceEpoch(found.restore->time).toString("dd.MM.yyyy HH:mm"))
                               .arg(found.restore->Entries());
        // Entries that only the other machine's version holds are named in the same question.
        if (!found.missing.empty())
            question += found.missing.size() == 1
                ? Text(", mit dem Eintrag der anderen, der ihr fehlt (%1)").arg(SomeNames(found.missing))
                : Text(", mit den %1 Einträgen der anderen, die ihr fehlen (%2)")
                      .arg(found.missing.size())
                      .arg(SomeNames(found.missing));
        question += Text("? Die gemischte Liste wird vorher im Ordner %1 gesichert; die Konfliktkopien kommen "
                         "ebenfalls dorthin.")
                        .arg(copies);
        // Only Yes settles; after No the list and its copies stay as they are, and told_ keeps the
        // question from coming back.
        if (services_.messages.Show(&owner_, mixed + Unpaired(found) + question, MessageButtons::YesNo,
                                    MessageIcon::None)
            == Answer::Yes)
            Settle(found, true);
        return;
    }

    const QString intro =
        Text("Im Ordner %1 liegen Konfliktkopien der Liste (%2), die ein Programm zum Abgleich zwischen Rechnern "
             "angelegt hat, als die Liste auf zwei Rechnern zugleich geändert wurde.")
            .arg(folder)
            .arg(found.copies.size() == 1 ? Text("eine Datei") : Text("%1 Dateien").arg(found.copies.size()));
    if (found.missing.empty()) {
        services_.messages.Show(&owner_,
                                intro + Text(" Sie enthalten keine Einträge, die der Liste fehlen.") + Unpaired(found)
                                    + Text("\n\nDie Konfliktkopien kommen in den Ordner %1.").arg(copies),
                                MessageButtons::Ok, MessageIcon::Information);
        // With nothing missing, the copies are moved away without asking, and no entries are
        // added.
        Settle(found, false);
        return;
    }
    const bool one = found.missing.size() == 1;
    const QString held = one ? Text(" Sie enthalten einen Eintrag, der der Liste fehlt (%1).").arg(SomeNames(found.missing))
                             : Text(" Sie enthalten %1 Einträge, die der Liste fehlen (%2).")
                                   .arg(found.missing.size())
                                   .arg(SomeNames(found.missing));
    const QString question = one ? Text("\n\nSoll dieser Eintrag der Liste wieder hinzugefügt werden, mit seinem Link? ")
                                 : Text("\n\nSollen diese Einträge der Liste wieder hinzugefügt werden, jeder Name mit "
                                        "seinem Link? ");
    const Answer answer = services_.messages.Show(
        &owner_,
        intro + held + Unpaired(found) + question
            + Text("Die Konfliktkopien kommen danach in den Ordner %1.").arg(copies),
        MessageButtons::YesNo, MessageIcon::None);
    // A No still settles: the copies are moved away, but no entries are added back.
    Settle(found, answer == Answer::Yes);
}

void ConflictOffer::Settle(const ConflictCopies& found, bool addBack)
{
    // A refusal (the copies changed meanwhile, characters the list cannot keep) is told, and the
    // next look offers anew; any other failure ends the program, as in every action.
    Guard(services_, &owner_, [&] { SettleConflictCopies(store_, found, addBack); });
    // Forgotten after settling, so whatever the next look finds is offered anew.
    told_.reset();
    reload_();
}

} // namespace hopolo
