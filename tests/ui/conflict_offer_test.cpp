// What a sync tool left beside the list, as the main window tells it: conflict copies found at
// the start or arriving while the window is open, their entries offered back; a list mixed from
// two machines' changes refused to a double-click and offered back whole.

#include "fakes.h"
#include "ui/desktop.h"
#include "ui/manager/manager.h"
#include "ui/names_list.h"

#include "store/change_marks.h"
#include "store/conflict_copies.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace hopolo;
using namespace hopolo::test;

Q_DECLARE_METATYPE(hopolo::Answer)

namespace {

const QByteArray Names = "Alpha\r\nBeta\r\n";
const QByteArray Links = "http://alpha/\r\nhttp://beta/\r\n";
// The other machine's list, set aside by Syncthing: it added Gamma.
const QString NamesCopy = "dat1.sync-conflict-20260114-093012-ABCDEFG.kiv";
const QString LinksCopy = "dat2.sync-conflict-20260114-093012-ABCDEFG.kiv";
const QByteArray CopyNames = "Alpha\r\nGamma\r\n";
const QByteArray CopyLinks = "http://alpha/\r\nhttp://gamma/\r\n";

QByteArray Record(const QByteArray& names, const QByteArray& links, std::int64_t time)
{
    const PairMark pair{MarkOf(names.toStdString()), MarkOf(links.toStdString()), time};
    return QByteArray::fromStdString(EncodeRecord({pair}));
}

} // namespace

class ConflictOfferTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<FakeServices> fake_;

    QString Folder() const { return dir_->path(); }
    std::unique_ptr<Manager> MakeManager()
    {
        return std::make_unique<Manager>(Folder().toStdString(), fake_->services);
    }
    static NamesList* Htt(Manager& manager) { return manager.findChild<NamesList*>("htt"); }
    // The names of the folder the conflict copies were moved to, among the safety copies.
    QStringList MovedCopies() const
    {
        const QDir copies(QDir(Folder()).filePath("Sicherungen"));
        for (const QString& folder : copies.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (folder.endsWith(QString::fromUtf8(ConflictCopiesSuffix.data(), qsizetype(ConflictCopiesSuffix.size()))))
                return QDir(copies.filePath(folder)).entryList(QDir::Files, QDir::Name);
        return {};
    }
    // Enter on the name in row: the link handed over, as a double-click hands it.
    static void OpenRow(Manager& manager, int row)
    {
        manager.show();
        QVERIFY(QTest::qWaitForWindowActive(&manager));
        NamesList* htt = Htt(manager);
        htt->setCurrentIndex(htt->model()->index(row, 0));
        QTest::keyClick(htt, Qt::Key_Return);
    }
    void PutCopies()
    {
        WriteFile(Folder(), NamesCopy, CopyNames);
        WriteFile(Folder(), LinksCopy, CopyLinks);
    }

private slots:
    void initTestCase() { SetUpApplication(*qApp); }
    void cleanup()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->testAttribute(Qt::WA_DeleteOnClose))
                window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        fake_ = std::make_unique<FakeServices>();
        WriteFile(Folder(), "dat1.kiv", Names);
        WriteFile(Folder(), "dat2.kiv", Links);
    }

    void copiesAreToldAndTheirEntriesOfferedBack_data()
    {
        QTest::addColumn<bool>("atTheStart");
        QTest::addColumn<Answer>("answer");
        QTest::newRow("at the start, added back") << true << Answer::Yes;
        QTest::newRow("at the start, declined") << true << Answer::No;
        QTest::newRow("arriving while open, added back") << false << Answer::Yes;
    }
    void copiesAreToldAndTheirEntriesOfferedBack()
    {
        QFETCH(bool, atTheStart);
        QFETCH(Answer, answer);
        if (atTheStart)
            PutCopies();
        fake_->messages.answers = {answer};
        auto manager = MakeManager();
        if (!atTheStart) {
            QCOMPARE(fake_->messages.shown.size(), size_t(0));
            PutCopies();
            QTRY_COMPARE(fake_->messages.shown.size(), size_t(1));
        }

        QCOMPARE(fake_->messages.shown.size(), size_t(1));
        const ShownMessage& offer = fake_->messages.shown.front();
        QCOMPARE(offer.buttons, MessageButtons::YesNo);
        QVERIFY2(offer.text.contains(Folder()), qPrintable(offer.text));
        QVERIFY2(offer.text.contains(Utf8("Sie enthalten einen Eintrag, der der Liste fehlt („Gamma“)")),
                 qPrintable(offer.text));
        const bool added = answer == Answer::Yes;
        QCOMPARE(ListedNames(Htt(*manager)),
                 added ? QStringList({"Alpha", "Beta", "Gamma"}) : QStringList({"Alpha", "Beta"}));
        QCOMPARE(ReadFile(Folder(), "dat2.kiv"), added ? Links + "http://gamma/\r\n" : Links);
        // The copies moved among the safety copies either way, and are not offered again.
        QVERIFY(!QFile::exists(QDir(Folder()).filePath(NamesCopy)));
        QCOMPARE(MovedCopies(), QStringList({NamesCopy, LinksCopy}));
        QTest::qWait(Manager::FollowDelayMs * 2);
        QCOMPARE(fake_->messages.shown.size(), size_t(1));
    }

    void mixedListIsRefusedAndOfferedBackWhole()
    {
        // Machine A added Gamma, machine B Delta, offline; the tool kept A's names and B's links.
        const QByteArray namesA = Names + "Gamma\r\n";
        const QByteArray linksA = Links + "http://gamma/\r\n";
        const QByteArray namesB = Names + "Delta\r\n";
        const QByteArray linksB = Links + "http://delta/\r\n";
        WriteFile(Folder(), "dat1.kiv", namesA);
        WriteFile(Folder(), "dat2.kiv", linksB);
        WriteFile(Folder(), "dat1.sync-conflict-20260114-093012-BBBBBBB.kiv", namesB);
        WriteFile(Folder(), "dat2.sync-conflict-20260114-093012-AAAAAAA.kiv", linksA);
        WriteFile(Folder(), QString::fromStdString(RecordFileOf("rechner-a")), Record(namesA, linksA, 1768000000));
        WriteFile(Folder(), QString::fromStdString(RecordFileOf("rechner-b")), Record(namesB, linksB, 1768003600));

        // Declined at the start: Enter on a name opens nothing, and says why.
        {
            fake_->messages.answers = {Answer::No};
            auto manager = MakeManager();
            QCOMPARE(fake_->messages.shown.size(), size_t(1));
            const QString offer = fake_->messages.shown[0].text;
            QVERIFY2(offer.contains(Utf8("aus den Änderungen zweier Rechner gemischt")), qPrintable(offer));
            QVERIFY2(offer.contains(Utf8("mit dem Eintrag der anderen, der ihr fehlt („Gamma“)")), qPrintable(offer));
            OpenRow(*manager, 2);
            QCOMPARE(fake_->shell.calls.size(), size_t(0));
            QCOMPARE(fake_->messages.shown.size(), size_t(2));
            QVERIFY(fake_->messages.shown[1].text.contains(Utf8("Es wurde nichts geöffnet.")));
            QCOMPARE(fake_->end.statuses.size(), size_t(0));
        }
        // Accepted at the next start: B's list, the later one, with A's Gamma beside its own link.
        fake_->messages.answers = {Answer::Yes};
        auto manager = MakeManager();
        QCOMPARE(fake_->messages.shown.size(), size_t(3));
        QCOMPARE(ListedNames(Htt(*manager)), QStringList({"Alpha", "Beta", "Delta", "Gamma"}));
        QCOMPARE(ReadFile(Folder(), "dat2.kiv"), linksB + "http://gamma/\r\n");
        OpenRow(*manager, 3);
        QCOMPARE(fake_->shell.calls.size(), size_t(1));
        QCOMPARE(fake_->shell.calls.back().target, QString("http://gamma/"));
        QCOMPARE(fake_->messages.shown.size(), size_t(3));
    }
};

QTEST_MAIN(ConflictOfferTest)
#include "conflict_offer_test.moc"
