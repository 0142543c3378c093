#pragma once

// The main window: the list of names, the menus, the factory reset and the link launcher.
// Every other window opens from here.

#include "platform/services.h"
#include "store/list_store.h"
#include "ui/manager/conflict_offer.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QFileSystemWatcher;
class QFrame;
class QMenu;
class QTimer;

namespace hopolo {

class NamesList;

// The windows the menus open, one of each at most at a time.
enum class DialogKind { Info, Add, Delete, Rename, Export, Import };

class Manager : public QMainWindow {
    Q_OBJECT
public:
    // Makes a window of the given kind, for this main window. A new window gets the program
    // icon and is destroyed when it closes. Null: the kind has no window (yet).
    using DialogFactory = std::function<QWidget*(Manager&)>;
    // One factory for each DialogKind, in the order of its values.
    using DialogFactories = std::array<DialogFactory, 6>;

    // Makes the window for the list in folder and runs the start-up: the list files are
    // checked (and seeded when the names file is missing), then the names are shown. A failed
    // start ends the program through services.end; the window is then not to be shown. The
    // menus open the windows that dialogs make; the main window knows none of them itself.
    Manager(std::filesystem::path folder, Services& services, DialogFactories dialogs = {},
            QWidget* parent = nullptr);
    ~Manager() override;

    void SetDialogFactory(DialogKind kind, DialogFactory factory);

    // Opens the window of kind, or brings the open one to the front as it stands.
    // Gives the window, or null when the kind has none.
    QWidget* OpenDialog(DialogKind kind);

    // Refills the list from the names file, in file order, each name with its link; tells of a
    // list kept in UTF-8, once a run (TellKeptInUtf8).
    void ReloadNames();

    // A change of the names file, from whichever program, shows in the list this long after
    // it (at most, once the system has told of it); a burst of changes shows in one refill.
    static constexpr int FollowDelayMs = 200;

    // Makes this window visible and active; the dialogs call it when they finish.
    void ShowManager();

    // An uneven pair of list files that is not in transit (see ListStore::CheckPair): asks
    // the user, once a run for each state of the pair, whether the shorter file is to be made
    // even with empty lines, naming how many lines each holds, and lines it up when they agree.
    // Gives false when the user said no just now (the action that asked ends), else true: the
    // pair even, lined up, in transit, or asked about before (an add then refuses). Throws as
    // ListStore::LineUp does.
    bool OfferLineUp();

    // The selected name, or empty with no name selected.
    QString SelectedText() const;

    ListStore& Store() { return store_; }
    Services& services() { return services_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    QAction* AddCommand(QMenu* menu, const char* name, const QString& caption,
                        std::function<void()> command);
    void Run(const std::function<void()>& action);
    void Start();
    // The start's work on the list: recovery, seeding, the first names shown.
    void StartOnTheList();
    // The start-up check of the list files; gives why the list could not be made, if it could
    // not. Throws FolderBusy.
    std::optional<std::string> CheckListFiles();
    void LaunchLink();
    // Watches the places where a change of the names file or the links file shows, anew each
    // time: a watch stays with the file it was set on, which may since have been replaced.
    void WatchNames();
    // Shows the list as it is now, when either file has changed since it was last shown, keeping
    // the chosen entry and the place in the list. The files are read as they are, never
    // rewritten: an editor or a script may still be writing them. Asked for by no one, it tells
    // the user only of a list kept in UTF-8 (TellKeptInUtf8): a names file that
    // cannot be read now leaves the list as it is until the next change. Never throws.
    void FollowNames();
    // Tells the user, once a run, that the list holds characters Windows-1252 lacks and is
    // therefore kept in UTF-8, naming them and their entries. Never throws.
    void TellKeptInUtf8();
    void ResetToFactory();
    // Tells of each journal of someone else's set aside since it was last called, once.
    void TellSetAsideJournals();

    // Notes the journals a hold sets aside, to be told once the action that found them is over:
    // never while the folder is still held.
    class SetAsideJournals : public files::JournalObserver {
    public:
        explicit SetAsideJournals(Manager& manager) : manager_(manager) {}
        void JournalSetAside(const std::filesystem::path& aside) noexcept override;
        void ChangeSettledAroundEdit(const std::filesystem::path& edited, bool finished) noexcept override;

    private:
        Manager& manager_;
    };

    ListStore store_;
    Services& services_;
    QFrame* frame2_ = nullptr;
    NamesList* htt_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* followTimer_ = nullptr;
    // The names file and the links file as they were when the list shown was read from them.
    files::Stamp shown_;
    files::Stamp shownLinks_;
    bool toldKeptInUtf8_ = false;
    files::WaitObserver* formerWaiting_ = nullptr;
    SetAsideJournals setAside_{*this};
    std::vector<std::filesystem::path> setAsideFound_;
    // Changes settled around a file another program changed: that file, and whether they were finished.
    std::vector<std::pair<std::filesystem::path, bool>> settledAroundEdit_;
    // The uneven pair the user was last asked about.
    std::optional<ListStore::Pair> offeredLineUp_;
    files::JournalObserver* formerSetAside_ = nullptr;

    // What a sync tool left beside the list, told at the start and whenever the folder changes.
    ConflictOffer conflicts_{store_, services_, *this, [this] { ReloadNames(); }};

    DialogFactories factories_;
    std::array<QPointer<QWidget>, 6> dialogs_;
};

} // namespace hopolo
