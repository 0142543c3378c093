#include "ui/manager/manager.h"

#include "files/error.h"
#include "platform/codepage.h"
#include "platform/twips.h"
#include "resources/program_icon.h"
#include "store/list_exchange.h"
#include "ui/look.h"
#include "ui/manager/kept_in_utf8.h"
#include "ui/names_list.h"

#include <QAction>
#include <QFile>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <utility>

namespace hopolo {

namespace {

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}


QStringList PathList(const std::vector<std::filesystem::path>& paths)
{
    QStringList list;
    for (const std::filesystem::path& path : paths)
        list << QFile::decodeName(path.c_str());
    return list;
}

} // namespace

Manager::Manager(std::filesystem::path folder, Services& services, DialogFactories dialogs,
                 QWidget* parent)
    : QMainWindow(parent), store_(std::move(folder)), services_(services),
      factories_(std::move(dialogs))
{
    setObjectName(QStringLiteral("Manager"));
    setWindowTitle(Text("Kiv-Soft ( Hopolo Version 3.01 )"));
    setWindowIcon(ProgramIcon());
    setFont(ProgramFont());
    // Fixed single border: a minimize box, no maximize box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    BuildControls();
    BuildMenus();
    // The client area has its fixed size; the window is that plus the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The list follows its files: the first report of a change starts the wait, and every
    // report until it ends comes to one look at the names file.
    followTimer_ = new QTimer(this);
    followTimer_->setSingleShot(true);
    followTimer_->setInterval(FollowDelayMs);
    connect(followTimer_, &QTimer::timeout, this, &Manager::FollowNames);
    watcher_ = new QFileSystemWatcher(this);
    auto changed = [this] {
        if (!followTimer_->isActive())
            followTimer_->start();
    };
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, changed);

    // Every wait for another copy, the start's included, shows.
    formerWaiting_ = files::SetWaitObserver(&services_.waiting);
    formerSetAside_ = files::SetJournalObserver(&setAside_);
    Start();
}

Manager::~Manager()
{
    files::SetJournalObserver(formerSetAside_);
    files::SetWaitObserver(formerWaiting_);
    // The dialogs are windows of their own, without a parent; none outlives the main window.
    for (QPointer<QWidget>& dialog : dialogs_)
        delete dialog.data();
}

void Manager::BuildControls()
{
    auto* client = new QWidget(this);
    client->setFixedSize(TwipsSize(7575, 5040));
    UseProgramBlue(client);
    setCentralWidget(client);

    frame2_ = new QFrame(client);
    frame2_->setObjectName(QStringLiteral("Frame2"));
    frame2_->setFrameStyle(QFrame::Box | QFrame::Sunken); // an etched border, no caption
    frame2_->setGeometry(TwipsRect(120, 0, 7335, 4935));
    UseProgramBlue(frame2_);

    htt_ = new NamesList(client);
    htt_->setObjectName(QStringLiteral("htt"));
    htt_->setGeometry(TwipsRect(240, 240, 7095, 4545));
    htt_->setContextMenuPolicy(Qt::PreventContextMenu);
    htt_->viewport()->installEventFilter(this);
    htt_->installEventFilter(this);
    htt_->raise();

    setTabOrder(htt_, frame2_);
    htt_->setFocus();

    connect(htt_, &NamesList::doubleClicked, this, [this] { Run([this] { LaunchLink(); }); });
}

QAction* Manager::AddCommand(QMenu* menu, const char* name, const QString& caption,
                             std::function<void()> command)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this,
            [this, command = std::move(command)] { Run(command); });
    return action;
}

void Manager::BuildMenus()
{
    auto open = [this](DialogKind kind) { return [this, kind] { OpenDialog(kind); }; };

    QMenu* mnu = menuBar()->addMenu(Text("&Menü"));
    mnu->setObjectName(QStringLiteral("mnu"));
    AddCommand(mnu, "mnuinf", Text("&Info"), open(DialogKind::Info));
    mnu->addSeparator()->setObjectName(QStringLiteral("h0"));
    AddCommand(mnu, "mnuende", Text("Beenden"), [this] { services_.end.End(0); });

    editMenu_ = menuBar()->addMenu(Text("&Bearbeiten"));
    editMenu_->setObjectName(QStringLiteral("mnubearbeiten"));
    AddCommand(editMenu_, "mnuadd", Text("Hinzufügen"), open(DialogKind::Add))
        ->setShortcut(Qt::Key_F1);
    AddCommand(editMenu_, "mnudel", Text("Löschen"), open(DialogKind::Delete))
        ->setShortcut(Qt::Key_F2);
    AddCommand(editMenu_, "mnubearbei", Text("&Bearbeiten"), open(DialogKind::Rename))
        ->setShortcut(Qt::Key_F3);

    QMenu* extra = menuBar()->addMenu(Text("&Extra"));
    extra->setObjectName(QStringLiteral("mnuextra"));
    AddCommand(extra, "mnuexpor", Text("Liste Exportieren"), open(DialogKind::Export));
    AddCommand(extra, "mnuimport", Text("Liste Importieren"), open(DialogKind::Import));
    AddCommand(extra, "mnudelle", Text("Liste Komplett Löschen"), [this] { ResetToFactory(); });
}

void Manager::Run(const std::function<void()>& action)
{
    Guard(services_, this, action);
    TellSetAsideJournals();
}

void Manager::SetAsideJournals::JournalSetAside(const std::filesystem::path& aside) noexcept
{
    try {
        manager_.setAsideFound_.push_back(aside);
        // Found by an action other than the window's own (a dialog's, the following of the
        // names file): told once the event loop is back.
        QTimer::singleShot(0, &manager_, &Manager::TellSetAsideJournals);
    } catch (...) {
        // Not told: the journal is set aside all the same.
    }
}

void Manager::SetAsideJournals::ChangeSettledAroundEdit(const std::filesystem::path& edited, bool finished) noexcept
{
    try {
        manager_.settledAroundEdit_.emplace_back(edited, finished);
        QTimer::singleShot(0, &manager_, &Manager::TellSetAsideJournals);
    } catch (...) {
        // Not told: the change is settled all the same.
    }
}

void Manager::TellSetAsideJournals()
{
    const std::vector<std::filesystem::path> found = std::exchange(setAsideFound_, {});
    for (const std::filesystem::path& aside : found)
        services_.messages.Show(this,
                                Text("Ein fremdes Änderungsprotokoll (") + QString::fromUtf8(aside.string())
                                    + Text(") wurde beiseitegelegt; die Liste blieb unverändert."),
                                MessageButtons::Ok, MessageIcon::Information);
    const auto settled = std::exchange(settledAroundEdit_, {});
    for (const auto& [edited, finished] : settled)
        services_.messages.Show(this,
                                Text(finished ? "Eine unterbrochene Änderung der Liste wurde zu Ende geführt, "
                                              : "Eine unterbrochene Änderung der Liste wurde rückgängig gemacht, ")
                                    + Text("ohne die Datei ") + QFile::decodeName(edited.c_str())
                                    + Text(" zu ändern, die inzwischen ein anderes Programm geändert hat. Bitte "
                                           "prüfen Sie, ob jeder Name neben seinem Link steht."),
                                MessageButtons::Ok, MessageIcon::Information);
}

void Manager::Start()
{
    Run([this] {
        try {
            StartOnTheList();
        } catch (const FolderBusy& busy) {
            // Whether a change of the copy that keeps the list was cut short or is still under
            // way cannot be told, so the list can neither be set right nor shown.
            services_.messages.Show(this,
                                    QString::fromUtf8(busy.Situation())
                                        + Text(" Hopolo wird beendet und kann gleich wieder gestartet werden."),
                                    MessageButtons::Ok, MessageIcon::Information);
            services_.end.End(1);
        }
    });
}

void Manager::StartOnTheList()
{
    store_.RecoverListFiles();
    try {
        if (!services_.places.home.empty())
            RecoverExport(ExportFolder(services_.places.home));
    } catch (const FolderBusy&) {
        // Another copy is exporting there right now; should it be cut short, the next
        // start settles it.
    }
    if (const std::optional<std::string> failure = CheckListFiles()) {
        // The program's own words, and on a line of its own what the system said.
        services_.messages.Show(this,
                                Text("Windows gibt nicht genügend Ressourcen frei, damit "
                                     "Hopolo weiterhin Funktionieren kann!\n") +
                                    QString::fromUtf8(*failure),
                                MessageButtons::Ok, MessageIcon::Information);
        services_.end.End(1);
        return;
    }
    WatchNames();
    ReloadNames();
    OfferLineUp();
    conflicts_.Look();
}

std::optional<std::string> Manager::CheckListFiles()
{
    try {
        store_.CheckListFiles();
        return std::nullopt;
    } catch (const FolderBusy&) {
        throw;
    } catch (const Error& failure) {
        return failure.what();
    }
}

void Manager::TellKeptInUtf8()
{
    if (toldKeptInUtf8_)
        return;
    std::optional<BeyondCodePage> beyond;
    try {
        beyond = store_.KeptInUtf8();
    } catch (const std::exception&) {
        // Unreadable for now, say: the next change looks again.
        return;
    }
    if (!beyond)
        return;
    toldKeptInUtf8_ = true;
    services_.messages.Show(this, KeptInUtf8Text(*beyond), MessageButtons::Ok, MessageIcon::Information);
}

void Manager::ReloadNames()
{
    // Stamped before it is read: a change while it is read tells a later look that the names
    // shown may be out of date.
    const files::Stamp stamp = store_.NamesStamp();
    const files::Stamp links = store_.LinksStamp();
    htt_->SetList(store_.ReadList());
    shown_ = stamp;
    shownLinks_ = links;
    TellKeptInUtf8();
}

void Manager::WatchNames()
{
    const ListStore::Places places = store_.ListPlaces();
    const QStringList files = PathList(places.files);
    const QStringList folders = PathList(places.folders);
    if (!watcher_->files().isEmpty())
        watcher_->removePaths(watcher_->files());
    QStringList gone;
    QStringList added = files;
    for (const QString& folder : watcher_->directories())
        if (!folders.contains(folder))
            gone << folder;
    for (const QString& folder : folders)
        if (!watcher_->directories().contains(folder))
            added << folder;
    if (!gone.isEmpty())
        watcher_->removePaths(gone);
    if (!added.isEmpty())
        watcher_->addPaths(added);
}

void Manager::FollowNames()
{
    followTimer_->stop();
    try {
        // A list reset or removed elsewhere shows as a start would show it.
        store_.SeedIfGone();
        // Watched before the look: a change after it is told of again.
        WatchNames();
        conflicts_.Look();
        if (files::Unchanged(shown_, store_.NamesStamp()) && files::Unchanged(shownLinks_, store_.LinksStamp()))
            return;
        const files::Stamp now = store_.NamesStamp();
        const files::Stamp links = store_.LinksStamp();
        htt_->FollowList(store_.ReadList());
        shown_ = now;
        shownLinks_ = links;
        // Told after the list is shown: a look while the message is open finds nothing new.
        TellKeptInUtf8();
    } catch (const std::exception&) {
        // Missing, half replaced or unreadable for now: the next change brings another look.
    }
}

QString Manager::SelectedText() const
{
    return htt_->SelectedText();
}

void Manager::ShowManager()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

bool Manager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == htt_ && event->type() == QEvent::KeyPress) {
        // Enter opens the link of the name with the focus frame, as a double-click does: with
        // none chosen yet (as at the start), Enter chooses that name first. Held down, it
        // opens it once.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
        if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (!key->isAutoRepeat()) {
                if (htt_->SelectedRow() < 0 && htt_->currentIndex().isValid())
                    htt_->selectionModel()->select(htt_->currentIndex(),
                                                   QItemSelectionModel::ClearAndSelect);
                Run([this] { LaunchLink(); });
            }
            return true;
        }
        return false;
    }
    if (watched != htt_->viewport())
        return QMainWindow::eventFilter(watched, event);

    // Only the left button selects and double-clicks. A right press never selects the item
    // under the mouse: it opens the edit menu there, and only while a name with text is
    // selected. Middle presses do nothing.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            return false;
        if (mouse->button() == Qt::RightButton && !SelectedText().isEmpty())
            editMenu_->popup(mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease:
        return static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton;
    default:
        return false;
    }
}

void Manager::LaunchLink()
{
    // The name and the link as stored, so that the lookup compares exactly what the files hold.
    const std::optional<EntryRef> entry = htt_->SelectedEntry();
    if (!entry)
        return;
    const std::string link = store_.FindLink(*entry);
    if (!store_.EntryFound()) {
        // The entry is gone since it was shown, or its link has changed: it is not the entry
        // the user chose. Nothing opens; the list shows what the files hold now.
        FollowNames();
        return;
    }
    // An empty line, or no line at all in a links file shorter than the names file.
    if (link.empty()) {
        services_.messages.Show(this,
                                Text("Zum Namen ( %1 ) ist kein Link gespeichert!")
                                    .arg(codepage::Decode(entry->name, entry->form)),
                                MessageButtons::Ok, MessageIcon::Information);
        return;
    }
    OpenLink(services_, this, codepage::Decode(link, store_.LinkForm()));
}

void Manager::ResetToFactory()
{
    const Answer answer = services_.messages.Show(
        this,
        Text("Möchten Sie Wirklich alles auf Werkseinstellungen setzen? Die Liste Wird "
             "Gelöscht!"),
        MessageButtons::YesNo, MessageIcon::None);
    if (answer != Answer::Yes)
        return;
    store_.ResetList();
    // The list is left gone for the next start to make anew, not seeded here by the follow
    // while the message shows.
    followTimer_->stop();
    watcher_->blockSignals(true);
    services_.messages.Show(
        this,
        Text("Alles auf Werkseinstellungen zurück gestellt! Das Programm wird nun Beendet!"),
        MessageButtons::Ok, MessageIcon::None);
    services_.end.End(0);
}

void Manager::SetDialogFactory(DialogKind kind, DialogFactory factory)
{
    factories_[size_t(kind)] = std::move(factory);
}

QWidget* Manager::OpenDialog(DialogKind kind)
{
    QPointer<QWidget>& open = dialogs_[size_t(kind)];
    QWidget* dialog = open.data();
    // A closed dialog is hidden and about to be destroyed; it no longer counts as open.
    if (dialog && dialog->isHidden())
        dialog = nullptr;
    if (!dialog) {
        const DialogFactory& factory = factories_[size_t(kind)];
        dialog = factory ? factory(*this) : nullptr;
        if (!dialog)
            return nullptr;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowIcon(ProgramIcon());
        open = dialog;
    }
    if (dialog->isMinimized())
        dialog->showNormal();
    else
        dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

} // namespace hopolo
