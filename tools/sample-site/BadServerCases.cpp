#include "ContentCodings.h"
#include "SamplePdf.h"
#include "SampleSite.h"

using namespace Qt::StringLiterals;

// Servers that misbehave, all under /bad/: error statuses with bodies that look like files,
// bodies cut inside their chunked coding, pages and texts sent as PDFs, codings nobody asked
// for, malformed lengths, a redirect to a local file, a PDF without its end, and answers that
// stall. Every one of them must end its row failed with a reason and leave no file behind, or
// (the well-formed ones) end with the whole document on disk.

namespace sample {

namespace {

constexpr qsizetype kPaperSize = 20000;

QByteArray paper(const QString& title) { return samplePdf(title, kPaperSize); }

QByteArray head(const QByteArray& statusLine, const QByteArray& headers)
{
    return "HTTP/1.1 " + statusLine + "\r\n" + headers + "Connection: close\r\n\r\n";
}

QByteArray chunk(const QByteArray& data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

// A page of about size bytes with the title given.
QByteArray page(const QByteArray& title, const QByteArray& text, qsizetype size = 0)
{
    const QByteArray start = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title
        + "</title></head><body><p>" + text;
    const QByteArray end = "</p></body></html>";
    const qsizetype filler = qMax<qsizetype>(0, size - start.size() - end.size());
    return start + QByteArray(filler, ' ') + end;
}

// An article's page whose citation_pdf_url meta tag names link.
QByteArray citingPage(const QByteArray& link)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
           "<meta content=\""
        + link
        + "\" name=\"citation_pdf_url\"><title>An article</title></head>"
          "<body><h1>An article</h1></body></html>";
}

QByteArray signInPage(const QByteArray& meta = QByteArray())
{
    return page("用户登录" + meta,
                "请先登录。<form method=\"post\" action=\"/login/submit\">"
                "<input type=\"text\" name=\"UserName\">"
                "<input type=\"password\" name=\"PassWord\">"
                "<input type=\"submit\" value=\"登录\"></form>");
}

// A result page of the journal's layout whose articles are the answers above, so the whole
// road (add the page, analyse, download) meets them through the program's windows.
QByteArray misbehavingResults()
{
    const QList<std::pair<const char*, const char*>> articles{
        {"/bad/429.pdf", "Rate limited (429)"},
        {"/bad/503.pdf", "Service unavailable (503)"},
        {"/bad/404.pdf", "Not found (404 page)"},
        {"/bad/chunked.pdf", "Chunked and whole"},
        {"/bad/chunked-cut.pdf", "Chunked and cut"},
        {"/bad/chunked-not-hex.pdf", "Chunk line not hex"},
        {"/bad/signin-as-pdf.pdf", "Sign-in page sent as PDF"},
        {"/bad/json-as-pdf.pdf", "JSON sent as PDF"},
        {"/bad/error-page.pdf", "Error page with status 200"},
        {"/bad/empty.pdf", "Empty body"},
        {"/bad/no-end.pdf", "PDF without its end"},
        {"/bad/gzip.pdf", "Gzip nobody asked for"},
        {"/bad/zstd.pdf", "Unknown coding"},
        {"/bad/length-text.pdf", "Malformed length"},
        {"/bad/to-file.pdf", "Redirect to a local file"},
        {"/bad/loop.pdf", "Redirect loop"},
        {"/dl/paper.pdf", "A good paper"},
    };
    QByteArray body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Search results "
                      "(misbehaving servers)</title></head><body><h1>Search results</h1><ul>";
    for (const auto& [path, title] : articles) {
        body += QByteArray("<li><a class=\"highwire-cite-linked-title\" href=\"") + path + "\">"
            + title + "</a></li>";
    }
    return body + "</ul></body></html>";
}

Response withStatus(Response response, int status, const QByteArray& reason)
{
    response.status = status;
    response.reason = reason;
    return response;
}

} // namespace

void registerMisbehavingCases(SampleServer& server)
{
    const auto route = [&server](const QString& path, Response response) {
        server.route(path, [response](const Request&) { return response; });
    };

    route(u"/bad/429.pdf"_s,
          withStatus(Response::text("Too Many Requests"), 429, "Too Many Requests")
              .withHeader("Retry-After", "3"));
    route(u"/bad/503.pdf"_s,
          withStatus(Response::text("Service temporarily unavailable.\r\n"), 503,
                     "Service Unavailable"));
    route(u"/bad/404.pdf"_s,
          withStatus(Response::bytes(page("页面不存在", "您要找的文章不存在。", 9892),
                                     "text/html; charset=utf-8"),
                     404, "Not Found"));

    const QByteArray whole = paper(u"Chunked paper"_s);
    const QByteArray chunkedHead =
        head("200 OK", "Content-Type: application/pdf\r\nTransfer-Encoding: chunked\r\n");
    route(u"/bad/chunked.pdf"_s,
          Response::raw(chunkedHead + chunk(whole.left(8000)) + chunk(whole.mid(8000))
                        + "0\r\n\r\n"));
    // The connection closes before the last chunk.
    route(u"/bad/chunked-cut.pdf"_s,
          Response::raw(chunkedHead + chunk(whole.left(8000)) + "2fa0\r\n" + whole.mid(8000, 500)));
    // A chunk line that is no hexadecimal number.
    route(u"/bad/chunked-not-hex.pdf"_s,
          Response::raw(chunkedHead + chunk(whole.left(8000)) + "zz\r\n" + whole.mid(8000)
                        + "\r\n0\r\n\r\n"));

    // Answers with status 200 that are not the document.
    route(u"/bad/signin-as-pdf.pdf"_s, Response::bytes(signInPage(), "application/pdf"));
    route(u"/bad/signin.pdf"_s, Response::html(signInPage()));

    // Article pages that name a full text which is none: missing, the page itself, a sign-in
    // page that names one, a link that is no web address.
    route(u"/bad/cites-missing.pdf"_s, Response::html(citingPage("/dl/missing.pdf")));
    route(u"/bad/cites-itself.pdf"_s, Response::html(citingPage("cites-itself.pdf")));
    route(u"/bad/cites-page.pdf"_s, Response::html(citingPage("/bad/cites-itself.pdf")));
    route(u"/bad/cites-file.pdf"_s, Response::html(citingPage("file:///etc/passwd")));
    route(u"/bad/signin-cites.pdf"_s,
          Response::html(signInPage(
              "</title><meta name=\"citation_pdf_url\" content=\"/dl/paper.pdf\"><title>")));
    route(u"/bad/json-as-pdf.pdf"_s,
          Response::bytes(R"({"error":"not authorised","code":401})", "application/pdf"));
    route(u"/bad/text-as-pdf.pdf"_s,
          Response::bytes("The document is not available.\n", "application/pdf"));
    route(u"/bad/error-page.pdf"_s,
          Response::bytes(page("404 Not Found", "Not Found", 20000), "application/pdf"));
    route(u"/bad/empty.pdf"_s, Response::bytes(QByteArray(), "application/pdf"));
    // A PDF whose end is missing, sent with the length of what is there.
    route(u"/bad/no-end.pdf"_s, Response::bytes(whole.left(whole.size() - 600), "application/pdf"));

    // Codings nobody asked for.
    const QByteArray gzipPaper = paper(u"Gzip paper"_s);
    route(u"/bad/gzip.pdf"_s,
          Response::bytes(gzipped(gzipPaper), "application/pdf")
              .withHeader("Content-Encoding", "gzip"));
    route(u"/bad/gzip-corrupt.pdf"_s,
          Response::bytes(gzipped(gzipPaper).left(40) + QByteArray(400, 'x'), "application/pdf")
              .withHeader("Content-Encoding", "gzip"));
    route(u"/bad/zstd.pdf"_s,
          Response::bytes(gzipPaper, "application/pdf").withHeader("Content-Encoding", "zstd"));

    // Lengths that are no lengths: the body is read to the end of the connection.
    const QByteArray lengthPaper = paper(u"Malformed length paper"_s);
    route(u"/bad/length-text.pdf"_s,
          Response::raw(head("200 OK",
                             "Content-Type: application/pdf\r\n"
                             "Content-Length: 20000abc\r\n")
                        + lengthPaper));
    route(u"/bad/length-negative.pdf"_s,
          Response::raw(head("200 OK", "Content-Type: application/pdf\r\nContent-Length: -5\r\n")
                        + lengthPaper));

    route(u"/bad/to-file.pdf"_s, Response::redirect("file:///etc/passwd"));
    route(u"/bad/loop.pdf"_s, Response::redirect("/bad/loop.pdf"));
    route(u"/bad/to-ftp.pdf"_s, Response::redirect("ftp://127.0.0.1/paper.pdf"));

    // Headers, then silence; and a body without a length that keeps coming, slowly.
    Response stall = Response::bytes(paper(u"Stalled paper"_s), "application/pdf");
    stall.delivery = Response::Delivery::Stall;
    stall.sendBytes = 0;
    route(u"/bad/stall.pdf"_s, stall);
    Response trickle = Response::bytes(paper(u"Trickled paper"_s), "application/pdf");
    trickle.delivery = Response::Delivery::Slow;
    trickle.announceLength = false;
    trickle.chunkBytes = 2000;
    trickle.chunkIntervalMs = 100;
    route(u"/bad/trickle.pdf"_s, trickle);

    route(u"/search/misbehaving"_s, Response::html(misbehavingResults()));
}

} // namespace sample
