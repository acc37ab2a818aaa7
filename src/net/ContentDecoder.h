#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>
#include <vector>

// Undoes the content codings of a body as it streams in, so that what is stored is the
// document, never its encoding: gzip (several members one after another included), deflate
// (zlib-wrapped or bare), br, and identity; several codings are undone in the reverse of the
// order the Content-Encoding value names them.
class ContentDecoder {
public:
    enum class Status {
        Ok, // everything fed so far decoded
        Unsupported, // a coding this decoder does not know
        Corrupt, // the data is not what its coding says
        Truncated, // the body ended inside a coded stream
        TooLarge, // the decoded body passed the output limit
    };

    // contentEncoding: the header's value (empty or "identity": nothing to undo).
    explicit ContentDecoder(const QByteArray& contentEncoding = QByteArray());
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // True when the bytes pass through unchanged.
    bool isIdentity() const { return m_stages.empty() && m_status == Status::Ok; }
    Status status() const { return m_status; }
    // The coding that made the decoder Unsupported.
    QByteArray unsupportedCoding() const { return m_unsupported; }
    // Decoded bytes beyond this many make the decoder TooLarge (0: no limit).
    void setOutputLimit(qint64 bytes) { m_limit = bytes; }

    // Appends the decoded form of data to out; false once the decoder is not Ok.
    bool feed(QByteArrayView data, QByteArray& out);
    // The body has ended: appends what is left and says whether every coded stream ended
    // properly (false, and Truncated, when one was cut).
    bool finish(QByteArray& out);

    // The whole body decoded at once, or nothing when it cannot be.
    static std::optional<QByteArray>
    decodeAll(const QByteArray& body, const QByteArray& contentEncoding, qint64 outputLimit = 0);

    class Stage;

private:
    bool pass(size_t first, QByteArrayView data, QByteArray& out);
    bool checkLimit(qint64 produced);

    std::vector<std::unique_ptr<Stage>> m_stages; // the coding applied last comes first
    Status m_status = Status::Ok;
    QByteArray m_unsupported;
    qint64 m_limit = 0;
    qint64 m_produced = 0;
};
