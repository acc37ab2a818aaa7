/*
 * Tests ArticleList, a table model of article entries keyed by link address, together with the
 * page readers that fill it. Most tests build an in-memory document from MemoryElement trees, run
 * ParseCiteTitles, ParseNumericLinks, ParseTocEntries or ParsePage on it, and compare the keys and
 * fields of the rows that result. The batch tests use QSignalSpy to check when views are told
 * about insertions and status changes made inside a Batch. A repeated key is refused on every
 * path, so a row keeps the fields and status it was first given.
 */
#include "CoreTestMain.h"
#include "platform/MemoryDocument.h"
#include "search/ArticleList.h"
#include "search/PageParsers.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// Every MemoryDocument is created with this address, and the readers store it as each entry's tag,
// which the tests compare against.
const QString kPage = u"http://127.0.0.1:8765/search/results?page=1"_s;
// Per citeTitles_data, the match ignores letter case and surrounding blanks but fails as soon as
// the attribute holds any further class.
const QString kTitleClass = u"highwire-cite-linked-title"_s;

// Builds the item shape that ParseTocEntries reads: an LI of class cls, then a DIV holding an H4
// with the heading, then a link with the given rel, text and href. A null heading leaves the DIV
// out entirely, which tocEntries uses as its headingless case.
std::shared_ptr<MemoryElement> tocItem(const QString& cls, const QString& heading,
                                       const QString& rel, const QString& text, const QString& href)
{
    auto item = MemoryElement::create(u"LI"_s)->withClass(cls);
    if (!heading.isNull()) {
        item->add(MemoryElement::create(u"DIV"_s)->add(MemoryElement::create(u"H4"_s, heading)));
    }
    item->add(MemoryElement::link(text, href)->withRel(rel));
    return item;
}

// Returns the keys in row order, so one comparison checks both which rows exist and their order.
QStringList keys(const ArticleList& list)
{
    QStringList found;
    for (const ArticleEntry& entry : list.entries()) {
        found << entry.key;
    }
    return found;
}

} // namespace

class TestArticleList : public QObject {
    Q_OBJECT
private slots:
    void entriesAreKeyedByTheirLink();
    void batchInsertsOnce();
    void removeIfKeepsTheKeyIndex();
    void citeTitles_data();
    void citeTitles();
    void numericLinks_data();
    void numericLinks();
    void tocEntries();
    void firstReaderThatFindsAnythingWins();
    void pageReadTwiceAddsItsRowsOnce();
};

void TestArticleList::entriesAreKeyedByTheirLink()
{
    ArticleList list;
    // The arguments are title, key, tag, file type, save folder and entry type. The five columns
    // show title, file type, analysis status, save folder and type, so the key and tag can only be
    // read through KeyRole and TagRole.
    QVERIFY(list.加入LV1(u"Bone"_s, u"http://x/content/1/2/3"_s, kPage, u"pdf"_s, u"/tmp/a/"_s,
                         u"USA"_s));
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.columnCount(), 5);
    const QStringList captions = {u"标题"_s, u"文件类型"_s, u"分析状态"_s, u"保存路径"_s,
                                  u"TYPE"_s};
    for (int column = 0; column < 5; ++column) {
        QCOMPARE(list.headerData(column, Qt::Horizontal).toString(), captions.at(column));
    }
    // Analysis status starts empty, so column 2 reads as a null string until setAnalysisStatus is
    // called.
    const QStringList cells = {u"Bone"_s, u"pdf"_s, QString(), u"/tmp/a/"_s, u"USA"_s};
    for (int column = 0; column < 5; ++column) {
        QCOMPARE(list.index(0, column).data().toString(), cells.at(column));
    }
    QCOMPARE(list.index(0, 0).data(ArticleList::KeyRole).toString(), u"http://x/content/1/2/3"_s);
    QCOMPARE(list.index(0, 0).data(ArticleList::TagRole).toString(), kPage);
    QVERIFY(!(list.flags(list.index(0, 0)) & Qt::ItemIsEditable));

    // A second row with the key leaves the first as it was.
    QVERIFY(list.setAnalysisStatus(0, u"成功"_s));
    // The refused row differs in title, tag, folder and type, yet the first row keeps all of its
    // own values and the status set just before.
    QVERIFY(!list.加入LV1(u"Other"_s, u"http://x/content/1/2/3"_s, u"http://y/"_s, u"pdf"_s,
                          u"/tmp/b/"_s, u"ENG"_s));
    QCOMPARE(list.count(), 1);
    const ArticleEntry& entry = list.entry(0);
    QCOMPARE(entry.title, u"Bone"_s);
    QCOMPARE(entry.analysisStatus, u"成功"_s);
    QCOMPARE(entry.saveFolder, u"/tmp/a/"_s);
    QCOMPARE(entry.tag, kPage);
    QCOMPARE(entry.entryType, u"USA"_s);

    // A row with an empty title or an empty key is refused.
    QVERIFY(!list.加入LV1(QString(), u"http://x/2"_s, kPage, u"pdf"_s, QString(), u"USA"_s));
    QVERIFY(!list.加入LV1(u"t"_s, QString(), kPage, u"pdf"_s, QString(), u"USA"_s));
    // Keys compare exactly: addresses differ in letter case.
    QVERIFY(
        list.加入LV1(u"Bone"_s, u"HTTP://X/CONTENT/1/2/3"_s, kPage, u"pdf"_s, QString(), u"USA"_s));
    QCOMPARE(list.count(), 2);
}

void TestArticleList::batchInsertsOnce()
{
    ArticleList list;
    list.加入LV1(u"a"_s, u"k0"_s, kPage, u"pdf"_s, QString(), u"USA"_s);
    // The spy is created after the first add, so it counts only the insertion made by the batch.
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    {
        // While the Batch lives, 加入LV1 still checks new keys against rows added earlier in the
        // same batch, but rowCount stays at its value from before the batch.
        ArticleList::Batch batch(list);
        QVERIFY(list.加入LV1(u"b"_s, u"k1"_s, kPage, u"pdf"_s, QString(), u"USA"_s));
        QVERIFY(!list.加入LV1(u"b again"_s, u"k1"_s, kPage, u"pdf"_s, QString(), u"USA"_s));
        QVERIFY(!list.加入LV1(u"a again"_s, u"k0"_s, kPage, u"pdf"_s, QString(), u"USA"_s));
        QVERIFY(list.加入LV1(u"c"_s, u"k2"_s, kPage, u"pdf"_s, QString(), u"USA"_s));
        QCOMPARE(list.rowCount(), 1); // views see the rows when the batch ends
        QVERIFY(inserted.isEmpty());
    }
    // The single signal covers rows 1 to 2: the accepted k1 and k2, appended after k0. The two
    // refused duplicates take no row.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 1);
    QCOMPARE(inserted.first().at(2).toInt(), 2);
    QCOMPARE(keys(list), (QStringList{u"k0"_s, u"k1"_s, u"k2"_s}));
    // The key index includes rows added in the batch once it has ended.
    QCOMPARE(list.rowOfKey(u"k2"_s), 2);

    // Analysis states set within a batch are one change over the rows they touched, at the
    // flush; a flush shows what the batch holds so far.
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    {
        ArticleList::Batch batch(list);
        // The statuses are set in row order 2 then 1; the flushed signal runs from the lowest to
        // the highest row touched, 1 to 2.
        list.setAnalysisStatus(2, u"成功"_s);
        list.setAnalysisStatus(1, u"分析失败"_s);
        QVERIFY(list.加入LV1(u"d"_s, u"k3"_s, kPage, u"pdf"_s, QString(), u"USA"_s));
        QVERIFY(changed.isEmpty());
        // data() returns the new status at once, even though no dataChanged has been sent yet.
        QCOMPARE(list.index(2, ArticleList::AnalysisStatusColumn).data().toString(), u"成功"_s);
        batch.flush();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 2);
        // The flush also publishes the pending row k3, which takes the count to 4.
        QCOMPARE(list.rowCount(), 4);
        // This change comes after the flush, so it stays pending until the Batch is destroyed,
        // where it becomes a second dataChanged starting at row 3.
        list.setAnalysisStatus(3, u"成功"_s);
    }
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.last().at(0).toModelIndex().row(), 3);
}

void TestArticleList::removeIfKeepsTheKeyIndex()
{
    ArticleList list;
    for (const QString& key : {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}) {
        list.加入LV1(key.toUpper(), key, kPage, u"pdf"_s, QString(), u"USA"_s);
    }
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    const QStringList gone = {u"b"_s, u"c"_s, u"e"_s};
    QCOMPARE(list.removeIf([&](const ArticleEntry& e) { return gone.contains(e.key); }), 3);
    // Rows b and c (1 and 2) are adjacent and e (4) stands alone. That gives two runs and two
    // rowsRemoved signals, while the return value counts all 3 rows.
    QCOMPARE(removed.size(), 2); // one signal per run of adjacent rows
    QCOMPARE(keys(list), (QStringList{u"a"_s, u"d"_s}));
    // The key index follows the shift: d moves from row 3 to row 1, and removed keys map to -1.
    QCOMPARE(list.rowOfKey(u"d"_s), 1);
    QCOMPARE(list.rowOfKey(u"c"_s), -1);
    // A removed key can be added again; it is appended as row 2.
    QVERIFY(list.加入LV1(u"C"_s, u"c"_s, kPage, u"pdf"_s, QString(), u"USA"_s));
    QCOMPARE(list.rowOfKey(u"c"_s), 2);
    // removeRows, the generic model call, also updates the index: dropping row 0 moves c from row
    // 2 to row 1.
    QVERIFY(list.removeRows(0, 1));
    QCOMPARE(list.rowOfKey(u"c"_s), 1);
    list.clear();
    QCOMPARE(list.count(), 0);
    QVERIFY(!list.contains(u"d"_s));
}

void TestArticleList::citeTitles_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("href");
    QTest::addColumn<bool>("added");
    const QString href = u"http://127.0.0.1:8765/content/95/1/1"_s;
    QTest::newRow("the class") << kTitleClass << u"Bone"_s << href << true;
    QTest::newRow("other case, blanks around")
        << u"  Highwire-Cite-Linked-Title "_s << u"Bone"_s << href << true;
    QTest::newRow("a further class") << kTitleClass + u" extra"_s << u"Bone"_s << href << false;
    QTest::newRow("no class") << QString() << u"Bone"_s << href << false;
    // Text that is empty or only whitespace refuses a link, and so does a missing address.
    QTest::newRow("empty text") << kTitleClass << QString() << href << false;
    QTest::newRow("blank text") << kTitleClass << u" \n "_s << href << false;
    QTest::newRow("no address") << kTitleClass << u"Bone"_s << QString() << false;
}

void TestArticleList::citeTitles()
{
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QString, href);
    QFETCH(bool, added);
    MemoryDocument document(kPage);
    // This link always qualifies, so the count is 1 or 2 depending only on the row's own link. Its
    // padded text checks that titles are trimmed.
    document.add(MemoryElement::link(u"  Before  "_s, href + u"0"_s, kTitleClass));
    document.add(MemoryElement::link(text, href, className));
    ArticleList list;
    // The reader fills in file type pdf and entry type USA itself, and takes the save folder from
    // its third argument.
    QCOMPARE(ParseCiteTitles(&document, list, u"/tmp/f/"_s), added ? 2 : 1);
    QCOMPARE(list.count(), added ? 2 : 1);
    const ArticleEntry& first = list.entry(0);
    QCOMPARE(first.title, u"Before"_s); // trimmed
    QCOMPARE(first.fileType, u"pdf"_s);
    QCOMPARE(first.entryType, u"USA"_s);
    QCOMPARE(first.saveFolder, u"/tmp/f/"_s);
    QCOMPARE(first.tag, kPage);
    // A null document reads as zero.
    QCOMPARE(ParseCiteTitles(nullptr, list, QString()), 0);
}

void TestArticleList::numericLinks_data()
{
    // The cases require the last three path segments to read fully as numbers, with signs, points
    // and exponents allowed but nan refused. Nothing may follow them: no file suffix, slash, query
    // or fragment. The shorter host-plus-three-numbers address is refused.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    const QString site = u"http://127.0.0.1:8765"_s;
    QTest::newRow("volume/issue/page") << site + u"/content/94/1/1"_s << true;
    QTest::newRow("eight-character scheme") << u"https://journal.example/content/94/1/1"_s << true;
    QTest::newRow("signs, points, exponents") << site + u"/a/+1.5/-2/3e2"_s << true;
    QTest::newRow(".full.pdf") << site + u"/content/94/1/1.full.pdf"_s << false;
    QTest::newRow("trailing slash") << site + u"/content/94/1/"_s << false;
    QTest::newRow("query") << site + u"/content/94/1/1?x=2"_s << false;
    QTest::newRow("fragment") << site + u"/content/94/1/1#refs"_s << false;
    QTest::newRow("a word") << site + u"/content/x/1/1"_s << false;
    QTest::newRow("only four parts") << u"http://h/94/1/1"_s << false;
    QTest::newRow("blank in a segment") << site + u"/content/94/ 1/1"_s << false;
    QTest::newRow("not a number") << site + u"/content/94/1/nan"_s << false;
}

void TestArticleList::numericLinks()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    // The predicate and the reader must agree on every case.
    QCOMPARE(IsNumericArticleLink(url), accepted);
    MemoryDocument document(kPage);
    document.add(MemoryElement::link(u"Article"_s, url));
    // This link has a qualifying address but empty text, so it is never added. The count therefore
    // depends only on the first link.
    document.add(MemoryElement::link(QString(), u"http://127.0.0.1:8765/content/94/1/2"_s));
    ArticleList list;
    QCOMPARE(ParseNumericLinks(&document, list, QString()), accepted ? 1 : 0);
    QCOMPARE(keys(list), accepted ? QStringList{url} : QStringList());
}

void TestArticleList::tocEntries()
{
    const QString cls = u"cit e2 toc-cit"_s;
    const QString pdfRel = u"full-text.pdf"_s;
    const QString base = u"http://127.0.0.1:8765/content/93/4/"_s;
    MemoryDocument document(kPage);
    auto two = tocItem(cls, u" Two "_s, u"full-text"_s, u"Full Text"_s, base + u"2.full"_s);
    // Item two has a full-text link before its PDF link; only the link whose rel matches is taken,
    // and its heading is trimmed.
    two->add(MemoryElement::link(u" PDF "_s, base + u"2.full.pdf+html"_s)->withRel(pdfRel));
    // Items one to three are accepted: the class and the link text compare without regard to case
    // and blanks. The rest are refused for a missing heading, another rel, a rel differing only in
    // case (so rel compares exactly), text other than PDF, a blank heading, and an extra class.
    document.add(tocItem(cls, u"One"_s, pdfRel, u"PDF"_s, base + u"1.full.pdf+html"_s))
        .add(two)
        .add(tocItem(u" CIT E2 TOC-CIT "_s, u"Three"_s, pdfRel, u"pdf"_s, base + u"3"_s))
        .add(tocItem(cls, QString(), pdfRel, u"PDF"_s, base + u"4"_s)) // no heading
        .add(tocItem(cls, u"Five"_s, u"full-text"_s, u"PDF"_s, base + u"5"_s)) // wrong rel
        .add(tocItem(cls, u"Six"_s, u"Full-Text.pdf"_s, u"PDF"_s, base + u"6"_s)) // rel case
        .add(tocItem(cls, u"Seven"_s, pdfRel, u"Download"_s, base + u"7"_s))
        .add(tocItem(cls, u" "_s, pdfRel, u"PDF"_s, base + u"8"_s))
        .add(tocItem(cls + u" extra"_s, u"Nine"_s, pdfRel, u"PDF"_s, base + u"9"_s));
    ArticleList list;
    QCOMPARE(ParseTocEntries(&document, list, QString()), 3);
    QCOMPARE(
        keys(list),
        (QStringList{base + u"1.full.pdf+html"_s, base + u"2.full.pdf+html"_s, base + u"3"_s}));
    QCOMPARE(list.entry(1).title, u"Two"_s);
    // TOC entries are typed ENG, where the other readers use USA.
    QCOMPARE(list.entry(1).entryType, u"ENG"_s);
}

// ParsePage tries the cite-title reader, then the numeric-link reader, then the TOC reader, and
// stops at the first that returns a nonzero count.
void TestArticleList::firstReaderThatFindsAnythingWins()
{
    const QString site = u"http://127.0.0.1:8765"_s;
    const auto numeric = MemoryElement::link(u"Numeric"_s, site + u"/content/94/1/1"_s);
    const auto cite = MemoryElement::link(u"Cite"_s, site + u"/content/95/1/1"_s, kTitleClass);
    const auto toc = tocItem(u"cit e2 toc-cit"_s, u"Toc"_s, u"full-text.pdf"_s, u"PDF"_s,
                             site + u"/content/93/4/1.full.pdf+html"_s);
    {
        MemoryDocument document(kPage);
        document.add(numeric).add(cite).add(toc);
        ArticleList list;
        // The numeric link would qualify on its own, but it is not added once cite titles were
        // found.
        QCOMPARE(ParsePage(&document, list, QString()), 1);
        QCOMPARE(keys(list), QStringList{cite->href()});
    }
    {
        MemoryDocument document(kPage);
        document.add(toc).add(numeric);
        ArticleList list;
        // The TOC item's PDF address is not numeric, and the TOC reader is never reached here.
        QCOMPARE(ParsePage(&document, list, QString()), 1);
        QCOMPARE(keys(list), QStringList{numeric->href()});
    }
    {
        MemoryDocument document(kPage);
        document.add(toc);
        ArticleList list;
        // The TOC reader runs only when both earlier readers find nothing.
        QCOMPARE(ParsePage(&document, list, QString()), 1);
        QCOMPARE(list.entry(0).entryType, u"ENG"_s);
    }
    ArticleList list;
    QCOMPARE(ParsePage(nullptr, list, QString()), 0);
}

void TestArticleList::pageReadTwiceAddsItsRowsOnce()
{
    MemoryDocument document(kPage);
    for (int i = 1; i <= 3; ++i) {
        document.add(MemoryElement::link(u"T%1"_s.arg(i), u"http://h/c/%1"_s.arg(i), kTitleClass));
    }
    ArticleList list;
    QCOMPARE(ParsePage(&document, list, u"/tmp/one/"_s), 3);
    list.setAnalysisStatus(0, u"分析失败"_s);
    // The second read still returns 3, which is the count of qualifying links, although every key
    // is refused and no row is added.
    QCOMPARE(ParsePage(&document, list, u"/tmp/two/"_s), 3);
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.entry(0).analysisStatus, u"分析失败"_s);
    // The first read's folder and the status set in between survive the second read.
    QCOMPARE(list.entry(0).saveFolder, u"/tmp/one/"_s);
}

ZORV_CORE_TEST_MAIN(TestArticleList)
#include "tst_articlelist.moc"
