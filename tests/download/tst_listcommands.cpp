/*
 * Tests DownloadListCommands by driving it against a DownloadRig's list, scheduler, recording
 * prompter and recording shell, then reading back the rows, the shell calls and the prompter's
 * messages. The helpers build rows from one-letter names and state letters, give a column a chosen
 * display text, and turn the list into a "name:state" snapshot string that each test compares.
 * BusySlots is handed to the scheduler through setMethod2, so a test can make a transfer slot look
 * busy without any transfer. The commands are checked for refusal while downloads run, numeric
 * sorting with a direction that flips on each call, whole-row shuffling, removal in runs,
 * confirmation before clearing, double-click and open actions, the 2 MB text-editor limit and the
 * clicked-file panel text.
 */
#include "CoreTestMain.h"
#include "DownloadRig.h"
#include "app/DesktopHandoff.h"
#include "download/DownloadListCommands.h"

#include <QFile>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

// Stands in for the parallel transfers: only their busy slots matter here.
class BusySlots final : public Method2Transfers {
public:
    // Reports every slot numbered up to and including busy as taken, so setting busy to 1 makes
    // the scheduler see a running transfer.
    bool slotBusy(int slot) const override { return slot <= busy; }
    void 多线程下载(int, const QString&, const QString&, const QString&) override { }
    void runWatchdog() override { }
    bool anySlotBusy(int) const override { return busy > 0; }
    int busySlotCount() const override { return busy; }
    void releaseAllSlots() override { busy = 0; }
    // The only state here; guards sets it to 1 for its "slot" running case and releaseAllSlots
    // puts it back to 0.
    int busy = 0;
};

// Writes size bytes of 'x'; a failed open fails the test but returns only from this helper, so the
// caller goes on.
void writeFile(const QString& path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

// The list as "name:state" in row order, states as 1 to 4.
QString snapshot(const DownloadList& list)
{
    // Reads rows in model order, so a reorder shows up as a changed string, e.g. "c:3 b:3 a:3".
    QStringList rows;
    for (int row = 0; row < list.rowCount(); ++row) {
        rows << list.at(row).text + u':' + QString::number(int(list.at(row).state));
    }
    return rows.join(u' ');
}

// A list of rows named by their letters; states: W waiting, D downloading, C completed,
// F failed. Completed and failed rows carry full progress columns.
void fill(DownloadRig& rig, const QString& names, const QString& states,
          const QString& type = u"pdf"_s)
{
    // names and states are walked in step, so states needs at least as many characters as names;
    // any state letter other than D, C or F means waiting.
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name = names.mid(i, 1);
        // Each row's key comes from the path /dl/<letter>, which keysOf and the tests rebuild with
        // rig.url to find the same row.
        const QString key = rig.add(u"/dl/"_s + name, name, type);
        const QChar s = states.at(i);
        const DownloadState state = s == u'D' ? DownloadState::Downloading
            : s == u'C'                       ? DownloadState::Completed
            : s == u'F'                       ? DownloadState::Failed
                                              : DownloadState::Waiting;
        rig.list.setState(key, state);
        if (state == DownloadState::Completed || state == DownloadState::Failed) {
            // The 10 of 10 progress is what later reads back as the size text "10" and what a
            // requeue must clear.
            rig.list.setProgress(key, 10, 10);
        }
    }
}

// Gives a row's column the text shown: a number, or the word that stands for a value.
void showInColumn(DownloadList& list, const QString& key, int column, const QString& text)
{
    bool number = false;
    // The copy is needed because remove works in place and text is const; "50%" becomes 50 with
    // number true, while "未知" leaves number false.
    const qint64 value = QString(text).remove(u'%').toLongLong(&number);
    // Size column: "2048" becomes a size of 2048 with 1 received, "未知" sets the unknown size note,
    // and any other word fails the row with that word as its reason.
    if (column == DownloadList::Size) {
        if (number) {
            list.setProgress(key, value, 1);
        } else if (text == u"未知"_s) {
            list.setSizeNote(key, SizeNote::Unknown);
        } else {
            list.fail(key, text);
        }
    } else if (column == DownloadList::Downloaded) {
        // Downloaded column: the value goes into the received count under a fixed size of 1000.
        list.setProgress(key, 1000, value);
    } else if (number) {
        // Percentage column: "70%" becomes 70 received of 100; a word marks the row skipped
        // instead.
        list.setProgress(key, 100, value);
    } else {
        list.markSkipped(key, 1);
    }
}

// Turns letters like "ac" into the same URL keys that fill gave rows a and c.
QSet<QString> keysOf(DownloadRig& rig, const QString& names)
{
    QSet<QString> keys;
    for (const QChar name : names) {
        keys.insert(rig.url(u"/dl/"_s + name));
    }
    return keys;
}

} // namespace

// Each slot below is one behaviour of the commands; the _data slots feed rows to the slot of the
// same name.
class TestListCommands : public QObject {
    Q_OBJECT
private slots:
    void guards_data();
    void guards();
    void sortNumbers_data();
    void sortNumbers();
    void sortDirectionFlipsWhateverTheColumn();
    void shufflePermutesWholeRows();
    void shuffleDrawsEveryOrder();
    void shuffleEmptyAndSingleRow();
    void removeWalks_data();
    void removeWalks();
    void removeScatteredRows();
    void clearAllAsksFirst();
    void doubleClick_data();
    void doubleClick();
    void openCommands();
    void textEditorLimit_data();
    void textEditorLimit();
    void itemClickPanelText();
};

// One row per command and running state: whether the command ran (and what it left) or was
// refused with its message.
void TestListCommands::guards_data()
{
    // after is the expected snapshot and message the one box text expected, or empty for none.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("message");

    // Rows a (completed html page), b (failed), c (waiting), d (completed); a and c selected.
    const QString before = u"a:3 b:4 c:1 d:3"_s;
    // Refusal text shared by the five commands that will not run while any download is under way.
    const QString stopFirst = u"停止下载以后，才能执行此操作！"_s;
    struct Command {
        QString name;
        QString done;
        QString doneMessage;
        QString refusedIn; // the running states that refuse it
        QString refusal;
    };
    // The running cases in which those five refuse; in the idle and busy cases they run.
    const QString downloadsRunning = u"timer slot client"_s;
    const QList<Command> commands{
        {u"shuffle"_s, u"<permutation>"_s, u"随机排序完成！"_s, downloadsRunning, stopFirst},
        {u"requeueFailed"_s, u"a:3 b:1 c:1 d:3"_s, {}, downloadsRunning, stopFirst},
        {u"requeueHtml"_s, u"a:1 b:4 c:1 d:3"_s, {}, downloadsRunning, stopFirst},
        {u"removeSelected"_s, u"b:4 d:3"_s, {}, downloadsRunning, stopFirst},
        {u"clearAll"_s, QString(), u"您确定要清空列表的所有信息吗？"_s, downloadsRunning,
         stopFirst},
        {u"requeueSelected"_s, u"a:1 b:4 c:1 d:3"_s, {}, QString(), {}},
        {u"removeFailed"_s, u"a:3 c:1 d:3"_s, {}, QString(), {}},
        {u"removeCompleted"_s, u"b:4 c:1"_s, {}, QString(), {}},
        {u"cancelSelected"_s, u"a:3 b:4 c:4 d:3"_s, {}, u"busy"_s, u"停止下载后方可设置！"_s},
        {u"sortByName"_s, u"d:3 c:1 b:4 a:3"_s, {}, u"timer busy"_s, u"停止下载后方可排序！"_s},
    };
    // Crosses ten commands with five running states into fifty rows; a command refused in a state
    // expects the unchanged list and its refusal text, otherwise its own result and message.
    for (const Command& command : commands) {
        for (const QString& running : {u"idle"_s, u"timer"_s, u"busy"_s, u"slot"_s, u"client"_s}) {
            // For example sortByName while busy is refused with its sort message, while sortByName
            // while slot runs and leaves "d:3 c:1 b:4 a:3", since a first sort goes descending.
            const bool refused = command.refusedIn.split(u' ').contains(running);
            QTest::addRow("%s while %s", qPrintable(command.name), qPrintable(running))
                << command.name << running << (refused ? before : command.done)
                << (refused ? command.refusal : command.doneMessage);
        }
    }
}

void TestListCommands::guards()
{
    QFETCH(QString, command);
    QFETCH(QString, running);
    QFETCH(QString, after);
    QFETCH(QString, message);

    DownloadRig rig;
    BusySlots busySlots;
    rig.scheduler.setMethod2(&busySlots);
    fill(rig, u"abcd"_s, u"CFWC"_s);
    rig.list.setType(rig.url(u"/dl/a"_s), u"HTML"_s);
    // Rows a to d start completed, failed, waiting and completed; a is marked as an HTML page so
    // requeueHtml has exactly one row to act on.
    DownloadListCommands commands(rig.list, rig.scheduler, rig.ctx.prompter, rig.ctx.shell, 7);
    const QSet<QString> selected = keysOf(rig, u"ac"_s);

    // Each running case switches on exactly one sign of activity: the scheduler's timer, the
    // transfer-busy flag, a busy slot, or a fetch still executing on rig.inet.
    if (running == u"timer"_s) {
        rig.scheduler.startDownloading();
    } else if (running == u"busy"_s) {
        rig.scheduler.setTransferBusy(true);
    } else if (running == u"slot"_s) {
        busySlots.busy = 1;
    } else if (running == u"client"_s) {
        rig.inet.Execute(rig.url(u"/dl/silent"_s));
        QVERIFY(rig.inet.StillExecuting());
    }

    if (command == u"shuffle"_s) {
        commands.ShuffleList();
    } else if (command == u"requeueFailed"_s) {
        commands.requeue(RequeueSelector::Failed);
    } else if (command == u"requeueHtml"_s) {
        commands.requeue(RequeueSelector::HtmlPages);
    } else if (command == u"requeueSelected"_s) {
        commands.requeue(RequeueSelector::Selected, selected);
    } else if (command == u"removeSelected"_s) {
        commands.removeSelected(selected);
    } else if (command == u"clearAll"_s) {
        commands.clearAll();
    } else if (command == u"removeFailed"_s) {
        commands.removeFailed();
    } else if (command == u"removeCompleted"_s) {
        commands.removeCompleted();
    } else if (command == u"cancelSelected"_s) {
        commands.cancelSelected(selected);
    } else if (command == u"sortByName"_s) {
        commands.sortByColumn(DownloadList::Name);
    }
    // Runs after the command, so the command still saw the client fetch executing.
    rig.inet.Cancel();

    // A shuffle's order is random, so its rows are sorted and compared with the starting set,
    // which still proves every row kept its state.
    if (after == u"<permutation>"_s) {
        QStringList rows = snapshot(rig.list).split(u' ');
        rows.sort();
        QCOMPARE(rows.join(u' '), u"a:3 b:4 c:1 d:3"_s);
    } else {
        QCOMPARE(snapshot(rig.list), after);
    }
    // At most one box is expected, so messages() must hold exactly that text or nothing.
    QCOMPARE(rig.ctx.prompter.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!rig.ctx.prompter.boxes.isEmpty()) {
        // A refused cancel is shown as critical, the clear-all question has no icon, and every
        // other message is informational.
        const Prompter::Icon expected = message == u"停止下载后方可设置！"_s
            ? Prompter::Icon::Critical
            : command == u"clearAll"_s && after.isEmpty() ? Prompter::Icon::None
                                                          : Prompter::Icon::Information;
        QCOMPARE(rig.ctx.prompter.boxes.first().icon, expected);
    }
}

// Each row gives the column, the texts put in it, and the order a first sort must leave them in.
void TestListCommands::sortNumbers_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QStringList>("descending");

    // Sorted as numbers, 10, 9 and 100 go 100, 10, 9 descending; as text they would go 9, 100, 10,
    // as the names row shows.
    QTest::newRow("sizes") << int(DownloadList::Size) << QStringList{u"10"_s, u"9"_s, u"100"_s}
                           << QStringList{u"100"_s, u"10"_s, u"9"_s};
    QTest::newRow("downloaded") << int(DownloadList::Downloaded)
                                << QStringList{u"9"_s, u"100"_s, u"10"_s}
                                << QStringList{u"100"_s, u"10"_s, u"9"_s};
    QTest::newRow("percentages") << int(DownloadList::Percentage)
                                 << QStringList{u"50%"_s, u"100%"_s, u"5%"_s}
                                 << QStringList{u"100%"_s, u"50%"_s, u"5%"_s};
    // Words sort as text among the numbers (digits come before letters and CJK).
    QTest::newRow("size words") << int(DownloadList::Size)
                                << QStringList{u"未知"_s, u"2048"_s, u"下载取消"_s, u"300"_s}
                                << QStringList{u"未知"_s, u"下载取消"_s, u"2048"_s, u"300"_s};
    QTest::newRow("percentage words")
        << int(DownloadList::Percentage) << QStringList{u"已存在，跳过"_s, u"7%"_s, u"70%"_s}
        << QStringList{u"已存在，跳过"_s, u"70%"_s, u"7%"_s};
    QTest::newRow("names as text")
        << int(DownloadList::Name) << QStringList{u"9"_s, u"10"_s, u"100"_s}
        << QStringList{u"9"_s, u"100"_s, u"10"_s};
}

// Every row is completed; the Name column gets its text directly, the others through showInColumn.
void TestListCommands::sortNumbers()
{
    QFETCH(int, column);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, descending);

    DownloadRig rig;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QString key = rig.add(u"/dl/"_s + QString::number(i), u"n"_s + QString::number(i));
        rig.list.setState(key, DownloadState::Completed);
        if (column == DownloadList::Name) {
            rig.list.setText(key, cells.at(i));
        } else {
            showInColumn(rig.list, key, column, cells.at(i));
        }
    }
    // Reads each row's display text for the column under test from the model.
    const auto columnCells = [&] {
        QStringList texts;
        for (int row = 0; row < rig.list.rowCount(); ++row) {
            texts << rig.list.index(row, column).data().toString();
        }
        return texts;
    };
    DownloadListCommands commands(rig.list, rig.scheduler, rig.ctx.prompter, rig.ctx.shell, 1);
    // The first sort of a column is descending and the second call on the same column flips to
    // ascending, giving exactly the reversed cells.
    QVERIFY(commands.sortByColumn(column));
    QCOMPARE(commands.sortOrder(), Qt::DescendingOrder);
    QCOMPARE(columnCells(), descending);
    QVERIFY(commands.sortByColumn(column));
    QCOMPARE(commands.sortOrder(), Qt::AscendingOrder);
    QStringList ascending = descending;
    std::reverse(ascending.begin(), ascending.end());
    QCOMPARE(columnCells(), ascending);
    // No box is expected, since nothing is running to refuse a sort.
    QVERIFY(rig.ctx.prompter.boxes.isEmpty());
}

// The direction flips on every call, whatever column it names.
void TestListCommands::sortDirectionFlipsWhateverTheColumn()
{
    DownloadRig rig;
    fill(rig, u"bca"_s, u"CCC"_s);
    rig.list.setType(rig.url(u"/dl/b"_s), u"zip"_s);
    DownloadListCommands commands(rig.list, rig.scheduler, rig.ctx.prompter, rig.ctx.shell, 1);
    commands.sortByColumn(DownloadList::Name);
    QCOMPARE(snapshot(rig.list), u"c:3 b:3 a:3"_s);
    commands.sortByColumn(DownloadList::Type); // ascending now, by type; ties keep their order
    // Types are a pdf, b zip, c pdf; ascending puts both pdf rows first in their earlier order c
    // then a, then b.
    QCOMPARE(snapshot(rig.list), u"c:3 a:3 b:3"_s);
    commands.sortByColumn(DownloadList::Name);
    QCOMPARE(snapshot(rig.list), u"c:3 b:3 a:3"_s);
}

// Each row's fields are all derived from its number, so after a shuffle any field moved apart from
// its row shows up as a mismatch.
void TestListCommands::shufflePermutesWholeRows()
{
    DownloadRig rig;
    constexpr int kRows = 500;
    for (int i = 0; i < kRows; ++i) {
        const QString n = QString::number(i);
        const QString key = rig.add(u"/dl/"_s + n, u"name"_s + n, u"t"_s + n);
        rig.list.setProgress(key, 1000 + i, i);
        rig.list.setState(key, static_cast<DownloadState>(1 + i % 4));
    }
    // A persistent index on row 123 must still point at name123 after the shuffle, which holds
    // only if the rows are moved as a layout change, not removed and inserted.
    const QPersistentModelIndex tracked = rig.list.index(123, DownloadList::Name);
    QSignalSpy removed(&rig.list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy layout(&rig.list, &QAbstractItemModel::layoutChanged);
    DownloadListCommands commands(rig.list, rig.scheduler, rig.ctx.prompter, rig.ctx.shell, 42);

    QVERIFY(commands.ShuffleList());
    QCOMPARE(rig.ctx.prompter.messages(), QStringList{u"随机排序完成！"_s});
    QCOMPARE(rig.list.rowCount(), kRows);
    QCOMPARE(removed.size(), 0); // rows keep their identity: one change of order
    QCOMPARE(layout.size(), 1);
    QCOMPARE(tracked.data().toString(), u"name123"_s);

    QSet<QString> seen;
    int inPlace = 0;
    for (int row = 0; row < kRows; ++row) {
        const DownloadItem& item = rig.list.at(row);
        // The text "name123" loses its first four characters to give back the row number "123".
        const QString n = item.text.mid(4);
        QCOMPARE(item.key, rig.url(u"/dl/"_s + n));
        QCOMPARE(item.type, u"t"_s + n);
        QCOMPARE(item.size, 1000 + n.toInt());
        QCOMPARE(item.received, n.toInt());
        QCOMPARE(item.folder, rig.folder);
        // rig.add gives every row this tag and the rig's folder; both must travel with the row.
        QCOMPARE(item.tag, u"tag"_s);
        QCOMPARE(int(item.state), 1 + n.toInt() % 4);
        // The key-to-row lookup must be rebuilt for the new order.
        QCOMPARE(rig.list.rowOf(item.key), row);
        seen.insert(item.key);
        inPlace += n.toInt() == row;
    }
    QCOMPARE(seen.size(), kRows);
    // A random order of 500 rows leaves about one row in place on average, so ten or more in place
    // means the rows were hardly moved.
    QVERIFY(inPlace < 10); // a shuffled list, not the old order
}

// Drawing from a generator seeded once: three rows come out in every one of their six
// orders. (Seeding from the clock before every draw repeats draws within one tick.)
void TestListCommands::shuffleDrawsEveryOrder()
{
    DownloadRig rig;
    fill(rig, u"abc"_s, u"WWW"_s);
    DownloadListCommands commands(rig.list, rig.scheduler, rig.ctx.prompter, rig.ctx.shell);
    QSet<QString> orders;
    // Three rows have 3! = 6 orders; the loop stops early once all six have appeared, and 300
    // tries leaves a wide margin.
    for (int i = 0; i < 300 && orders.size() < 6; ++i) {
        commands.ShuffleList();
        orders.insert(snapshot(rig.list));
    }
    QCOMPARE(orders.size(), 6);
}

void TestListCommands::shuffleEmptyAndSingleRow()
{
    DownloadRig rig;
    DownloadListCommands commands(rig.list, rig.scheduler, rig.ctx.prompter, rig.ctx.shell, 3);
    // An empty list still counts as shuffled and still shows the done message.
    QVERIFY(commands.ShuffleList());
    QCOMPARE(rig.list.rowCount(), 0);
    fill(rig, u"a"_s, u"F"_s);
    QVERIFY(commands.ShuffleList());
    QCOMPARE(snapshot(rig.list), u"a:4"_s);
    // The lone failed row keeps its progress through the shuffle.
    QCOMPARE(rig.list.at(0).sizeText(), u"10"_s);
    QCOMPARE(rig.ctx.prompter.messages(), (QStringList{u"随机排序完成！"_s, u"随机排序完成！"_s}));
}

// states gives one letter per row a to h; selected names the rows passed to removeSelected; ran is
// the command's return value.
void TestListCommands::removeWalks_data()
{
    QTest::addColumn<QString>("states");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("ran");

    // F at a, b, d and e removed in two runs of two leaves c, f, g and h.
    QTest::newRow("failed, adjacent")
        << u"FFCFFWCC"_s << u"failed"_s << QString() << u"c:3 f:1 g:3 h:3"_s << true;
    // Removing a and b at the start and e and f at the end leaves c:4 d:1.
    QTest::newRow("completed, adjacent at both ends")
        << u"CCFWCC"_s << u"completed"_s << QString() << u"c:4 d:1"_s << true;
    QTest::newRow("every row qualifies")
        << u"FFFF"_s << u"failed"_s << QString() << QString() << true;
    // Selection removes rows b, c, d and f whatever their states, leaving a and e.
    QTest::newRow("selected, adjacent")
        << u"WCFWWC"_s << u"selected"_s << u"bcdf"_s << u"a:1 e:1"_s << true;
    // With nothing to remove the command still reports true; only an empty list gives false.
    QTest::newRow("none qualifies") << u"WC"_s << u"failed"_s << QString() << u"a:1 b:3"_s << true;
    QTest::newRow("empty list") << QString() << u"completed"_s << QString() << QString() << false;
}

void TestListCommands::removeWalks()
{
    QFETCH(QString, states);
    QFETCH(QString, command);
    QFETCH(QString, selected);
    QFETCH(QString, after);
    QFETCH(bool, ran);

    DownloadRig rig;
    // The empty states row makes zero rows, as left(0) gives an empty name string.
    fill(rig, u"abcdefgh"_s.left(states.size()), states);
    DownloadListCommands commands(rig.list, rig.scheduler, rig.ctx.prompter, rig.ctx.shell, 1);
    bool result = false;
    if (command == u"failed"_s) {
        result = commands.removeFailed();
    } else if (command == u"completed"_s) {
        result = commands.removeCompleted();
    } else {
        result = commands.removeSelected(keysOf(rig, selected));
    }
    QCOMPARE(result, ran);
    QCOMPARE(snapshot(rig.list), after);
    // After removal every remaining row must be found again at its new position by key.
    for (int row = 0; row < rig.list.rowCount(); ++row) {
        QCOMPARE(rig.list.rowOf(rig.list.at(row).key), row);
    }
}

// Rows spread over many runs go in one rebuild of the list, with the same result.
void TestListCommands::removeScatteredRows()
{
    DownloadRig rig;
    // i % 3 == 1 marks rows 1, 4, 7 and so on completed and the other 200 failed, so the failed
    // rows form 100 separate runs.
    for (int i = 0; i < 300; ++i) {
        const QString key = rig.add(u"/dl/"_s + QString::number(i), QString::number(i));
        rig.list.setState(key, i % 3 == 1 ? DownloadState::Completed : DownloadState::Failed);
    }
    DownloadListCommands commands(rig.list, rig.scheduler, rig.ctx.prompter, rig.ctx.shell, 1);
    QVERIFY(commands.removeFailed());
    QCOMPARE(rig.list.rowCount(), 100);
    for (int row = 0; row < 100; ++row) {
        // Survivor at row r is the row first added as number 3r + 1, e.g. row 2 holds "7".
        QCOMPARE(rig.list.at(row).text, QString::number(row * 3 + 1));
        QCOMPARE(rig.list.rowOf(rig.list.at(row).key), row);
    }
    QVERIFY(!rig.list.contains(rig.url(u"/dl/0"_s)));
}

void TestListCommands::clearAllAsksFirst()
{
    DownloadRig rig;
    fill(rig, u"ab"_s, u"WC"_s);
    DownloadListCommands commands(rig.list, rig.scheduler, rig.ctx.prompter, rig.ctx.shell, 1);
    // One "no" is queued for the first question; the second call is the one answered yes.
    rig.ctx.prompter.questionAnswers.enqueue(false);
    QVERIFY(!commands.clearAll());
    QCOMPARE(rig.list.rowCount(), 2);
    QVERIFY(commands.clearAll()); // yes
    QCOMPARE(rig.list.rowCount(), 0);
    // Both calls asked, so two boxes were recorded, the first a question.
    QCOMPARE(rig.ctx.prompter.boxes.size(), 2);
    QCOMPARE(rig.ctx.prompter.boxes.at(0).kind, RecordingPrompter::Box::Kind::Question);
}

void TestListCommands::doubleClick_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("fileAfter");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("messages");

    // Waiting and downloading rows ignore a double-click: no state change, no shell call, no
    // message.
    QTest::newRow("waiting") << u"W"_s << true << u"a:1"_s << true << QStringList()
                             << QStringList();
    QTest::newRow("downloading") << u"D"_s << true << u"a:2"_s << true << QStringList()
                                 << QStringList();
    QTest::newRow("completed") << u"C"_s << true << u"a:3"_s << true
                               << QStringList{u"openPath <file>"_s} << QStringList();
    QTest::newRow("completed, file gone")
        << u"C"_s << false << u"a:3"_s << false << QStringList() << QStringList{u"文件不存在！"_s};
    // Back to the queue; a file under its name is no file of its own and stays.
    QTest::newRow("failed") << u"F"_s << true << u"a:1"_s << true << QStringList() << QStringList();
    QTest::newRow("failed, no file")
        << u"F"_s << false << u"a:1"_s << false << QStringList() << QStringList();
}

void TestListCommands::doubleClick()
{
    QFETCH(QString, state);
    QFETCH(bool, fileThere);
    QFETCH(QString, after);
    QFETCH(bool, fileAfter);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, messages);

    DownloadRig rig;
    fill(rig, u"a"_s, state);
    const QString key = rig.url(u"/dl/a"_s);
    // The file name is the row's name plus its type, joined to the rig's folder as given.
    const QString file = rig.folder + u"a.pdf"_s;
    if (fileThere) {
        writeFile(file, 10);
    }
    DownloadListCommands commands(rig.list, rig.scheduler, rig.ctx.prompter, rig.ctx.shell, 1);
    commands.doubleClick(key);
    QCOMPARE(snapshot(rig.list), after);
    QCOMPARE(QFile::exists(file), fileAfter);
    calls.replaceInStrings(u"<file>"_s, file);
    QCOMPARE(rig.ctx.shell.calls, calls);
    QCOMPARE(rig.ctx.prompter.messages(), messages);
    // A failed row sent back to the queue has the 10 of 10 progress that fill gave it cleared.
    if (state == u"F"_s) {
        const DownloadItem item = rig.list.item(key);
        QVERIFY(!item.hasProgress());
    }
}

void TestListCommands::openCommands()
{
    DownloadRig rig;
    fill(rig, u"ab"_s, u"CC"_s);
    const QString a = rig.url(u"/dl/a"_s);
    const QString b = rig.url(u"/dl/b"_s);
    // With no type, b's file is the bare name "b", which is what gets written next.
    rig.list.setType(b, QString()); // b's file has no extension
    writeFile(rig.folder + u"b"_s, 5);
    DownloadListCommands commands(rig.list, rig.scheduler, rig.ctx.prompter, rig.ctx.shell, 1);
    RecordingShell& shell = rig.ctx.shell;

    // a's file was never written: openFile and openInTextEditor each report the missing file,
    // while openFolder falls back to opening the folder itself.
    commands.openFile(a);
    commands.openInTextEditor(a);
    commands.openFolder(a); // no file: the folder opens
    QCOMPARE(rig.ctx.prompter.messages(), (QStringList{u"该文件不存在！"_s, u"该文件不存在！"_s}));
    QCOMPARE(shell.calls, QStringList{u"openPath "_s + rig.folder});

    shell.calls.clear();
    commands.openFile(b);
    // For a file that exists, openFolder selects it in its folder rather than opening the folder.
    commands.openFolder(b);
    commands.openInTextEditor(b);
    QCOMPARE(shell.calls,
             (QStringList{u"openPath "_s + rig.folder + u"b"_s,
                          u"selectInFolder "_s + rig.folder + u"b"_s,
                          u"openInTextEditor "_s + rig.folder + u"b"_s}));

    // From here every shell call reports failure.
    shell.result = false;
    rig.ctx.prompter.boxes.clear();
    // A failed select-in-folder gives the failure message as a critical box.
    commands.openFolder(b);
    QCOMPARE(rig.ctx.prompter.messages(), QStringList{u"打开失败！"_s});
    QCOMPARE(rig.ctx.prompter.boxes.first().icon, Prompter::Icon::Critical);

    // The desktop has nothing to open the file, the folder or text with: the user hears so.
    rig.ctx.prompter.boxes.clear();
    // A failed open of the file, of the text, or of a folder with no file to select each gives the
    // no-handler text for the path it tried.
    commands.openFile(b);
    commands.openInTextEditor(b);
    commands.openFolder(a);
    QCOMPARE(rig.ctx.prompter.messages(),
             (QStringList{NoHandlerText(rig.folder + u"b"_s), NoHandlerText(rig.folder + u"b"_s),
                          NoHandlerText(rig.folder)}));
}

void TestListCommands::textEditorLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("opens");
    // 2097152 bytes is 2 × 1024 × 1024; the limit includes that size and refuses one byte more.
    QTest::newRow("exactly 2 MB") << qint64(2097152) << true;
    QTest::newRow("one byte more") << qint64(2097153) << false;
    // An empty file is under the limit and opens.
    QTest::newRow("empty") << qint64(0) << true;
}

void TestListCommands::textEditorLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, opens);
    DownloadRig rig;
    fill(rig, u"a"_s, u"C"_s);
    writeFile(rig.folder + u"a.pdf"_s, size);
    DownloadListCommands commands(rig.list, rig.scheduler, rig.ctx.prompter, rig.ctx.shell, 1);
    commands.openInTextEditor(rig.url(u"/dl/a"_s));
    // Opening makes exactly one shell call; refusing makes none and shows the size message
    // instead.
    QCOMPARE(rig.ctx.shell.calls.size(), opens ? 1 : 0);
    QCOMPARE(rig.ctx.prompter.messages(),
             opens ? QStringList() : QStringList{u"该文件太大，超过了2M，不便于用记事本打开！"_s});
}

void TestListCommands::itemClickPanelText()
{
    DownloadRig rig;
    fill(rig, u"ab"_s, u"CW"_s);
    writeFile(rig.folder + u"a.pdf"_s, 3);
    DownloadListCommands commands(rig.list, rig.scheduler, rig.ctx.prompter, rig.ctx.shell, 1);
    // A completed row whose file exists gives its full path.
    QCOMPARE(commands.clickedFileText(rig.url(u"/dl/a"_s)), rig.folder + u"a.pdf"_s);
    // A waiting row with no file, and a key not in the list, both give empty text.
    QCOMPARE(commands.clickedFileText(rig.url(u"/dl/b"_s)), QString());
    QCOMPARE(commands.clickedFileText(u"http://127.0.0.1/none"_s), QString());
}

ZORV_CORE_TEST_MAIN(TestListCommands)
#include "tst_listcommands.moc"
