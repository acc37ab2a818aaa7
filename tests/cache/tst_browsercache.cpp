/*
 * Drives a real web engine page against a local sample site, so the engine fills its own disk
 * cache. It then checks how BrowserDiskCache reads those entries and extracts their bodies to
 * files, and how the fIEcache viewer lists, copies, deletes and clears them. initTestCase loads
 * every page once and waits until all expected entries exist with files; the slots then share that
 * site, profile, page and store. Slots run in declaration order and later ones change the shared
 * cache: deletingAnEntryRemovesIt removes and refetches the article, and
 * clearingLeavesTheBrowserCaching, declared last, empties everything. The damage and link tests
 * work on copies of the entry files in folders of their own.
 */
#include "ContentCodings.h"
#include "FindChild.h"
#include "SamplePdf.h"
#include "SampleSite.h"
#include "TestContext.h"
#include "TestMain.h"
#include "cache/BrowserDiskCache.h"
#include "cache/DiskCacheFormat.h"
#include "cache/ReportListModel.h"
#include "cache/fIEcache.h"
#include "files/Form_Copy_Move.h"
#include "net/HttpHelpers.h"
#include "platform/BrowserProfile.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <memory>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

using sample::brotli;
using sample::gzipped;

// An unreadable file gives an empty array, so a comparison with the expected body fails rather
// than the test stopping.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A PDF served in byte ranges, with the validators the browser needs to keep the ranges.
sample::Response rangedPdf(const sample::Request& request, const QByteArray& pdf)
{
    // Example: for a 200000-byte body, "bytes=100000-" has no end, so last becomes 199999, and the
    // reply carries 100000 bytes, status 206 and "bytes 100000-199999/200000".
    const QByteArray range = request.header("Range");
    sample::Response response = sample::Response::bytes(pdf, "application/pdf");
    if (range.startsWith("bytes=")) {
        const QList<QByteArray> bounds = range.mid(6).split('-');
        const qint64 first = bounds.value(0).toLongLong();
        qint64 last = bounds.value(1).isEmpty() ? pdf.size() - 1 : bounds.value(1).toLongLong();
        // An end beyond the body is clamped to its last byte.
        last = qMin<qint64>(last, pdf.size() - 1);
        response.body = pdf.mid(first, last - first + 1);
        response.status = 206;
        response.reason = "Partial Content";
        response.withHeader("Content-Range",
                            "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last)
                                + '/' + QByteArray::number(pdf.size()));
    }
    return response.withHeader("Accept-Ranges", "bytes")
        .withHeader("ETag", "\"v1\"")
        .withHeader("Last-Modified", "Wed, 01 Jan 2020 00:00:00 GMT")
        .withHeader("Cache-Control", "max-age=3600");
}

// The image tag makes the engine fetch and cache logo.gif, although no test loads it directly.
const QByteArray kArticle = "<html><head><title>article</title></head><body><h1>Article</h1>"
                            "<img src=\"logo.gif\"></body></html>";
const QByteArray kList = "<html><body><a href=\"paper.pdf\">paper</a></body></html>";
// The long run of one byte compresses well, so the gzip and brotli bodies sent differ in size from
// the decoded page the listing must show.
const QByteArray kPacked =
    "<html><head><title>packed</title></head><body>" + QByteArray(4000, 'z') + "</body></html>";
const QByteArray kGif =
    QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
// Fetches ranged.pdf in two ranges that start at byte 0 and run to its end, then only the first
// 1000 bytes of partial.pdf. The title becomes "done" only after all three finish, and carries the
// error otherwise.
const QByteArray kRangesPage = R"(<html><body><script>
async function go() {
  await (await fetch('ranged.pdf', {headers: {Range: 'bytes=0-99999'}})).arrayBuffer();
  await (await fetch('ranged.pdf', {headers: {Range: 'bytes=100000-'}})).arrayBuffer();
  await (await fetch('partial.pdf', {headers: {Range: 'bytes=0-999'}})).arrayBuffer();
  document.title = 'done';
}
go().catch(e => { document.title = 'failed ' + e; });
</script></body></html>)";

} // namespace

class TestBrowserCache : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void ownCacheListingShowsThePages();
    void copyingThePdfOutGivesTheSentFile();
    void rangedBodiesOnlyWhenWhole();
    void damagedFilesAreSkipped();
    void filesFollowTheCache();
    void linkedEntryFolderIsForeign();
    void deletingAnEntryRemovesIt();
    void clearingLeavesTheBrowserCaching();

private:
    bool load(const QString& path);
    QString url(const QString& path) const { return m_site->urlText(u"/cachetest/"_s + path); }
    int rowOf(fIEcache& viewer, const QString& url) const;
    bool cachedWithFile(const QStringList& paths);

    std::unique_ptr<TestContext> m_ctx;
    std::unique_ptr<sample::SampleSite> m_site;
    std::unique_ptr<BrowserProfile> m_profile;
    std::unique_ptr<QWebEnginePage> m_page;
    std::unique_ptr<BrowserDiskCache> m_store;
    QByteArray m_pdf;
    QByteArray m_rangedPdf;
};

void TestBrowserCache::initTestCase()
{
    m_ctx = std::make_unique<TestContext>();
    m_site = std::make_unique<sample::SampleSite>();
    QVERIFY(m_site->listen());
    m_pdf = sample::samplePdf(u"Cached paper"_s, 300000);
    m_rangedPdf = sample::samplePdf(u"Ranged paper"_s, 200000);
    // Wraps a fixed body in an HTML reply that may be cached for an hour.
    const auto page = [](const QByteArray& body) {
        return [body](const sample::Request&) {
            return sample::Response::html(body).withHeader("Cache-Control", "max-age=3600");
        };
    };
    m_site->route(u"/cachetest/article.html"_s, page(kArticle));
    m_site->route(u"/cachetest/list.php"_s, page(kList));
    m_site->route(u"/cachetest/ranges.html"_s, page(kRangesPage));
    m_site->route(u"/cachetest/logo.gif"_s, [](const sample::Request&) {
        return sample::Response::bytes(kGif, "image/gif");
    });
    m_site->route(u"/cachetest/paper.pdf"_s, [this](const sample::Request&) {
        return sample::Response::bytes(m_pdf, "application/pdf");
    });
    m_site->route(u"/cachetest/packed.html"_s, [](const sample::Request&) {
        return sample::Response::bytes(gzipped(kPacked), "text/html")
            .withHeader("Content-Encoding", "gzip");
    });
    m_site->route(u"/cachetest/brotli.html"_s, [](const sample::Request&) {
        return sample::Response::bytes(brotli(kPacked), "text/html")
            .withHeader("Content-Encoding", "br");
    });
    // ranged.pdf and partial.pdf serve the same bytes; only the ranges the page asks for differ.
    m_site->route(u"/cachetest/ranged.pdf"_s, [this](const sample::Request& request) {
        return rangedPdf(request, m_rangedPdf);
    });
    m_site->route(u"/cachetest/partial.pdf"_s, [this](const sample::Request& request) {
        return rangedPdf(request, m_rangedPdf);
    });

    // In a home folder of its own, as the program keeps it: the all-users listing finds it.
    m_profile = std::make_unique<BrowserProfile>(m_ctx->path(u"home/alice/browser"_s));
    // Plugins let the engine show paper.pdf in the page instead of handing it off as a download.
    m_profile->profile()->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    m_page = std::make_unique<QWebEnginePage>(m_profile->profile());
    // ranges.html is loaded last, so the title awaited below is the one its script sets.
    for (const QString& path : {u"article.html"_s, u"list.php?id=5"_s, u"paper.pdf"_s,
                                u"packed.html"_s, u"brotli.html"_s, u"ranges.html"_s}) {
        QVERIFY2(load(path), qPrintable(path));
    }
    // loadFinished does not wait for the script's fetches, so the title is polled until they are
    // done.
    QTRY_COMPARE_WITH_TIMEOUT(m_page->title(), u"done"_s, 20000);
    // The store reads the profile's cache folder and extracts bodies into cached-files.
    m_store = std::make_unique<BrowserDiskCache>(m_profile->cacheFolder(),
                                                 m_ctx->path(u"cached-files"_s));
    // The engine writes its entries a moment after the loads end.
    QTRY_VERIFY_WITH_TIMEOUT(
        cachedWithFile({u"article.html"_s, u"logo.gif"_s, u"list.php?id=5"_s, u"paper.pdf"_s,
                        u"packed.html"_s, u"brotli.html"_s, u"ranged.pdf"_s}),
        20000);
}

void TestBrowserCache::cleanupTestCase()
{
    // The page goes before the profile it was created on, and both go before the site they load
    // from.
    m_page.reset();
    m_profile.reset();
    m_site.reset();
    m_ctx.reset();
}

bool TestBrowserCache::load(const QString& path)
{
    // The spy exists before load is called, so a quick loadFinished is not missed. The result says
    // only that the signal came within 20 s, not that the load succeeded.
    QSignalSpy finished(m_page.get(), &QWebEnginePage::loadFinished);
    m_page->load(QUrl(url(path)));
    return finished.wait(20000);
}

bool TestBrowserCache::cachedWithFile(const QStringList& paths)
{
    // Paths are struck off as matching entries with an extracted file turn up; any left over make
    // the result false.
    QStringList missing = paths;
    m_store->enumerate([&](const CacheEntry& entry) {
        for (const QString& path : paths) {
            if (entry.sourceUrl == url(path) && !entry.localFile.isEmpty()) {
                missing.removeAll(path);
            }
        }
    });
    return missing.isEmpty();
}

int TestBrowserCache::rowOf(fIEcache& viewer, const QString& url) const
{
    // A linear search on the first column's text; -1 means the URL is not listed.
    for (int row = 0; row < viewer.fileRowCount(); ++row) {
        if (viewer.fileRow(row).text == url) {
            return row;
        }
    }
    return -1;
}

void TestBrowserCache::ownCacheListingShowsThePages()
{
    fIEcache viewer(m_ctx->ui, *m_store, {});
    // Command1 fills the list, and the label then states the row count.
    child<QPushButton>(&viewer, u"Command1"_s)->click();
    QCOMPARE(child<QLabel>(&viewer, u"Label1"_s)->text(),
             u"共有%1 个文件"_s.arg(viewer.fileRowCount()));
    // Each tuple pairs a path with the type expected from its URL and the body the server sent
    // before any content coding.
    const QList<std::tuple<QString, QString, QByteArray>> expected{
        {u"article.html"_s, u"html"_s, kArticle}, {u"logo.gif"_s, u"gif"_s, kGif},
        {u"list.php?id=5"_s, u"php"_s, kList},    {u"paper.pdf"_s, u"pdf"_s, m_pdf},
        {u"packed.html"_s, u"html"_s, kPacked},   {u"brotli.html"_s, u"html"_s, kPacked},
        {u"ranged.pdf"_s, u"pdf"_s, m_rangedPdf}};
    for (const auto& [path, type, body] : expected) {
        const int row = rowOf(viewer, url(path));
        QVERIFY2(row >= 0, qPrintable(path));
        const CacheFileRow file = viewer.fileRow(row);
        QCOMPARE(file.type, type);
        // The size column holds the decoded length, so packed.html and brotli.html show the size
        // of the plain page, not of the compressed bytes.
        QCOMPARE(file.size, QString::number(body.size()));
        QVERIFY(file.path.startsWith(m_ctx->path(u"cached-files/"_s)));
        QCOMPARE(readAll(file.path), body); // the body as sent, content coding undone
    }
    // Named after the URL, with an extension from the content type where the URL has none.
    QCOMPARE(QFileInfo(viewer.fileRow(rowOf(viewer, url(u"paper.pdf"_s))).path).fileName(),
             u"paper.pdf"_s);
    // The query part is left out of the file name.
    QCOMPARE(QFileInfo(viewer.fileRow(rowOf(viewer, url(u"list.php?id=5"_s))).path).fileName(),
             u"list.php"_s);
    QCOMPARE(viewer.fileListTag(), u"我的缓存"_s);
}

void TestBrowserCache::copyingThePdfOutGivesTheSentFile()
{
    fIEcache viewer(m_ctx->ui, *m_store, {});
    viewer.Command1_Click();
    const int row = rowOf(viewer, url(u"paper.pdf"_s));
    QVERIFY(row >= 0);
    child<QTreeView>(&viewer, u"ListView1"_s)
        ->selectionModel()
        ->select(viewer.fileList()->index(row, 0),
                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString dest = m_ctx->path(u"papers/"_s);
    QString caption;
    // Clicking Command6 opens the copy dialog modally and blocks. This callback, queued before the
    // click, runs inside the dialog's event loop and re-queues itself every 10 ms until the dialog
    // is the active modal widget.
    const std::function<void()> drive = [&] {
        auto* dialog = qobject_cast<Form_Copy_Move*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, &viewer, drive);
            return;
        }
        caption = dialog->windowTitle();
        child<QComboBox>(dialog, u"Combo1"_s)->setEditText(dest);
        child<QPushButton>(dialog, u"Command1"_s)->click();
        child<QPushButton>(dialog, u"Command2"_s)->click();
    };
    QTimer::singleShot(0, &viewer, drive);
    child<QPushButton>(&viewer, u"Command6"_s)->click();
    QCOMPARE(caption, u"复制文件：1 个文件..."_s);
    QCOMPARE(readAll(dest + u"paper.pdf"_s), m_pdf);
    QCOMPARE(SniffFileType(dest + u"paper.pdf"_s), u"PDF"_s);
    // Confirms the sample itself ends as a whole PDF, so the byte comparison above covers a
    // complete file.
    QVERIFY(m_pdf.trimmed().endsWith("%%EOF"));
}

void TestBrowserCache::rangedBodiesOnlyWhenWhole()
{
    // Two ranges that cover the whole file make the file; one range of another is no file.
    const std::optional<CacheEntry> whole = m_store->lookup(url(u"ranged.pdf"_s));
    QVERIFY(whole);
    QCOMPARE(readAll(whole->localFile), m_rangedPdf);
    // partial.pdf's entry may be written later, hence the polling. It exists but has no extracted
    // file, because only its first 1000 bytes were fetched.
    QTRY_VERIFY_WITH_TIMEOUT(m_store->lookup(url(u"partial.pdf"_s)).has_value(), 10000);
    QVERIFY(m_store->lookup(url(u"partial.pdf"_s))->localFile.isEmpty());
}

void TestBrowserCache::damagedFilesAreSkipped()
{
    // A copy of the browser's cache, damaged in every way a crash or a disk could.
    const QString source = m_store->entryFolder();
    // The copy mirrors the Cache/Cache_Data layout below the folder the second store is pointed
    // at.
    const QString copy = m_ctx->path(u"damaged/Cache/Cache_Data"_s);
    QDir().mkpath(copy);
    QString pdfEntry;
    QString gifEntry;
    // Only the PDF's and the image's entry files are copied, each recognised by its URL in the raw
    // bytes; every other entry is skipped.
    for (const QFileInfo& file : QDir(source).entryInfoList({u"*_0"_s}, QDir::Files)) {
        const QByteArray data = readAll(file.filePath());
        if (data.contains(url(u"paper.pdf"_s).toUtf8())) {
            pdfEntry = file.fileName();
        } else if (data.contains(url(u"logo.gif"_s).toUtf8())) {
            gifEntry = file.fileName();
        } else {
            continue;
        }
        QVERIFY(QFile::copy(file.filePath(), copy + u'/' + file.fileName()));
    }
    QVERIFY(!pdfEntry.isEmpty() && !gifEntry.isEmpty());

    // Every cut of a complete entry fails to read, never reads wrong.
    const QByteArray gif = readAll(copy + u'/' + gifEntry);
    // Every length from 0 up to one byte short of the whole entry is fed straight to the format
    // reader.
    for (qsizetype length = 0; length < gif.size(); ++length) {
        QBuffer cut;
        cut.setData(gif.left(length));
        cut.open(QIODevice::ReadOnly);
        QVERIFY2(!DiskCacheFormat::readEntry(cut), qPrintable(QString::number(length)));
    }
    // One byte of the PDF's body changed: the entry is listed, its body is not trusted.
    QByteArray pdf = readAll(copy + u'/' + pdfEntry);
    // Flips one bit of the byte 200 bytes after the PDF header, which changes the body but not its
    // length.
    pdf[pdf.indexOf("%PDF") + 200] ^= 0x20;
    QFile damaged(copy + u'/' + pdfEntry);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(pdf);
    damaged.close();
    // Cut short, empty, foreign and absurd files beside them.
    QFile half(copy + u"/00000000000000a1_0"_s);
    QVERIFY(half.open(QIODevice::WriteOnly));
    half.write(gif.left(gif.size() / 2));
    half.close();
    // The temporary QFile creates an empty file when opened and closes it at the end of the
    // statement.
    QFile(copy + u"/00000000000000a2_0"_s).open(QIODevice::WriteOnly);
    QFile garbage(copy + u"/00000000000000a3_0"_s);
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\xff'));
    garbage.close();
    QByteArray absurd = gif;
    absurd[12] = '\xff'; // a key longer than the file
    absurd[13] = '\xff';
    QFile longKey(copy + u"/00000000000000a4_0"_s);
    QVERIFY(longKey.open(QIODevice::WriteOnly));
    longKey.write(absurd);
    longKey.close();

    BrowserDiskCache store(m_ctx->path(u"damaged"_s), m_ctx->path(u"damaged-files"_s));
    QList<CacheEntry> entries;
    // Enumeration still reports success with the broken files present, and yields only the two
    // copied entries.
    QVERIFY(store.enumerate([&](const CacheEntry& entry) { entries << entry; }));
    QCOMPARE(entries.size(), 2);
    for (const CacheEntry& entry : std::as_const(entries)) {
        if (entry.sourceUrl == url(u"paper.pdf"_s)) {
            QVERIFY(entry.localFile.isEmpty());
        } else {
            QCOMPARE(entry.sourceUrl, url(u"logo.gif"_s));
            QCOMPARE(readAll(entry.localFile), kGif);
        }
    }
}

void TestBrowserCache::filesFollowTheCache()
{
    // A new cache folder of the program over a copy of the entries.
    const QString copy = m_ctx->path(u"follow/Cache/Cache_Data"_s);
    QDir().mkpath(copy);
    QString gifEntry;
    // All entry files are copied, and the image's is remembered by its URL in the raw bytes.
    for (const QFileInfo& file : QDir(m_store->entryFolder()).entryInfoList({u"*_0"_s})) {
        QVERIFY(QFile::copy(file.filePath(), copy + u'/' + file.fileName()));
        if (readAll(file.filePath()).contains(url(u"logo.gif"_s).toUtf8())) {
            gifEntry = file.fileName();
        }
    }
    BrowserDiskCache store(m_ctx->path(u"follow"_s), m_ctx->path(u"follow-files"_s));
    const std::optional<CacheEntry> gif = store.lookup(url(u"logo.gif"_s));
    QVERIFY(gif && !gif->localFile.isEmpty());
    const QDateTime written = QFileInfo(gif->localFile).lastModified();
    // An unchanged entry keeps its file; an entry the browser dropped loses it.
    store.enumerate([](const CacheEntry&) {});
    QCOMPARE(QFileInfo(gif->localFile).lastModified(), written);
    // Once the entry file is deleted, the lookup fails and removes the extracted file together
    // with the folder that held it.
    QVERIFY(QFile::remove(copy + u'/' + gifEntry));
    QVERIFY(!store.lookup(url(u"logo.gif"_s)));
    QVERIFY(!QFileInfo::exists(gif->localFile));
    QVERIFY(!QFileInfo::exists(QFileInfo(gif->localFile).path()));
}

// An entry folder of the program's files folder that is a symbolic link leads somewhere
// else: the listing gives that entry no file, and neither listing nor deleting touches what
// lies where the link leads.
void TestBrowserCache::linkedEntryFolderIsForeign()
{
    const QString copy = m_ctx->path(u"linked/Cache/Cache_Data"_s);
    QDir().mkpath(copy);
    QString gifId;
    for (const QFileInfo& file : QDir(m_store->entryFolder()).entryInfoList({u"*_0"_s})) {
        QVERIFY(QFile::copy(file.filePath(), copy + u'/' + file.fileName()));
        if (readAll(file.filePath()).contains(url(u"logo.gif"_s).toUtf8())) {
            // chopped(2) drops the _0 ending, leaving the entry id that names the entry's folder
            // in the files folder.
            gifId = file.fileName().chopped(2);
        }
    }
    QVERIFY(!gifId.isEmpty());
    const QString users = m_ctx->path(u"users-own"_s);
    QDir().mkpath(users);
    for (const QString& name : {u"thesis.doc"_s, u"logo.gif"_s}) {
        QFile file(users + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's " + name.toUtf8());
    }
    const QString files = m_ctx->path(u"linked-files"_s);
    QDir().mkpath(files);
    // The entry's folder in the files folder becomes a link to the user's own folder, which also
    // holds a logo.gif.
    QVERIFY(QFile::link(users, files + u'/' + gifId));

    BrowserDiskCache store(m_ctx->path(u"linked"_s), files);
    fIEcache viewer(m_ctx->ui, store, {});
    viewer.Command1_Click();
    const int row = rowOf(viewer, url(u"logo.gif"_s));
    QVERIFY(row >= 0);
    // The linked entry keeps its row but gets no file path, while other rows are listed as usual.
    QVERIFY(viewer.fileRow(row).path.isEmpty());
    QVERIFY(rowOf(viewer, url(u"article.html"_s)) >= 0);
    // Removing the entry succeeds and leaves both the user's files and the link itself in place.
    QVERIFY(store.remove(url(u"logo.gif"_s)));

    QCOMPARE(QDir(users).entryList(QDir::Files), (QStringList{u"logo.gif"_s, u"thesis.doc"_s}));
    QCOMPARE(readAll(users + u"/logo.gif"_s), QByteArray("the user's logo.gif"));
    QVERIFY(QFileInfo(files + u'/' + gifId).isSymLink());
}

void TestBrowserCache::deletingAnEntryRemovesIt()
{
    fIEcache viewer(m_ctx->ui, *m_store, {});
    viewer.Command1_Click();
    const int row = rowOf(viewer, url(u"article.html"_s));
    QVERIFY(row >= 0);
    const QString file = viewer.fileRow(row).path;
    const int rows = viewer.fileRowCount();
    child<QTreeView>(&viewer, u"ListView1"_s)
        ->selectionModel()
        ->select(viewer.fileList()->index(row, 0),
                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Command2 deletes the selected row: the row, its extracted file and the engine's entry file
    // all go.
    child<QPushButton>(&viewer, u"Command2"_s)->click();
    QCOMPARE(viewer.fileRowCount(), rows - 1);
    QCOMPARE(rowOf(viewer, url(u"article.html"_s)), -1);
    QVERIFY(!QFileInfo::exists(file));
    for (const QFileInfo& entry : QDir(m_store->entryFolder()).entryInfoList(QDir::Files)) {
        QVERIFY(!readAll(entry.filePath()).contains(url(u"article.html"_s).toUtf8()));
    }

    // The running browser does not bring the entry back, and asks the server again for it.
    QVERIFY(load(u"list.php?id=5"_s));
    QVERIFY(!m_store->lookup(url(u"article.html"_s)));
    const qsizetype asked = m_site->requestsFor(u"/cachetest/article.html"_s).size();
    QVERIFY(load(u"article.html"_s));
    QCOMPARE(m_site->requestsFor(u"/cachetest/article.html"_s).size(), asked + 1);
    QTRY_VERIFY_WITH_TIMEOUT(cachedWithFile({u"article.html"_s}), 20000);
}

void TestBrowserCache::clearingLeavesTheBrowserCaching()
{
    // Emptying the whole cache deletes the running browser's own files and folders too.
    const CacheLocations locations{m_ctx->path(u"home/alice"_s), m_profile->cacheFolder()};
    // The clear works with the form registered under fIEcache and with the profile set on the
    // context, so both are put in place first.
    m_ctx->ui.browserProfile = m_profile.get();
    m_ctx->forms.registerForm(u"fIEcache"_s,
                              [&] { return new fIEcache(m_ctx->ui, *m_store, locations); });
    const QString index = m_store->entryFolder() + u"/index"_s; // the browser writes it at start
    QVERIFY(QFileInfo::exists(index));
    // After clearing, the engine's index file is gone along with the entries.
    ClearBrowserCache(m_ctx->ui, false);
    QVERIFY(!m_store->lookup(url(u"paper.pdf"_s)));
    QVERIFY(!QFileInfo::exists(index));

    // Pages load afterwards, are fetched afresh, and what the browser stores then is listed
    // with its file.
    const qsizetype asked = m_site->requestsFor(u"/cachetest/paper.pdf"_s).size();
    QVERIFY(load(u"article.html"_s));
    QVERIFY(load(u"paper.pdf"_s));
    QCOMPARE(m_site->requestsFor(u"/cachetest/paper.pdf"_s).size(), asked + 1);
    QTRY_VERIFY_WITH_TIMEOUT(cachedWithFile({u"article.html"_s, u"paper.pdf"_s}), 20000);
    fIEcache viewer(m_ctx->ui, *m_store, locations);
    viewer.Command1_Click();
    const int row = rowOf(viewer, url(u"paper.pdf"_s));
    QVERIFY(row >= 0);
    QCOMPARE(readAll(viewer.fileRow(row).path), m_pdf);
}

ZORV_TEST_MAIN(TestBrowserCache)
#include "tst_browsercache.moc"
