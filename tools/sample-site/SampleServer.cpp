/*
 * Serves canned HTTP/1.1 answers on the loopback interface, one request per connection.
 * onNewConnection gives each socket an empty buffer in m_buffers, and onReadyRead collects bytes
 * until the header block and Content-Length bytes of body are present. It then parses them into a
 * Request, drops the buffer, records the request and emits requestReceived. answer lets dispatch
 * pick the newest matching route, and deliver writes the Response as its Delivery mode says. A
 * socket with no buffer has already been answered, so later bytes on it are thrown away.
 */
#include "SampleServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace sample {

// Scans in arrival order, so among repeated headers the first wins. An empty result also stands
// for an absent header, which hasHeader tells apart.
QByteArray Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool Request::hasHeader(const QByteArray& name) const
{
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Looks through every Cookie header and splits each on ';'. Only the first '=' separates name from
// value, so for "a=1; b=x=y", cookie("b") gives "x=y". Parts with no '=' or an empty name are
// skipped.
QString Request::cookie(const QString& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare("Cookie", Qt::CaseInsensitive) != 0) {
            continue;
        }
        for (const QByteArray& part : value.split(';')) {
            const QByteArray pair = part.trimmed();
            const qsizetype eq = pair.indexOf('=');
            if (eq > 0 && QString::fromUtf8(pair.left(eq)) == name) {
                return QString::fromUtf8(pair.mid(eq + 1));
            }
        }
    }
    return {};
}

// Form encoding uses '+' for a space, which QUrlQuery does not decode, so '+' is replaced first
// and percent escapes are left to QUrlQuery.
QUrlQuery Request::form() const
{
    QByteArray text = body;
    text.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(text));
}

Response& Response::withHeader(const QByteArray& name, const QByteArray& value)
{
    headers.append(QPair<QByteArray, QByteArray>(name, value));
    return *this;
}

Response Response::html(const QByteArray& body, int status)
{
    Response response = bytes(body, "text/html; charset=utf-8");
    response.status = status;
    // Only 200, 404 and 500 get their usual phrase; any other status is sent with the word Status
    // unless the caller sets reason afterwards.
    response.reason = status == 200 ? "OK"
        : status == 404             ? "Not Found"
        : status == 500             ? "Internal Server Error"
                                    : "Status";
    return response;
}

Response Response::html(const QString& body, int status) { return html(body.toUtf8(), status); }

Response Response::text(const QByteArray& body, const QByteArray& contentType)
{
    return bytes(body, contentType);
}

Response Response::ranged(const Request& request, const QByteArray& body,
                          const QByteArray& contentType, const QByteArray& etag)
{
    Response response = bytes(body, contentType);
    response.withHeader("ETag", etag).withHeader("Accept-Ranges", "bytes");
    const QByteArray range = request.header("Range").trimmed();
    const bool sameVersion = !request.hasHeader("If-Range") || request.header("If-Range") == etag;
    // Only the open-ended form "bytes=N-" is honoured. Any other Range, or an If-Range naming a
    // different etag, gets the whole body with 200, still carrying ETag and Accept-Ranges.
    if (!range.startsWith("bytes=") || !range.endsWith('-') || !sameVersion) {
        return response;
    }
    bool ok = false;
    // Drops the six-byte "bytes=" prefix and the trailing '-', so "bytes=100-" leaves "100".
    const qint64 from = range.mid(6, range.size() - 7).toLongLong(&ok);
    if (!ok || from < 0) {
        return response;
    }
    const QByteArray total = QByteArray::number(body.size());
    if (from >= body.size()) {
        response.status = 416;
        response.reason = "Range Not Satisfiable";
        response.body.clear();
        return response.withHeader("Content-Range", "bytes */" + total);
    }
    response.status = 206;
    response.reason = "Partial Content";
    response.body = body.mid(from);
    return response.withHeader("Content-Range",
                               "bytes " + QByteArray::number(from) + '-'
                                   + QByteArray::number(body.size() - 1) + '/' + total);
}

Response Response::bytes(const QByteArray& body, const QByteArray& contentType)
{
    Response response;
    response.body = body;
    if (!contentType.isEmpty()) {
        response.headers.append(QPair<QByteArray, QByteArray>("Content-Type", contentType));
    }
    return response;
}

Response Response::redirect(const QByteArray& location, int status)
{
    Response response;
    response.status = status;
    response.reason = "Found";
    response.headers.append(QPair<QByteArray, QByteArray>("Location", location));
    response.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "text/html"));
    response.body = "<html><body>moved</body></html>";
    return response;
}

Response Response::raw(const QByteArray& bytes)
{
    Response response;
    response.body = bytes;
    response.delivery = Delivery::Raw;
    return response;
}

Response Response::notFound()
{
    return html(QByteArray("<html><head><title>404 Not Found</title></head>"
                           "<body><h1>Not Found</h1></body></html>"),
                404);
}

SampleServer::SampleServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &SampleServer::onNewConnection);
}

SampleServer::~SampleServer() = default;

// Port 0 lets the system choose, and port() then reports the chosen port.
bool SampleServer::listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

void SampleServer::close() { m_server.close(); }

quint16 SampleServer::port() const { return m_server.serverPort(); }

QString SampleServer::base() const { return u"http://127.0.0.1:%1"_s.arg(port()); }

QUrl SampleServer::url(const QString& path) const { return QUrl(urlText(path)); }

QString SampleServer::urlText(const QString& path) const { return base() + path; }

// Routes are appended and dispatch scans from the end, so registering the same path again
// overrides the earlier handler.
void SampleServer::route(const QString& path, Handler handler)
{
    m_routes.append({path, false, std::move(handler)});
}

void SampleServer::routePrefix(const QString& prefix, Handler handler)
{
    m_routes.append({prefix, true, std::move(handler)});
}

QList<Request> SampleServer::requestsFor(const QString& path) const
{
    QList<Request> found;
    for (const Request& request : m_requests) {
        if (request.path == path) {
            found.append(request);
        }
    }
    return found;
}

void SampleServer::onNewConnection()
{
    // One newConnection signal can stand for several sockets, so all pending ones are drained.
    // Parenting to this ties each socket's lifetime to the server.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // deleteLater avoids deleting the socket inside its own signal, and removing the buffer
        // keeps no dead pointer in m_buffers.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void SampleServer::onReadyRead(QTcpSocket* socket)
{
    auto buffer = m_buffers.find(socket);
    if (buffer == m_buffers.end()) {
        socket->readAll(); // the request was answered; anything more is ignored
        return;
    }
    // Bytes build up across readyRead calls, and each call parses the header again from the start
    // until the whole request has arrived.
    buffer->append(socket->readAll());
    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return;
    }
    Request request;
    // Each line is trimmed, so CRLF and bare LF endings both parse. Lines with no colon, or one at
    // the start, are dropped.
    const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            request.headers.append(QPair<QByteArray, QByteArray>(line.left(colon).trimmed(),
                                                                 line.mid(colon + 1).trimmed()));
        }
    }
    // A missing or non-numeric Content-Length reads as 0. If the header ends at offset 100 and the
    // length is 10, at least 114 bytes must be buffered.
    const qint64 length = request.header("Content-Length").toLongLong();
    if (buffer->size() - (headerEnd + 4) < length) {
        return; // the body is still arriving
    }
    request.body = buffer->mid(headerEnd + 4, length);
    // A placeholder host lets QUrl split the target into a decoded path and a query.
    const QUrl url = QUrl(u"http://127.0.0.1"_s + QString::fromUtf8(request.target));
    request.path = url.path();
    request.query = QUrlQuery(url);
    // Erasing the buffer marks the socket as answered, and the lookup at the top relies on that.
    m_buffers.erase(buffer);
    m_requests.append(request);
    emit requestReceived(request);
    answer(socket, request);
}

Response SampleServer::dispatch(const Request& request) const
{
    // The newest route is tried first, so a later prefix route can shadow an earlier exact one. If
    // nothing matches, the answer is the 404 page.
    for (auto it = m_routes.crbegin(); it != m_routes.crend(); ++it) {
        const bool matches =
            it->prefix ? request.path.startsWith(it->path) : request.path == it->path;
        if (matches) {
            return it->handler(request);
        }
    }
    return Response::notFound();
}

void SampleServer::answer(QTcpSocket* socket, const Request& request)
{
    // For HEAD the handler still runs, and Content-Length still counts the body, but deliver stops
    // after the head.
    deliver(socket, dispatch(request), request.method == "HEAD");
}

void SampleServer::deliver(QTcpSocket* socket, const Response& response, bool headOnly)
{
    using Delivery = Response::Delivery;
    if (response.delivery == Delivery::NeverAnswer) {
        return;
    }
    if (response.delivery == Delivery::Raw) {
        socket->write(response.body);
        socket->disconnectFromHost();
        return;
    }
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
    }
    // CutShort and Stall still announce the full size here, which is what makes their shorter
    // bodies look cut off.
    if (response.delivery != Delivery::NoLength && response.announceLength) {
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (headOnly) {
        socket->disconnectFromHost();
        return;
    }
    switch (response.delivery) {
    case Delivery::Normal:
    case Delivery::NoLength:
        socket->write(response.body);
        socket->disconnectFromHost();
        return;
    case Delivery::CutShort:
        socket->write(response.body.left(response.sendBytes));
        socket->disconnectFromHost();
        return;
    // The socket stays open with no timer, so the client waits until either side closes.
    case Delivery::Stall:
        socket->write(response.body.left(response.sendBytes));
        socket->flush();
        return;
    case Delivery::Slow: {
        // The timer is a child of the socket, and the socket is the lambda's context, so both end
        // with it. The guard skips a tick whose socket is gone.
        auto* timer = new QTimer(socket);
        // The shared offset lets each tick carry on from the last one. A 2500-byte body with
        // chunkBytes 1024 goes out as 1024, 1024 and 452 bytes, and then the connection closes.
        auto offset = std::make_shared<qsizetype>(0);
        QPointer<QTcpSocket> guard(socket);
        connect(timer, &QTimer::timeout, socket, [guard, timer, offset, response] {
            if (!guard) {
                return;
            }
            guard->write(response.body.mid(*offset, response.chunkBytes));
            *offset += response.chunkBytes;
            if (*offset >= response.body.size()) {
                timer->stop();
                guard->disconnectFromHost();
            }
        });
        timer->start(response.chunkIntervalMs);
        return;
    }
    case Delivery::NeverAnswer:
    case Delivery::Raw:
        return;
    }
}

} // namespace sample
