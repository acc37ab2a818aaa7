/*
 * Tests the checks made around a finished transfer. These cover TransferVerdict's judgement of
 * status, errors and lengths, the parsing of Retry-After and Content-Length, streaming decoding
 * with ContentDecoder, JudgeBody's choice to accept a body and under which type, ArticlePdfLink's
 * search of an article page for a PDF link, and PlaceBody moving a StagedFile to its final name.
 * Most slots are table-driven: the _data slot lists rows and the paired slot builds the inputs and
 * compares each output. The placement tests run in a QTemporaryDir with a file outside the target
 * name, and check that no existing file, placeholder or symbolic link under that name is written
 * through.
 */
#include "ContentCodings.h"
#include "CoreTestMain.h"
#include "TestFiles.h"
#include "files/StagedFile.h"
#include "net/BodyCheck.h"
#include "net/ContentDecoder.h"
#include "net/TransferVerdict.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

using sample::brotli;
using sample::deflated;
using sample::gzipped;

// Begins with a PDF header and ends with %%EOF. The body rows cut it to 2000 bytes to drop that
// end, and placement writes it in full.
const QByteArray kPdf = "%PDF-1.4\n" + QByteArray(3000, 'x') + "\ntrailer\n%%EOF\n";
// An HTML page with a title and a user-name form. The body rows expect it stored as html, whatever
// type the item or the response named.
const QByteArray kSignIn = "<!DOCTYPE html><html><head><title>用户登录</title></head><body>"
                           "<form><input name=\"user\"></form></body></html>";

} // namespace

class TestTransferCheck : public QObject {
    Q_OBJECT
private slots:
    void verdict_data();
    void verdict();
    void contentLength_data();
    void contentLength();
    void retryAfter_data();
    void retryAfter();
    void decoder_data();
    void decoder();
    void body_data();
    void body();
    void articlePdfLink_data();
    void articlePdfLink();
    void placement_data();
    void placement();
    void bodyOfAnotherTypeTakesAFreeName();
    void hiddenFileNeverFollowsALink();
};

void TestTransferCheck::verdict_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reasonPhrase");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<qint64>("declared");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<QString>("how"); // "", "stalled" or "cancelled"
    QTest::addColumn<QString>("reason"); // empty: complete

    using E = QNetworkReply::NetworkError;
    const E none = E::NoError;
    QTest::newRow("whole body") << 200 << QByteArray("OK") << none << qint64(10) << qint64(10)
                                << QString() << QString();
    // A declared length of -1 means none was sent, and any amount received then counts as
    // complete.
    QTest::newRow("no length") << 200 << QByteArray("OK") << none << qint64(-1) << qint64(7)
                               << QString() << QString();
    // Any 2xx status is accepted, and an empty reason phrase does not matter.
    QTest::newRow("206 is a 2xx") << 206 << QByteArray() << none << qint64(5) << qint64(5)
                                  << QString() << QString();
    // 10 bytes declared but only 4 received gives the incomplete reason.
    QTest::newRow("shorter than its length") << 200 << QByteArray("OK") << none << qint64(10)
                                             << qint64(4) << QString() << u"下载不完整"_s;
    // An error after part of the body arrived reads as incomplete, not as a connection failure.
    QTest::newRow("connection broke in the body")
        << 200 << QByteArray("OK") << E::RemoteHostClosedError << qint64(-1) << qint64(4)
        << QString() << u"下载不完整"_s;
    // For HTTP errors, the reason carries the status code and the reason phrase as sent.
    QTest::newRow("404") << 404 << QByteArray("Not Found") << E::ContentNotFoundError << qint64(9)
                         << qint64(9) << QString() << u"下载失败：404 Not Found"_s;
    // A 429 gets the rate-limit text with the default 60-second wait, even though an error is set
    // and the whole body arrived.
    QTest::newRow("429 without a reason phrase")
        << 429 << QByteArray() << E::UnknownContentError << qint64(17) << qint64(17) << QString()
        << u"服务器限流：60秒后重试"_s;
    QTest::newRow("503") << 503 << QByteArray("Service Unavailable") << E::ServiceUnavailableError
                         << qint64(-1) << qint64(35) << QString()
                         << u"下载失败：503 Service Unavailable"_s;
    // A refused connection and an unknown host share one connection-failure text.
    QTest::newRow("refused") << 0 << QByteArray() << E::ConnectionRefusedError << qint64(-1)
                             << qint64(0) << QString() << u"连接失败"_s;
    QTest::newRow("no such host") << 0 << QByteArray() << E::HostNotFoundError << qint64(-1)
                                  << qint64(0) << QString() << u"连接失败"_s;
    // Closing before any status arrived reads as no response, unlike the same error in the body
    // row above.
    QTest::newRow("closed before an answer")
        << 0 << QByteArray() << E::RemoteHostClosedError << qint64(-1) << qint64(0) << QString()
        << u"服务器无响应"_s;
    // Redirect failures keep status 302 from the last answer and are judged by their error code.
    QTest::newRow("redirect loop")
        << 302 << QByteArray("Found") << E::TooManyRedirectsError << qint64(0) << qint64(0)
        << QString() << u"下载失败：重定向次数过多"_s;
    QTest::newRow("redirect to file:")
        << 302 << QByteArray("Found") << E::ProtocolUnknownError << qint64(0) << qint64(0)
        << QString() << u"下载失败：重定向到不支持的地址"_s;
    // Stalling in the body and stalling before any answer give different reasons; the stalled flag
    // wins over the 200 status.
    QTest::newRow("stalled in the body") << 200 << QByteArray("OK") << none << qint64(100)
                                         << qint64(40) << u"stalled"_s << u"下载停滞"_s;
    QTest::newRow("stalled before an answer") << 0 << QByteArray() << none << qint64(-1)
                                              << qint64(0) << u"stalled"_s << u"服务器无响应"_s;
    // Cancelling gives its own reason and does not count as a transport failure.
    QTest::newRow("cancelled") << 200 << QByteArray("OK") << E::OperationCanceledError
                               << qint64(100) << qint64(40) << u"cancelled"_s << u"下载取消"_s;
}

void TestTransferCheck::verdict()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reasonPhrase);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(qint64, declared);
    QFETCH(qint64, received);
    QFETCH(QString, how);
    QFETCH(QString, reason);

    // Fields a row does not set keep the TransferFacts defaults.
    TransferFacts facts;
    facts.status = status;
    facts.reasonPhrase = reasonPhrase;
    facts.error = error;
    facts.declaredLength = declared;
    facts.received = received;
    facts.stalled = how == u"stalled"_s;
    facts.cancelled = how == u"cancelled"_s;
    const TransferVerdict verdict = TransferVerdict::judge(facts);
    QCOMPARE(verdict.isComplete(), reason.isEmpty());
    QCOMPARE(verdict.reason(), reason);
    // Only what is not a whole HTTP answer counts as a transport failure.
    const bool transport = !reason.isEmpty() && status < 300 && how != u"cancelled"_s;
    QCOMPARE(verdict.isTransportFailure(), transport || status == 302);
}

void TestTransferCheck::retryAfter_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<int>("seconds");
    // One base time for all rows; the test slot later reads its own time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Formats now plus the offset as an RFC 2822 date in Latin-1 bytes, the form a header value
    // has.
    const auto date = [&](int fromNow) {
        return now.addSecs(fromNow).toString(Qt::RFC2822Date).toLatin1();
    };
    // A 429 with no value waits 60 s; a 503 with no value waits 0.
    QTest::newRow("429 without a time: a minute") << 429 << QByteArray() << 60;
    // Spaces around the number are ignored.
    QTest::newRow("429 with seconds") << 429 << QByteArray(" 120 ") << 120;
    QTest::newRow("429 with an HTTP date") << 429 << date(90) << 90;
    QTest::newRow("503 with seconds") << 503 << QByteArray("30") << 30;
    QTest::newRow("503 with an HTTP date") << 503 << date(600) << 600;
    QTest::newRow("503 without a time: no wait") << 503 << QByteArray() << 0;
    // Waits are capped at 3600 s, for seconds and dates alike.
    QTest::newRow("at most an hour") << 429 << QByteArray("99999") << 3600;
    QTest::newRow("a date an hour away and more") << 503 << date(7200) << 3600;
    // A positive wait is at least 1 s, so a zero or a past date still gives 1.
    QTest::newRow("zero: at least a second") << 429 << QByteArray("0") << 1;
    QTest::newRow("a date gone by: at least a second") << 503 << date(-60) << 1;
    // An invalid value falls back to the status default: -5 on a 429 gives 60, and text on a 503
    // gives 0.
    QTest::newRow("negative: as none") << 429 << QByteArray("-5") << 60;
    QTest::newRow("garbage: as none") << 503 << QByteArray("soon") << 0;
    // Only 429 and 503 read Retry-After.
    QTest::newRow("other statuses never wait") << 404 << QByteArray("30") << 0;
}

void TestTransferCheck::retryAfter()
{
    QFETCH(int, status);
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, seconds);
    const int got = RetryAfterSeconds(status, retryAfter, QDateTime::currentDateTimeUtc());
    // An HTTP date has whole seconds: a second may pass between writing it and reading it.
    QVERIFY2(got == seconds || (got == seconds - 1 && seconds > 1),
             qPrintable(QString::number(got)));

    TransferFacts facts;
    facts.status = status;
    facts.retryAfter = retryAfter;
    // judgeAnswer must derive the same wait from the same header.
    const TransferVerdict verdict = TransferVerdict::judgeAnswer(facts);
    QCOMPARE(verdict.retryAfterSeconds(), got);
    // Only a positive wait makes the verdict RateLimited, with the text built from that wait; with
    // 0 the kind is left unchecked.
    if (got > 0) {
        QCOMPARE(verdict.kind(), TransferVerdict::Kind::RateLimited);
        QCOMPARE(verdict.reason(), FailureText::rateLimited(got));
    }
}

void TestTransferCheck::contentLength_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("length");
    // Only a plain run of digits, with optional spaces around it, parses; -1 means no usable
    // length.
    QTest::newRow("number") << QByteArray("20000") << qint64(20000);
    QTest::newRow("spaces") << QByteArray(" 12 ") << qint64(12);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    // Trailing text, a sign, a list of values or no value all give -1, so a partial number is
    // never taken.
    QTest::newRow("trailing text") << QByteArray("20000abc") << qint64(-1);
    QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
    QTest::newRow("sign") << QByteArray("+5") << qint64(-1);
    QTest::newRow("absent") << QByteArray() << qint64(-1);
    QTest::newRow("two values") << QByteArray("5, 5") << qint64(-1);
}

void TestTransferCheck::contentLength()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, length);
    QCOMPARE(ParseContentLength(value), length);
}

void TestTransferCheck::decoder_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("coded");
    QTest::addColumn<int>("piece"); // bytes fed at a time
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("decoded");

    using S = ContentDecoder::Status;
    // The status is stored as int so it fits a QTest column.
    const int ok = int(S::Ok);
    // The 20-byte phrase repeated 4000 times gives 80000 bytes. Fed as identity in 4096-byte
    // pieces, that is 19 full pieces and a last one of 2176.
    const QByteArray text = QByteArray("the document itself ").repeated(4000);
    QTest::newRow("identity") << QByteArray("identity") << text << 4096 << ok << text;
    QTest::newRow("gzip") << QByteArray("gzip") << gzipped(text) << 65536 << ok << text;
    // Feeding single bytes checks that the decoding state carries across feed calls; x-gzip is
    // accepted as gzip.
    QTest::newRow("gzip a byte at a time")
        << QByteArray("x-gzip") << gzipped(text) << 1 << ok << text;
    // Concatenated gzip members decode one after another into one output.
    QTest::newRow("two gzip members") << QByteArray("gzip") << gzipped(text) + gzipped("and more")
                                      << 100 << ok << text + "and more";
    // deflate is read both with and without the zlib wrapper, which the coding helper picks by
    // window bits 15 and -15.
    QTest::newRow("deflate, zlib-wrapped")
        << QByteArray("deflate") << deflated(text, 15) << 333 << ok << text;
    QTest::newRow("deflate, bare")
        << QByteArray("deflate") << deflated(text, -15) << 333 << ok << text;
    QTest::newRow("br") << QByteArray("br") << brotli(text) << 500 << ok << text;
    // Codings are listed in the order applied, so br is undone first, then gzip.
    QTest::newRow("gzip, then br")
        << QByteArray("gzip, br") << brotli(gzipped(text)) << 700 << ok << text;
    // Dropping the last 10 bytes leaves a stream without its end, reported as Truncated; no output
    // is compared.
    QTest::newRow("gzip cut short") << QByteArray("gzip") << gzipped(text).chopped(10) << 4096
                                    << int(S::Truncated) << QByteArray();
    QTest::newRow("br cut short") << QByteArray("br") << brotli(text).chopped(10) << 4096
                                  << int(S::Truncated) << QByteArray();
    // Uncoded text labelled gzip is Corrupt.
    QTest::newRow("not gzip at all")
        << QByteArray("gzip") << text << 4096 << int(S::Corrupt) << QByteArray();
    // An unknown coding is reported as Unsupported, and the decoder keeps its name.
    QTest::newRow("unknown coding")
        << QByteArray("zstd") << text << 4096 << int(S::Unsupported) << QByteArray();
}

void TestTransferCheck::decoder()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, coded);
    QFETCH(int, piece);
    QFETCH(int, status);
    QFETCH(QByteArray, decoded);

    ContentDecoder decoder(encoding);
    QByteArray out;
    bool ok = true;
    // Feeds consecutive slices of at most piece bytes, the last one shorter, and stops at the
    // first feed that fails.
    for (qsizetype at = 0; ok && at < coded.size(); at += piece) {
        ok = decoder.feed(
            QByteArrayView(coded).sliced(at, qMin<qsizetype>(piece, coded.size() - at)), out);
    }
    // finish runs only if every feed succeeded, so a failed feed decides the status on its own.
    ok = ok && decoder.finish(out);
    QCOMPARE(int(decoder.status()), status);
    // Any status other than Ok must show as a false return from feed or finish.
    QCOMPARE(ok, status == int(ContentDecoder::Status::Ok));
    if (ok) {
        QCOMPARE(out, decoded);
    }
    if (status == int(ContentDecoder::Status::Unsupported)) {
        QCOMPARE(decoder.unsupportedCoding(), QByteArray("zstd"));
    }
}

void TestTransferCheck::body_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("itemType");
    QTest::addColumn<QString>("responseType");
    QTest::addColumn<QString>("type"); // where it is stored; empty: refused
    QTest::addColumn<QString>("reason");

    // An empty type column means the body is refused. An empty response type, as in the
    // octet-stream row, means the response named no usable type.
    const QString none;
    // Two byte samples: zip is expected to be recognised as ZIP from its bytes, and binary to
    // match no type that is recognised from bytes.
    const QByteArray zip = QByteArray::fromHex("504b03041400000008000000") + QByteArray(500, '\0');
    const QByteArray binary = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(300, '\0');
    QTest::newRow("pdf") << kPdf << u"pdf"_s << u"pdf"_s << u"pdf"_s << none;
    // Cut to 2000 bytes, the body loses its %%EOF end and is refused as incomplete.
    QTest::newRow("pdf without its end")
        << kPdf.left(2000) << u"pdf"_s << u"pdf"_s << none << u"下载不完整：PDF文件不完整"_s;
    // When the bytes show a PDF, the item type is kept whatever the response named.
    QTest::newRow("pdf sent as octet-stream") << kPdf << u"pdf"_s << none << u"pdf"_s << none;
    // With no item type, the name taken from the bytes is used, in upper case.
    QTest::newRow("pdf for an item of no type") << kPdf << none << none << u"PDF"_s << none;
    QTest::newRow("pdf sent as html") << kPdf << u"pdf"_s << u"html"_s << u"pdf"_s << none;
    QTest::newRow("caj") << QByteArray("\xC8\x00\x00\x00rest", 8) << u"caj"_s << none << u"caj"_s
                         << none;
    // A sign-in page is stored as html instead of being refused, even when the response claimed a
    // PDF.
    QTest::newRow("sign-in page sent as a pdf")
        << kSignIn << u"pdf"_s << u"pdf"_s << u"html"_s << none;
    QTest::newRow("sign-in page sent as html")
        << kSignIn << u"pdf"_s << u"html"_s << u"html"_s << none;
    // Two leading bytes, then the page's UTF-16 code units copied raw at two bytes each, in host
    // byte order; the page must still be recognised.
    QTest::newRow("sign-in page in UTF-16")
        << (QByteArray("\xFF\xFE")
            + QByteArray(reinterpret_cast<const char*>(QString::fromUtf8(kSignIn).utf16()),
                         QString::fromUtf8(kSignIn).size() * 2))
        << u"pdf"_s << none << u"html"_s << none;
    // A recognised error page is refused.
    QTest::newRow("error page") << QByteArray("<html><head><TITLE>404 Not Found</TITLE></head>")
                                << u"pdf"_s << u"html"_s << none
                                << u"下载失败：服务器返回错误页面"_s;
    // Text that is neither a page nor a file is refused for a PDF item, but a txt item accepts
    // plain text.
    QTest::newRow("json for a pdf") << QByteArray(R"({"error":"not authorised"})") << u"pdf"_s
                                    << u"pdf"_s << none << u"下载失败：服务器返回的不是文件"_s;
    QTest::newRow("plain text for a pdf")
        << QByteArray("Too Many Requests") << u"pdf"_s << u"plain"_s << none
        << u"下载失败：服务器返回的不是文件"_s;
    QTest::newRow("text for a text item")
        << QByteArray("notes") << u"txt"_s << u"plain"_s << u"plain"_s << none;
    // A ZIP sent for a PDF item is kept under the name ZIP taken from its bytes; for a zip item,
    // the item type zip is used instead.
    QTest::newRow("zip for a pdf, named by its bytes")
        << zip << u"pdf"_s << u"application/zip"_s << u"ZIP"_s << none;
    QTest::newRow("zip for a zip item") << zip << u"zip"_s << none << u"zip"_s << none;
    // Bytes matching no known type are refused for a PDF item but kept under the item type for
    // other items.
    QTest::newRow("unknown bytes for a pdf")
        << binary << u"pdf"_s << none << none << u"下载失败：服务器返回的不是文件"_s;
    QTest::newRow("unknown bytes for another item")
        << binary << u"png"_s << u"png"_s << u"png"_s << none;
    // An empty body is refused with its own reason.
    QTest::newRow("nothing") << QByteArray() << u"pdf"_s << u"pdf"_s << none
                             << u"下载失败：服务器返回的内容为空"_s;
}

void TestTransferCheck::body()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, itemType);
    QFETCH(QString, responseType);
    QFETCH(QString, type);
    QFETCH(QString, reason);

    // accepted must agree with a non-empty stored type.
    const BodyVerdict verdict = JudgeBody(BodySample::of(bytes), itemType, responseType);
    QCOMPARE(verdict.accepted, !type.isEmpty());
    QCOMPARE(verdict.type, type);
    QCOMPARE(verdict.reason, reason);
}

void TestTransferCheck::articlePdfLink_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("link");
    // Each row wraps one meta fragment in the same page. Relative links resolve against the page
    // URL passed in the test slot.
    const QByteArray start = "<!DOCTYPE html><html><head><title>An article</title>";
    const QByteArray end = "</head><body><h1>An article</h1></body></html>";
    const auto article = [&](const QByteArray& meta) { return start + meta + end; };
    const QString pdf = u"http://127.0.0.1:8000/files/1.pdf"_s;

    QTest::newRow("root-relative")
        << article(R"x(<meta name="citation_pdf_url" content="/files/1.pdf">)x") << pdf;
    // Attribute order, quoting and case don't matter. ../../../ climbs from /content/9/1/ up to
    // the root, giving /files/1.pdf.
    QTest::newRow("content first, single quotes, other case")
        << article(R"x(<META Content='../../../files/1.pdf' NAME='Citation_PDF_URL' />)x") << pdf;
    // Unquoted values work, and only the citation_pdf_url tag is used, not the first meta tag.
    QTest::newRow("unquoted, among other tags") << article(
        R"x(<meta name=citation_title content="x"><meta name=citation_pdf_url content=/files/1.pdf>)x")
                                                << pdf;
    // &amp; in the attribute is decoded to &.
    QTest::newRow("absolute, character references") << article(
        R"x(<meta name="citation_pdf_url" content="https://cdn.example/a.pdf?id=1&amp;t=2">)x")
                                                    << u"https://cdn.example/a.pdf?id=1&t=2"_s;
    QTest::newRow("no tag") << article(R"x(<meta name="citation_title" content="x">)x")
                            << QString();
    // An empty value gives no link.
    QTest::newRow("empty content")
        << article(R"x(<meta name="citation_pdf_url" content="">)x") << QString();
    // A link back to the page itself gives no link; the fragment is ignored in that comparison.
    QTest::newRow("names the page itself")
        << article(R"x(<meta name="citation_pdf_url" content="/content/9/1/2.full.pdf#top">)x")
        << QString();
    // Only web addresses are returned: javascript: here and file: below give no link.
    QTest::newRow("not a web address")
        << article(R"x(<meta name="citation_pdf_url" content="javascript:alert(1)">)x")
        << QString();
    QTest::newRow("a local file") << article(
        R"x(<meta name="citation_pdf_url" content="file:///etc/passwd">)x")
                                  << QString();
    // A page holding a password input yields no link, even with the tag present.
    QTest::newRow("sign-in form") << article(
        R"x(<meta name="citation_pdf_url" content="/files/1.pdf"><form><input TYPE='password' name=p></form>)x")
                                  << QString();
    // An error page yields no link, even with the tag present.
    QTest::newRow("error page")
        << (R"x(<html><head><title>404 Not Found</title><meta name="citation_pdf_url" content="/files/1.pdf"></head></html>)x"_ba)
        << QString();
    // Bytes starting as a PDF are not searched as a page.
    QTest::newRow("not a page") << QByteArray(
        "%PDF-1.4 <meta name=\"citation_pdf_url\" content=\"/f.pdf\">")
                                << QString();
}

void TestTransferCheck::articlePdfLink()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, link);
    // This base URL is also the address the "names the page itself" row points back to.
    QCOMPARE(ArticlePdfLink(page, u"http://127.0.0.1:8000/content/9/1/2.full.pdf"_s), link);
}

void TestTransferCheck::placement_data()
{
    QTest::addColumn<QString>("standing"); // what stands under x.pdf before
    QTest::addColumn<int>("replace");
    QTest::addColumn<QString>("file"); // where the body ends up

    // Replace modes are stored as int for the QTest column.
    const int nothing = int(StagedFile::Replace::Nothing);
    const int placeholder = int(StagedFile::Replace::Placeholder);
    const int anything = int(StagedFile::Replace::Anything);
    // Nothing takes the name only if it is free; an existing file or link pushes the body to the
    // [0001] name.
    QTest::newRow("free name") << QString() << nothing << u"x.pdf"_s;
    QTest::newRow("name taken meanwhile") << u"file"_s << nothing << u"x[0001].pdf"_s;
    // Placeholder replaces only the placeholder bytes; a real file under the name is kept.
    QTest::newRow("own placeholder") << u"placeholder"_s << placeholder << u"x.pdf"_s;
    QTest::newRow("placeholder replaced by a file meanwhile")
        << u"file"_s << placeholder << u"x[0001].pdf"_s;
    // Anything takes over the name, a link included, without touching what the link points to.
    QTest::newRow("overwriting a file") << u"file"_s << anything << u"x.pdf"_s;
    QTest::newRow("overwriting a link replaces the link") << u"link"_s << anything << u"x.pdf"_s;
    QTest::newRow("a link is a taken name") << u"link"_s << nothing << u"x[0001].pdf"_s;
}

// The body takes its name without ever writing through what stands there: a file appeared
// meanwhile keeps its place, and a link is replaced as a name, never followed.
void TestTransferCheck::placement()
{
    QFETCH(QString, standing);
    QFETCH(int, replace);
    QFETCH(QString, file);

    QTemporaryDir dir;
    // placed.path is compared with folder + file, so folder needs its trailing slash.
    const QString folder = dir.path() + u'/';
    const QString target = folder + u"x.pdf"_s;
    // A file next to the target that a followed link would overwrite; its content is checked at
    // the end.
    const QString outside = dir.filePath(u"outside.txt"_s);
    writeFile(outside, "the user's file");
    if (standing == u"file"_s) {
        writeFile(target, "there before");
    } else if (standing == u"placeholder"_s) {
        writeFile(target, PlaceholderBytes());
    } else if (standing == u"link"_s) {
        // x.pdf becomes a symbolic link to outside.txt.
        QVERIFY(QFile::link(outside, target));
    }

    // The staged copy lives under its own hidden name, not the target, until PlaceBody moves it.
    StagedFile staged(target, u"http://127.0.0.1/x.pdf"_s);
    QVERIFY(staged.open());
    QVERIFY(QFileInfo(staged.path()).isHidden());
    QVERIFY(staged.write(kPdf));
    QVERIFY(staged.sync());
    // The fifth argument, the body's type, decides the extension; here it matches the item type.
    const PlacedBody placed =
        PlaceBody(staged, folder, u"x"_s, u"pdf"_s, u"pdf"_s, StagedFile::Replace(replace));

    QCOMPARE(placed.path, folder + file);
    QCOMPARE(readFile(placed.path), kPdf);
    // Taking over a link replaces the link as a name, so the final path is a regular file.
    QVERIFY(!QFileInfo(placed.path).isSymLink());
    // Placing removes the staged hidden file.
    QVERIFY(!QFileInfo::exists(staged.path()));
    QCOMPARE(readFile(outside), QByteArray("the user's file"));
    // When the body went to a numbered name, the file already under x.pdf is untouched.
    if (file != u"x.pdf"_s && standing == u"file"_s) {
        QCOMPARE(readFile(target), QByteArray("there before"));
    }
}

void TestTransferCheck::bodyOfAnotherTypeTakesAFreeName()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    writeFile(folder + u"x.html"_s, "an earlier page");
    // Staged for x.pdf, but the body is the sign-in page, placed as html.
    StagedFile staged(folder + u"x.pdf"_s, u"tag"_s);
    QVERIFY(staged.open() && staged.write(kSignIn));
    // Even with Replace::Anything, the existing x.html is kept and the body takes x[0001].html.
    const PlacedBody placed =
        PlaceBody(staged, folder, u"x"_s, u"pdf"_s, u"html"_s, StagedFile::Replace::Anything);
    QCOMPARE(placed.path, folder + u"x[0001].html"_s);
    QCOMPARE(readFile(folder + u"x.html"_s), QByteArray("an earlier page"));
    // Listing hidden files too shows that no staged file is left behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             (QStringList{u"x.html"_s, u"x[0001].html"_s}));
}

// A link planted under the hidden file's name is dropped, not written through; a body never
// placed leaves nothing.
void TestTransferCheck::hiddenFileNeverFollowsALink()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"x.pdf"_s);
    const QString outside = dir.filePath(u"outside.txt"_s);
    writeFile(outside, "the user's file");
    {
        // A second StagedFile with the same target and tag gets the same hidden path, which lets
        // the test plant a link there before staged opens.
        StagedFile probe(target, u"tag"_s);
        QVERIFY(QFile::link(outside, probe.path()));
        StagedFile staged(target, u"tag"_s);
        // open must replace the planted link instead of opening through it.
        QVERIFY(staged.open());
        QVERIFY(staged.write("body"));
        QVERIFY(!QFileInfo(staged.path()).isSymLink());
    }
    // Leaving the scope destroys staged without placing it, and the outside file is unchanged.
    QCOMPARE(readFile(outside), QByteArray("the user's file"));
    // Only outside.txt remains: neither the unplaced body nor the planted link is left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{u"outside.txt"_s});
}

ZORV_CORE_TEST_MAIN(TestTransferCheck)
#include "tst_transfercheck.moc"
