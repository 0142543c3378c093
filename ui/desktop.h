#pragma once

// The program as the desktop sees it: Qt's own texts in German, one font for everything the
// program draws, the application ID that ties its windows to its desktop entry, and its icon.

#include <QLibraryInfo>
#include <QString>

class QApplication;
class QCoreApplication;

namespace hopolo {

// The program's reverse-DNS name, from its maker's domain: the name of its desktop entry, its
// AppStream component and its icon.
QString ApplicationId();

// Installs the German translation of Qt's own texts (the context menus of text boxes and
// their key names, "Strg+Z") from qtbase_de.qm in folder. Without a readable file nothing is
// installed, Qt keeps its English, and the answer is false.
bool InstallQtTranslations(QCoreApplication& app,
                           const QString& folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath));

// Run once, as soon as the application exists and before any window: the program's name and
// version; Qt's texts in German
// whatever the user's language, as the program's own texts are; the program font for the
// menus, pop-up menus and message boxes, as the windows have it; a focus mark on every focused
// button (ShowFocusMarks); the desktop file name, which
// Wayland compositors take for the windows' app_id; and the window icon at every size.
void SetUpApplication(QApplication& app);

} // namespace hopolo
