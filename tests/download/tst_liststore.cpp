#include "CoreTestContext.h"
#include "CoreTestMain.h"
#include "ListChanges.h"
#include "TestFiles.h"
#include "app/SettingKeys.h"
#include "download/DownloadListStore.h"
#include "download/DownloadSession.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcess>

#include <functional>

using namespace Qt::StringLiterals;
using namespace zorvtest;

// The download list kept in its database: back after the program was killed, every kind of
// change saved, an unreadable database set aside, nothing kept with the setting off.

namespace {

QList<DownloadItem> rowsOf(const DownloadList& list)
{
    QList<DownloadItem> rows;
    for (int row = 0; row < list.count(); ++row) {
        rows.append(list.at(row));
    }
    return rows;
}

QStringList keysOf(const QList<DownloadItem>& rows)
{
    QStringList keys;
    for (const DownloadItem& item : rows) {
        keys.append(item.key);
    }
    return keys;
}

// What a saved list reads as when it comes back: rows that were downloading failed.
QList<DownloadItem> asRestored(QList<DownloadItem> rows)
{
    for (DownloadItem& item : rows) {
        if (item.state == DownloadState::Downloading) {
            item.state = DownloadState::Failed;
            item.reason = u"下载中断"_s;
        }
    }
    return rows;
}

void compareRows(const QList<DownloadItem>& actual, const QList<DownloadItem>& expected)
{
    QCOMPARE(keysOf(actual), keysOf(expected));
    for (qsizetype i = 0; i < actual.size(); ++i) {
        const DownloadItem& a = actual.at(i);
        const DownloadItem& e = expected.at(i);
        QCOMPARE(a.text, e.text);
        QCOMPARE(a.type, e.type);
        QCOMPARE(a.folder, e.folder);
        QCOMPARE(a.tag, e.tag);
        QCOMPARE(int(a.state), int(e.state));
        QCOMPARE(a.size, e.size);
        QCOMPARE(a.received, e.received);
        QCOMPARE(int(a.sizeNote), int(e.sizeNote));
        QCOMPARE(a.skipped, e.skipped);
        QCOMPARE(a.reason, e.reason);
        QCOMPARE(a.storedPath, e.storedPath);
        QVERIFY(a.storedStamp == e.storedStamp);
    }
}

// A download core over a database in the context's folder, as the program wires it.
struct Core {
    explicit Core(CoreTestContext& context)
        : ctx(context)
    {
    }
    QString database() const { return ctx.path(u"data/downloads.sqlite"_s); }
    // The download window loads and unloads.
    DownloadSession& begin()
    {
        session = std::make_unique<DownloadSession>(ctx.services, network, database());
        session->begin();
        return *session;
    }
    // The program ends with the window open (nothing stopped, what is pending written) and
    // starts again; the rows the window shows then.
    QList<DownloadItem> restart()
    {
        session.reset();
        session = std::make_unique<DownloadSession>(ctx.services, network, database());
        session->begin();
        return rowsOf(session->list());
    }
    QStringList setAside() const
    {
        return QDir(QFileInfo(database()).absolutePath())
            .entryList({u"downloads.sqlite.corrupt-*"_s}, QDir::Files | QDir::Dirs);
    }

    CoreTestContext& ctx;
    QNetworkAccessManager network;
    std::unique_ptr<DownloadSession> session;
};

QString keyOf(int n) { return u"http://127.0.0.1:1/p/%1.pdf"_s.arg(n, 3, 10, QLatin1Char('0')); }

// 200 rows: every third failed, every fifth completed, the rest waiting.
void fillList(DownloadList& list)
{
    DownloadList::Batch batch(list);
    for (int n = 0; n < 200; ++n) {
        const QString key = keyOf(n);
        list.addItem(key, u"Paper %1"_s.arg(n), u"pdf"_s, u"/papers/"_s, u"ref"_s);
        if (n % 3 == 0) {
            list.fail(key, u"HTTP 500"_s);
        } else if (n % 5 == 0) {
            list.setState(key, DownloadState::Completed);
            list.setProgress(key, 1000 + n, 1000 + n);
        }
    }
}

using ListChange = std::function<void(DownloadList&)>;

const QMap<QString, ListChange>& listChanges()
{
    static const QMap<QString, ListChange> changes{
        {u"re-queue failed rows"_s,
         [](DownloadList& l) { l.RequeueRows(RequeueSelector::Failed); }},
        {u"remove adjacent rows"_s,
         [](DownloadList& l) {
             l.removeRowsWhere([&l](const DownloadItem& item) {
                 const int row = l.rowOf(item.key);
                 return row >= 10 && row < 20;
             });
         }},
        // Many runs: the list resets instead of removing run by run.
        {u"remove scattered failed rows"_s,
         [](DownloadList& l) {
             l.removeRowsWhere(
                 [](const DownloadItem& item) { return item.state == DownloadState::Failed; });
         }},
        {u"empty the list"_s, [](DownloadList& l) { l.clear(); }},
        {u"sort by name, descending"_s,
         [](DownloadList& l) { l.sort(DownloadList::Name, Qt::DescendingOrder); }},
        {u"reverse the order"_s,
         [](DownloadList& l) {
             QList<int> order;
             for (int row = l.count() - 1; row >= 0; --row) {
                 order.append(row);
             }
             l.reorder(order);
         }},
        {u"remove a row and add it again"_s,
         [](DownloadList& l) {
             l.removeItem(keyOf(5));
             l.addItem(keyOf(5), u"Back again"_s, u"pdf"_s, u"/other/"_s, QString());
         }},
        {u"add and change rows in a batch"_s,
         [](DownloadList& l) {
             DownloadList::Batch batch(l);
             l.addItem(u"http://127.0.0.1:1/new/1.pdf"_s, u"New 1"_s, u"pdf"_s, u"/n/"_s, {});
             l.addItem(u"http://127.0.0.1:1/new/2.pdf"_s, u"New 2"_s, u"pdf"_s, u"/n/"_s, {});
             l.setState(u"http://127.0.0.1:1/new/2.pdf"_s, DownloadState::Downloading);
             l.setProgress(u"http://127.0.0.1:1/new/2.pdf"_s, 300, 100);
         }},
        {u"rows start downloading"_s,
         [](DownloadList& l) {
             for (const int n : {1, 2, 150}) {
                 l.clearProgress(keyOf(n));
                 l.setState(keyOf(n), DownloadState::Downloading);
                 l.setProgress(keyOf(n), 5000, 1234);
             }
         }},
    };
    return changes;
}

} // namespace

class TestListStore : public QObject {
    Q_OBJECT
private slots:
    void listComesBackAfterKill();
    void everyChangeIsSaved_data();
    void everyChangeIsSaved();
    void rowsHandedOverBeforeLoadFollowSavedRows();
    void unreadableDatabaseIsSetAside_data();
    void unreadableDatabaseIsSetAside();
    void settingOffKeepsNothing();
    void settingTurnedOffAndOnWhileShown();
    void onlyOneProgramKeepsTheList();
};

// The changes reach the database while the program runs: killed with SIGKILL, nothing written
// at its end, the list is there at the next start, the download under way failed "下载中断".
void TestListStore::listComesBackAfterKill()
{
    CoreTestContext ctx;
    Core core(ctx);
    QProcess child;
    child.start(QStringLiteral(ZORV_LIST_CHILD), {core.database()});
    QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
    QVERIFY2(child.waitForReadyRead(20000), child.readAllStandardError().constData());
    QCOMPARE(child.readAllStandardOutput(), QByteArray("saved\n"));
    child.kill(); // SIGKILL to the child's PID
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    DownloadList expected;
    makeListChanges(expected);
    DownloadSession& session = core.begin();
    compareRows(rowsOf(session.list()), asRestored(rowsOf(expected)));
    if (QTest::currentTestFailed()) {
        return;
    }
    const DownloadItem interrupted = session.list().item(u"http://127.0.0.1:1/list/b.pdf"_s);
    QCOMPARE(interrupted.sizeText(), u"下载中断"_s);
    QCOMPARE(session.list().rowCount(), 5); // shown in the window's list
    QVERIFY(ctx.prompter.boxes.isEmpty());
}

void TestListStore::everyChangeIsSaved_data()
{
    QTest::addColumn<QString>("change");
    for (const QString& name : listChanges().keys()) {
        QTest::newRow(qPrintable(name)) << name;
    }
}

// Whatever changed the list, the saved list is the list; a row added afterwards comes last.
void TestListStore::everyChangeIsSaved()
{
    QFETCH(QString, change);
    CoreTestContext ctx;
    Core core(ctx);
    DownloadSession& session = core.begin();
    QVERIFY(session.listStore());
    DownloadList& list = session.list();
    fillList(list);
    session.listStore()->flush();

    listChanges().value(change)(list);
    session.listStore()->flush();
    list.addItem(u"http://127.0.0.1:1/last.pdf"_s, u"Last"_s, u"pdf"_s, u"/papers/"_s, {});
    const QList<DownloadItem> before = rowsOf(list);

    compareRows(core.restart(), asRestored(before));
}

void TestListStore::rowsHandedOverBeforeLoadFollowSavedRows()
{
    CoreTestContext ctx;
    Core core(ctx);
    DownloadSession& first = core.begin();
    first.list().addItem(keyOf(1), u"One"_s, u"pdf"_s, u"/p/"_s, {});
    first.list().addItem(keyOf(2), u"Two"_s, u"pdf"_s, u"/p/"_s, {});
    first.end();

    // The analysis hands rows to the session before the window loads: a new one, and one
    // whose address is saved already (the saved row stays as it was).
    core.session = std::make_unique<DownloadSession>(ctx.services, core.network, core.database());
    DownloadSession& session = *core.session;
    session.list().addItem(keyOf(3), u"Three"_s, u"pdf"_s, u"/p/"_s, {});
    session.list().addItem(keyOf(1), u"One again"_s, u"pdf"_s, u"/p/"_s, {});
    session.begin();
    QCOMPARE(keysOf(rowsOf(session.list())), (QStringList{keyOf(1), keyOf(2), keyOf(3)}));
    QCOMPARE(session.list().at(0).text, u"One"_s);
    const QList<DownloadItem> shown = rowsOf(session.list());
    compareRows(core.restart(), shown);
}

void TestListStore::unreadableDatabaseIsSetAside_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("garbage bytes") << false;
    QTest::newRow("a folder in its place") << true;
}

// The file is renamed, not deleted; the user is told where it went; the window starts with an
// empty list that is saved again from then on.
void TestListStore::unreadableDatabaseIsSetAside()
{
    QFETCH(bool, folder);
    CoreTestContext ctx;
    Core core(ctx);
    QByteArray garbage;
    for (int i = 0; i < 8192; ++i) {
        garbage.append(char((i * 7919) % 251));
    }
    QDir().mkpath(QFileInfo(core.database()).absolutePath());
    if (folder) {
        QVERIFY(QDir().mkpath(core.database()));
    } else {
        writeFile(core.database(), garbage);
    }

    DownloadSession& session = core.begin();
    QCOMPARE(session.list().count(), 0);
    QVERIFY(session.listStore());
    const QStringList setAside = core.setAside();
    QCOMPARE(setAside.size(), 1);
    const QString setAsidePath =
        QFileInfo(core.database()).absolutePath() + u'/' + setAside.first();
    if (folder) {
        QVERIFY(QFileInfo(setAsidePath).isDir());
    } else {
        QCOMPARE(readFile(setAsidePath), garbage);
    }
    QCOMPARE(ctx.prompter.boxes.size(), 1);
    QCOMPARE(int(ctx.prompter.boxes.first().icon), int(Prompter::Icon::Critical));
    QVERIFY2(ctx.prompter.boxes.first().text.contains(setAsidePath),
             qPrintable(ctx.prompter.boxes.first().text));

    session.list().addItem(keyOf(1), u"One"_s, u"pdf"_s, u"/p/"_s, {});
    const QList<DownloadItem> shown = rowsOf(session.list());
    compareRows(core.restart(), shown);
    QCOMPARE(ctx.prompter.boxes.size(), 1);
    QCOMPARE(core.setAside().size(), 1);
}

void TestListStore::settingOffKeepsNothing()
{
    CoreTestContext ctx;
    ctx.shared.write(SettingKeys::sectionDownload(), SettingKeys::rememberDownloadList(), u"0"_s);
    Core core(ctx);
    DownloadSession& session = core.begin();
    QVERIFY(!session.listStore());
    makeListChanges(session.list());
    QVERIFY(core.restart().isEmpty());
    QVERIFY(!QFileInfo::exists(core.database()));
    QVERIFY(QDir(QFileInfo(core.database()).absolutePath()).isEmpty());
    QVERIFY(ctx.prompter.boxes.isEmpty());
}

// Turned off while the window shows the list, what was saved goes at once; turned on again,
// the list is saved as it is then.
void TestListStore::settingTurnedOffAndOnWhileShown()
{
    CoreTestContext ctx;
    Core core(ctx);
    DownloadSession& session = core.begin();
    DownloadList& list = session.list();
    QVERIFY(session.listStore());
    list.addItem(keyOf(1), u"One"_s, u"pdf"_s, u"/p/"_s, {});
    session.listStore()->flush();
    QVERIFY(QFileInfo::exists(core.database()));

    ctx.shared.setRememberDownloadList(false);
    QVERIFY(!session.listStore());
    QVERIFY(!QFileInfo::exists(core.database()));
    list.addItem(keyOf(2), u"Two"_s, u"pdf"_s, u"/p/"_s, {});
    QVERIFY(!QFileInfo::exists(core.database()));

    ctx.shared.setRememberDownloadList(true);
    QVERIFY(session.listStore());
    list.setState(keyOf(2), DownloadState::Downloading);
    const QList<DownloadItem> shown = rowsOf(list);
    compareRows(core.restart(), asRestored(shown));
}

// Two running programs would each overwrite the list the other saved: the second keeps none,
// says so, and leaves the first one's list alone; once the first has ended, the list is there.
void TestListStore::onlyOneProgramKeepsTheList()
{
    CoreTestContext ctx;
    Core first(ctx);
    DownloadSession& kept = first.begin();
    kept.list().addItem(keyOf(1), u"Kept"_s, u"pdf"_s, u"/papers/"_s, QString());

    CoreTestContext otherCtx;
    QNetworkAccessManager network;
    DownloadSession second(otherCtx.services, network, first.database());
    second.begin();
    QCOMPARE(second.list().rowCount(), 0);
    QCOMPARE(otherCtx.prompter.boxes.size(), 1);
    QVERIFY(
        otherCtx.prompter.boxes.at(0).text.startsWith(u"下载列表正由另一个正在运行的本程序使用"_s));
    second.list().addItem(keyOf(2), u"Not kept"_s, u"pdf"_s, u"/papers/"_s, QString());
    second.end();

    const QList<DownloadItem> rows = first.restart();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).key, keyOf(1));
}

ZORV_CORE_TEST_MAIN(TestListStore)
#include "tst_liststore.moc"
