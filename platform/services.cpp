#include "platform/services.h"

#include "files/error.h"

#include <QPointer>
#include <QWidget>

#include <exception>

namespace hopolo {

QString ErrorMessage(const QString& what)
{
    return QStringLiteral("Ein Fehler ist aufgetreten:\n\n%1\n\nHopolo wird beendet.").arg(what);
}

void OpenLink(Services& services, QWidget* owner, const QString& link, const QString& workingDir)
{
    MessageBoxes& messages = services.messages;
    ShellOpen(services.shell, link, workingDir,
              [&messages, owner = QPointer<QWidget>(owner), link](Shell::Failure failure) {
                  QString text = QStringLiteral("Der Link ( %1 ) konnte nicht geöffnet werden!").arg(link);
                  if (failure == Shell::Failure::NotAnswering)
                      text += QStringLiteral("\nDer Webbrowser antwortet nicht.");
                  messages.Show(owner, text, MessageButtons::Ok, MessageIcon::Information);
              });
}

namespace {

// An error after which nothing was changed and the program goes on.
void TellOnly(Services& services, QWidget* owner, const Error& e) noexcept
{
    try {
        services.messages.Show(owner, QString::fromUtf8(e.what()), MessageButtons::Ok,
                               MessageIcon::Information);
    } catch (...) {
        // Not told (no memory left); nothing was changed all the same.
    }
}

} // namespace

void Guard(Services& services, QWidget* owner, const std::function<void()>& action) noexcept
{
    QString what;
    try {
        action();
        return;
    } catch (const Refused& e) {
        TellOnly(services, owner, e);
        return;
    } catch (const Error& e) {
        what = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        what = QStringLiteral("Unerwarteter Fehler (%1)").arg(QString::fromUtf8(e.what()));
    } catch (...) {
        what = QStringLiteral("Unbekannter Fehler");
    }
    try {
        services.messages.Show(owner, ErrorMessage(what), MessageButtons::Ok,
                               MessageIcon::Critical);
    } catch (...) {
        // The message could not be shown (no memory left); the program ends all the same.
    }
    services.end.End(1);
}

} // namespace hopolo
