#include "ui/dialogs/add.h"

#include "platform/twips.h"
#include "ui/manager/manager.h"

#include <QLineEdit>

namespace hopolo {

AddDialog::AddDialog(Manager& manager)
    : DialogWindow(manager, "add", QString::fromUtf8("Hinzufügen"), 5865, 1560, Border::Sizable)
{
    // No layout: when the window is resized, every control keeps its place.
    text1_ = AddTextInFrame("Frame1", QStringLiteral("Name:"), TwipsRect(120, 120, 4455, 615),
                            "Text1", TwipsRect(120, 240, 4215, 285));
    text2_ = AddTextInFrame("Frame2", QStringLiteral("Internet Link"),
                            TwipsRect(120, 840, 4455, 615), "Text2", TwipsRect(120, 240, 4215, 285));
    AddCommands(QString::fromUtf8("Hinzufügen"), TwipsRect(4680, 240, 1095, 495),
                TwipsRect(4680, 960, 1095, 495));
    SetTabOrder({text1_, text2_, command1(), command2()});
    text1_->setFocus();
}

bool AddDialog::IsBlank(const QString& text)
{
    return text.isEmpty() || text == QStringLiteral(" ") || text == QStringLiteral("   ");
}

bool AddDialog::HasKnownBeginning(const QString& link)
{
    // "https://" is accepted too: nearly every web link begins so today, and every part of
    // the program handles such links.
    for (const char* beginning : {"www.", "http://www.", "http://", "Ftp://", "https://"})
        if (link.startsWith(QLatin1String(beginning), Qt::CaseInsensitive))
            return true;
    return false;
}

void AddDialog::Work()
{
    if (IsBlank(text1_->text())) {
        Tell(QString::fromUtf8("Sie müssen einen Namen angeben!"), MessageIcon::None);
        return;
    }
    if (IsBlank(text2_->text())) {
        Tell(QString::fromUtf8("Sie müssen einen Link angeben!"), MessageIcon::None);
        return;
    }
    if (!HasKnownBeginning(text2_->text())) {
        Tell(QString::fromUtf8("Sie müssen den Link mit \r\nhttp:// oder www. oder Ftp:// oder "
                               "http://www \r\nBeginnen!"),
             MessageIcon::Information);
        return;
    }
    // Taken in the list's form: a list of the Windows program keeps to Windows-1252.
    const TextForm form = manager().Store().ListTextForm();
    const std::optional<std::string> name = StorableLine(text1_, QStringLiteral("Name:"), form);
    if (!name)
        return;
    const std::optional<std::string> link = StorableLine(text2_, QStringLiteral("Internet Link"), form);
    if (!link)
        return;

    if (!manager().OfferLineUp())
        return;
    manager().Store().AppendEntry(*name, *link, form);
    manager().ReloadNames();
    CloseAndShowManager();
}

} // namespace hopolo
