/*
 * Exercises the download list model on its own: its columns, unique keys, the path made from
 * folder, name and type, the status counts, re-queueing by selector, and how change signals are
 * merged and deferred in a batch. It also covers numeric sorting of the size column and the state
 * icons added by the decoration proxy. Rows are added with addItem and driven into states with
 * setState, setProgress, fail or markSkipped before the model is checked.
 */
#include "TestMain.h"
#include "download/DownloadList.h"
#include "download/DownloadStateIcons.h"

#include <QDir>
#include <QFile>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

struct Row {
    QString name;
    QString type;
    DownloadState state;
};

QString keyOf(const QString& name) { return u"http://127.0.0.1/dl/"_s + name; }

// A list of rows in the given states whose files lie in folder.
void fill(DownloadList& list, const QString& folder, const QList<Row>& rows)
{
    // Each row also gets a ten-byte file at its target path, so the re-queue tests can check that
    // no file is removed.
    for (const Row& row : rows) {
        const QString key = keyOf(row.name);
        list.addItem(key, row.name, row.type, folder, u"ref"_s);
        list.setState(key, row.state);
        // Waiting rows are left without progress; every other state gets 10 of 10 bytes, which
        // re-queueing is expected to clear.
        if (row.state != DownloadState::Waiting) {
            list.setProgress(key, 10, 10);
        }
        QFile file(DownloadList::targetPath(list.item(key)));
        if (file.open(QIODevice::WriteOnly)) {
            file.write("0123456789");
        }
    }
}

} // namespace

class TestDownloadList : public QObject {
    Q_OBJECT
private slots:
    void columns();
    void keysStayUnique();
    void targetPath_data();
    void targetPath();
    void counts();
    void requeue_data();
    void requeue();
    void requeueSignalsMergedRuns();
    void sortByNumbers();
    void batchShowsAddedRowsTogether();
    void stateIcons();
};

void TestDownloadList::columns()
{
    DownloadList list;
    QCOMPARE(list.columnCount(), 6);
    const QStringList captions{u"名称"_s,     u"类型"_s,   u"文件大小"_s,
                               u"已下载数"_s, u"百分比"_s, u"保存路径"_s};
    // The three number columns (size, downloaded and percent) are right-aligned; the rest are
    // left-aligned.
    const QList<bool> right{false, false, true, true, true, false};
    for (int column = 0; column < 6; ++column) {
        QCOMPARE(list.headerData(column, Qt::Horizontal).toString(), captions.at(column));
        const auto alignment =
            Qt::Alignment(list.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
        QCOMPARE(bool(alignment & Qt::AlignRight), right.at(column));
    }
    QVERIFY(!(list.flags(list.index(0, 0)) & Qt::ItemIsEditable));
}

void TestDownloadList::keysStayUnique()
{
    DownloadList list;
    QVERIFY(list.addItem(keyOf(u"a"_s), u"a"_s, u"pdf"_s, u"/f/"_s, u"tag a"_s));
    QVERIFY(list.addItem(keyOf(u"b"_s), u"b"_s, u"pdf"_s, u"/f/"_s, u"tag b"_s));
    // A second addItem with a key already present is refused and leaves the first row's text and
    // fields untouched.
    QVERIFY(!list.addItem(keyOf(u"a"_s), u"other"_s, u"htm"_s, u"/g/"_s, QString()));
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.item(keyOf(u"a"_s)).text, u"a"_s);
    QCOMPARE(list.index(1, 0).data(DownloadList::TagRole).toString(), u"tag b"_s);
    QCOMPARE(list.index(1, 0).data(DownloadList::StateRole).toInt(), 1);

    QVERIFY(list.removeItem(keyOf(u"a"_s)));
    // Removing a row moves the rows below it up, and rowOf gives -1 for a key no longer held.
    QCOMPARE(list.rowOf(keyOf(u"b"_s)), 0);
    QCOMPARE(list.rowOf(keyOf(u"a"_s)), -1);
    list.setText(keyOf(u"a"_s), u"ghost"_s); // gone: changes nothing
    QCOMPARE(list.rowCount(), 1);
    // Adding the removed key again is accepted and appends it at the end, row 1.
    QVERIFY(list.addItem(keyOf(u"a"_s), u"a again"_s, u"pdf"_s, u"/f/"_s, QString()));
    QCOMPARE(list.rowOf(keyOf(u"a"_s)), 1);
}

void TestDownloadList::targetPath_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("path");
    QTest::newRow("with a type") << u"pdf"_s << u"/save/report.pdf"_s;
    // An empty type gives folder plus name alone, so report keeps no trailing dot.
    QTest::newRow("without a type: no trailing dot") << QString() << u"/save/report"_s;
}

void TestDownloadList::targetPath()
{
    QFETCH(QString, type);
    QFETCH(QString, path);
    DownloadList list;
    list.addItem(keyOf(u"r"_s), u"report"_s, type, u"/save/"_s, QString());
    QCOMPARE(list.targetPath(keyOf(u"r"_s)), path);
}

void TestDownloadList::counts()
{
    DownloadList list;
    // An empty list passes 检测是否下载列表完毕, and 统计未下载项数目 gives 0.
    QVERIFY(list.检测是否下载列表完毕());
    QCOMPARE(list.统计未下载项数目(), 0);
    QCOMPARE(list.statusCountsText(), u"总数：0|正在下载：0|等待：0|已完成：0|失败：0"_s);

    const QStringList names{u"w1"_s,      u"w2"_s, u"put-back"_s, u"run"_s,
                            u"skipped"_s, u"f1"_s, u"f2"_s};
    for (const QString& name : names) {
        list.addItem(keyOf(name), name, u"pdf"_s, u"/f/"_s, QString());
    }
    list.setSizeNote(keyOf(u"put-back"_s), SizeNote::Requeued); // waiting, but not counted
    list.setState(keyOf(u"run"_s), DownloadState::Downloading);
    list.markSkipped(keyOf(u"skipped"_s), 9);
    list.setState(keyOf(u"f1"_s), DownloadState::Failed);
    list.fail(keyOf(u"f2"_s), u"下载取消"_s);

    // Seven rows: one downloading; three waiting, put-back included; the skipped row counted as
    // completed; f1 and f2 both failed, whether set directly or through fail.
    QCOMPARE(list.statusCountsText(), u"总数：7|正在下载：1|等待：3|已完成：1|失败：2"_s);
    // Left out of this count are put-back with its Requeued note, the skipped row, and f2, failed
    // through fail with a reason.
    QCOMPARE(list.统计未下载项数目(), 4); // w1, w2, run, f1
    QVERIFY(!list.检测是否下载列表完毕());
    for (const QString& name : {u"w1"_s, u"w2"_s, u"put-back"_s, u"run"_s}) {
        list.setState(keyOf(name), DownloadState::Completed);
    }
    // With the waiting and downloading rows completed, the list counts as finished, though f1 and
    // f2 are still failed.
    QVERIFY(list.检测是否下载列表完毕());
}

void TestDownloadList::requeue_data()
{
    QTest::addColumn<int>("selector");
    QTest::addColumn<QStringList>("requeued");
    // Rows: done.pdf (completed, selected), page.html (completed), old.HTM (failed, selected),
    // bad.pdf (failed), wait.html (waiting, selected), run.pdf (downloading, selected).
    QTest::newRow("selected") << int(RequeueSelector::Selected) << QStringList{u"done"_s, u"old"_s};
    // Failed takes every failed row, selected or not.
    QTest::newRow("failed") << int(RequeueSelector::Failed) << QStringList{u"old"_s, u"bad"_s};
    // HtmlPages matches the type without regard to case, html and HTM alike, but wait.html, which
    // is waiting, stays as it was.
    QTest::newRow("htm and html") << int(RequeueSelector::HtmlPages)
                                  << QStringList{u"page"_s, u"old"_s};
}

void TestDownloadList::requeue()
{
    QFETCH(int, selector);
    QFETCH(QStringList, requeued);

    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    DownloadList list;
    const QList<Row> rows{{u"done"_s, u"pdf"_s, DownloadState::Completed},
                          {u"page"_s, u"html"_s, DownloadState::Completed},
                          {u"old"_s, u"HTM"_s, DownloadState::Failed},
                          {u"bad"_s, u"pdf"_s, DownloadState::Failed},
                          {u"wait"_s, u"html"_s, DownloadState::Waiting},
                          {u"run"_s, u"pdf"_s, DownloadState::Downloading}};
    fill(list, folder, rows);
    const QSet<QString> selected{keyOf(u"done"_s), keyOf(u"old"_s), keyOf(u"wait"_s),
                                 keyOf(u"run"_s)};

    // The selected set is passed for every selector; only the Selected row's expectations depend
    // on it.
    list.RequeueRows(RequeueSelector(selector), selected);

    for (int row = 0; row < rows.size(); ++row) {
        const DownloadItem item = list.at(row);
        QCOMPARE(item.key, keyOf(rows.at(row).name)); // rows keep their places
        const bool back = requeued.contains(item.text);
        QCOMPARE(item.state, back ? DownloadState::Waiting : rows.at(row).state);
        // A re-queued row loses its progress; a waiting row never had any, and all the others keep
        // theirs.
        QCOMPARE(!item.hasProgress(), back || rows.at(row).state == DownloadState::Waiting);
        // Re-queueing deletes nothing: a row replaces its own file only with a whole new one.
        QVERIFY(QFile::exists(DownloadList::targetPath(item)));
        QCOMPARE(item.tag, u"ref"_s);
    }
}

void TestDownloadList::requeueSignalsMergedRuns()
{
    QTemporaryDir dir;
    DownloadList list;
    fill(list, dir.path() + u'/',
         {{u"a"_s, u"pdf"_s, DownloadState::Failed},
          {u"b"_s, u"pdf"_s, DownloadState::Failed},
          {u"c"_s, u"pdf"_s, DownloadState::Completed},
          {u"d"_s, u"pdf"_s, DownloadState::Failed}});
    QSignalSpy spy(&list, &DownloadList::dataChanged);

    list.RequeueRows(RequeueSelector::Failed);

    // Rows 0, 1 and 3 fail and row 2 is completed, so re-queueing failed rows gives one
    // dataChanged for the run 0 to 1 and one for row 3 alone.
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toModelIndex().row(), 0);
    QCOMPARE(spy.at(0).at(1).toModelIndex().row(), 1);
    QCOMPARE(spy.at(1).at(0).toModelIndex().row(), 3);
    QCOMPARE(spy.at(1).at(1).toModelIndex().row(), 3);
}

void TestDownloadList::batchShowsAddedRowsTogether()
{
    DownloadList list;
    list.addItem(keyOf(u"a"_s), u"a"_s, u"pdf"_s, u"/f/"_s, QString());
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    {
        // While the batch lives, added rows are held back from the views: rowCount and
        // rowsInserted ignore them, but lookups by key, state changes and counts already see them.
        DownloadList::Batch batch(list);
        QVERIFY(list.addItem(keyOf(u"b"_s), u"b"_s, u"pdf"_s, u"/f/"_s, QString()));
        QVERIFY(list.addItem(keyOf(u"c"_s), u"c"_s, u"pdf"_s, u"/f/"_s, QString()));
        QVERIFY(!list.addItem(keyOf(u"b"_s), u"b again"_s, u"pdf"_s, u"/f/"_s, QString()));
        // In the list for everything that asks by key, not yet in the views.
        QCOMPARE(list.rowCount(), 1);
        QVERIFY(inserted.isEmpty());
        QVERIFY(list.contains(keyOf(u"c"_s)));
        list.setState(keyOf(u"c"_s), DownloadState::Failed);
        QCOMPARE(list.state(keyOf(u"c"_s)), DownloadState::Failed);
        QVERIFY(changed.isEmpty()); // no change announced for a row the views do not know
        // The waiting count of 2 covers a and the pending b; c is already failed.
        QCOMPARE(list.countInState(DownloadState::Waiting), 2);
        // flush announces b and c in one rowsInserted for rows 1 to 2, and c's failed state shows
        // with them.
        batch.flush();
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 1);
        QCOMPARE(inserted.first().at(2).toInt(), 2);
        QCOMPARE(list.index(2, DownloadList::Name).data(DownloadList::StateRole).toInt(),
                 static_cast<int>(DownloadState::Failed));
        // Removing rows shows the pending ones first, so the views never miss a row.
        list.addItem(keyOf(u"d"_s), u"d"_s, u"pdf"_s, u"/f/"_s, QString());
        // removeItem first shows the pending d, which is the second insertion, then drops b,
        // leaving a, c and d.
        QVERIFY(list.removeItem(keyOf(u"b"_s)));
        QCOMPARE(list.rowCount(), 3);
        QCOMPARE(list.keys(), (QStringList{keyOf(u"a"_s), keyOf(u"c"_s), keyOf(u"d"_s)}));
        list.addItem(keyOf(u"e"_s), u"e"_s, u"pdf"_s, u"/f/"_s, QString());
    }
    // Leaving the scope ends the batch and shows e, the third insertion, at row 3.
    QCOMPARE(list.rowCount(), 4);
    QCOMPARE(inserted.size(), 3);
    QCOMPARE(list.rowOf(keyOf(u"e"_s)), 3);
}

void TestDownloadList::sortByNumbers()
{
    DownloadList list;
    // Three sizes are numbers set as the total, 未知 gets the Unknown note, and the empty one gets
    // neither.
    const QStringList sizes{u"100"_s, u"未知"_s, u"9"_s, QString(), u"10"_s};
    for (const QString& size : sizes) {
        const QString key = keyOf(u"n"_s + size);
        list.addItem(key, u"n"_s + size, u"pdf"_s, u"/f/"_s, QString());
        bool number = false;
        const qint64 value = size.toLongLong(&number);
        if (number) {
            list.setProgress(key, value, std::nullopt);
        } else if (!size.isEmpty()) {
            list.setSizeNote(key, SizeNote::Unknown);
        }
    }
    const QPersistentModelIndex nine(list.index(2, DownloadList::Size));
    // SortRole gives the size column's value as a number, 9 here, not as text.
    QCOMPARE(list.index(2, DownloadList::Size).data(DownloadList::SortRole).toLongLong(), 9);

    // Ascending order puts the row with no size first, then 9, 10 and 100 as numbers rather than
    // text, and the Unknown row last.
    list.sort(DownloadList::Size, Qt::AscendingOrder);

    QStringList order;
    for (int row = 0; row < list.rowCount(); ++row) {
        order << list.at(row).sizeText();
        QCOMPARE(list.rowOf(list.at(row).key), row);
    }
    QCOMPARE(order, (QStringList{QString(), u"9"_s, u"10"_s, u"100"_s, u"未知"_s}));
    // A persistent index on the 9 row follows it from row 2 to row 1.
    QCOMPARE(nine.row(), 1);

    list.sort(DownloadList::Size, Qt::DescendingOrder);
    // Descending order reverses this, so the Unknown row comes first, ahead of 100.
    QCOMPARE(list.at(0).sizeText(), u"未知"_s);
    QCOMPARE(list.at(1).sizeText(), u"100"_s);
}

void TestDownloadList::stateIcons()
{
    DownloadList list;
    DownloadListDecorations shown;
    shown.setSourceModel(&list);
    list.addItem(keyOf(u"a"_s), u"a"_s, u"pdf"_s, u"/f/"_s, QString());

    QList<QImage> pictures;
    for (const DownloadState state : {DownloadState::Waiting, DownloadState::Downloading,
                                      DownloadState::Completed, DownloadState::Failed}) {
        list.setState(keyOf(u"a"_s), state);
        const QIcon icon = shown.index(0, 0).data(Qt::DecorationRole).value<QIcon>();
        QVERIFY(!icon.isNull());
        const QImage picture = icon.pixmap(16, 16).toImage();
        QCOMPARE(picture.size(), QSize(16, 16));
        // Each of the four states must give a non-null 16 by 16 picture that differs from every
        // earlier one.
        QVERIFY(!pictures.contains(picture));
        pictures << picture;
    }
    // Only the first column carries a decoration, and the proxy passes the text through.
    QVERIFY(!shown.index(0, 1).data(Qt::DecorationRole).isValid());
    QCOMPARE(shown.index(0, 0).data().toString(), u"a"_s);
}

ZORV_TEST_MAIN(TestDownloadList)
#include "tst_downloadlist.moc"
