/*
 * Undoes an HTTP Content-Encoding chain chunk by chunk. The constructor turns each named coding
 * into a Stage, last-applied first. feed passes every chunk through the stages in order, and
 * finish ends them in the same order, pushing what each still yields through the stages after it.
 * m_status keeps the first failure (unsupported, corrupt, truncated or too large) and makes every
 * later call fail, and checkLimit counts only the fully decoded output.
 */
#include "net/ContentDecoder.h"

#include <QList>

#include <brotli/decode.h>
#include <zlib.h>

#include <optional>

namespace {

// Output grows by this much per decoder call and is cut back to what the decoder wrote.
constexpr qsizetype kOutPiece = 64 * 1024;

} // namespace

// One coding undone: bytes in, decoded bytes out.
class ContentDecoder::Stage {
public:
    virtual ~Stage() = default;
    // False when the data is corrupt.
    virtual bool feed(QByteArrayView data, QByteArray& out) = 0;
    // True when the coded stream ended properly.
    virtual bool finish(QByteArray& out) = 0;
};

namespace {

// gzip and deflate through zlib. gzip bodies may hold several members; bytes after the end of
// the last one are no part of the body and are dropped. A deflate body is properly a zlib
// stream, but some servers send the bare deflate data: its first two bytes tell which.
class ZlibStage final : public ContentDecoder::Stage {
public:
    enum class Kind { Gzip, Deflate };
    explicit ZlibStage(Kind kind)
        : m_kind(kind)
    {
    }
    ~ZlibStage() override
    {
        if (m_initialised) {
            inflateEnd(&m_stream);
        }
    }

    bool feed(QByteArrayView data, QByteArray& out) override
    {
        // Bytes are held until the stream can be set up: a deflate body needs two to tell its
        // form, while a gzip one starts at once. The held bytes then go through first, and
        // m_pending is left empty.
        if (!m_initialised) {
            m_pending.append(data.constData(), data.size());
            if (m_kind == Kind::Deflate && m_pending.size() < 2) {
                return true; // the header decides the form
            }
            if (!initialise()) {
                return false;
            }
            const QByteArray first = std::exchange(m_pending, QByteArray());
            return inflateSome(first, out);
        }
        return inflateSome(data, out);
    }

    bool finish(QByteArray& out) override
    {
        if (!m_initialised) {
            // Fewer bytes than a header: only an empty body is a whole one.
            return m_pending.isEmpty();
        }
        Q_UNUSED(out);
        // out stays untouched here; the stream counts as whole only once inflate reported
        // Z_STREAM_END.
        return m_ended;
    }

private:
    // A zlib wrapper is recognised when the low nibble of the first byte is 8 and both bytes, read
    // as one 16-bit number, divide by 31: 0x78 0x9C gives 30,876 = 31 × 996, so windowBits is 15.
    // Anything else is read as raw deflate (-15). A failed inflateInit2 leaves the stage
    // uninitialised, so inflateEnd is skipped.
    bool initialise()
    {
        int windowBits = 15 + 32; // gzip or zlib, told apart by their headers
        if (m_kind == Kind::Deflate) {
            const auto cmf = static_cast<unsigned char>(m_pending.at(0));
            const auto flg = static_cast<unsigned char>(m_pending.at(1));
            const bool wrapped = (cmf & 0x0f) == 8 && ((cmf << 8) | flg) % 31 == 0;
            windowBits = wrapped ? 15 : -15;
        }
        m_initialised = inflateInit2(&m_stream, windowBits) == Z_OK;
        return m_initialised;
    }

    // Adds one kOutPiece of room per inflate call and trims what stays unused: with 10,000 bytes
    // of room left unused, 55,536 new bytes are kept.
    bool inflateSome(QByteArrayView data, QByteArray& out)
    {
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        m_stream.avail_in = static_cast<uInt>(data.size());
        while (m_stream.avail_in > 0) {
            // After a stream end, only the bytes 0x1f 0x8b in a gzip body start another member,
            // which is read after a reset with the same windowBits. Anything else, and always in
            // deflate, is dropped as trailing bytes.
            if (m_ended) {
                // Another gzip member, or trailing bytes that are no part of the body.
                const bool member = m_kind == Kind::Gzip && m_stream.avail_in >= 2
                    && m_stream.next_in[0] == 0x1f && m_stream.next_in[1] == 0x8b;
                if (!member || inflateReset(&m_stream) != Z_OK) {
                    m_stream.avail_in = 0;
                    return true;
                }
                m_ended = false;
            }
            const qsizetype before = out.size();
            out.resize(before + kOutPiece);
            m_stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
            m_stream.avail_out = static_cast<uInt>(kOutPiece);
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            out.resize(before + kOutPiece - m_stream.avail_out);
            if (result == Z_STREAM_END) {
                m_ended = true;
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                return false;
            } else if (result == Z_BUF_ERROR && m_stream.avail_out != 0) {
                return false; // no progress with input and room: the data makes no sense
            }
        }
        // Output still held inside zlib comes out with the next call.
        while (!m_ended) {
            const qsizetype before = out.size();
            out.resize(before + kOutPiece);
            m_stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
            m_stream.avail_out = static_cast<uInt>(kOutPiece);
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            const uInt produced = static_cast<uInt>(kOutPiece) - m_stream.avail_out;
            out.resize(before + produced);
            if (result == Z_STREAM_END) {
                m_ended = true;
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                return false;
            }
            // The loop stops once a call yields nothing, or zlib cannot go on without more input.
            if (produced == 0 || result == Z_BUF_ERROR) {
                break;
            }
        }
        return true;
    }

    Kind m_kind;
    z_stream m_stream{};
    bool m_initialised = false;
    bool m_ended = false;
    // Holds bytes before initialise, so the deflate header test can see two bytes that arrive in
    // separate chunks.
    QByteArray m_pending;
};

class BrotliStage final : public ContentDecoder::Stage {
public:
    // A failed BrotliDecoderCreateInstance leaves m_state null, and feed then fails at once.
    BrotliStage()
        : m_state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr))
    {
    }
    ~BrotliStage() override
    {
        if (m_state) {
            BrotliDecoderDestroyInstance(m_state);
        }
    }

    bool feed(QByteArrayView data, QByteArray& out) override
    {
        if (!m_state) {
            return false;
        }
        size_t availableIn = static_cast<size_t>(data.size());
        const auto* nextIn = reinterpret_cast<const uint8_t*>(data.constData());
        // Each round gives the decoder a fresh kOutPiece. NEEDS_MORE_OUTPUT repeats the round,
        // NEEDS_MORE_INPUT returns with all of data used, and SUCCESS stops for good.
        for (;;) {
            if (m_result == BROTLI_DECODER_RESULT_SUCCESS) {
                return true; // bytes after the end are no part of the body
            }
            const qsizetype before = out.size();
            out.resize(before + kOutPiece);
            size_t availableOut = static_cast<size_t>(kOutPiece);
            auto* nextOut = reinterpret_cast<uint8_t*>(out.data() + before);
            m_result = BrotliDecoderDecompressStream(m_state, &availableIn, &nextIn, &availableOut,
                                                     &nextOut, nullptr);
            out.resize(before + kOutPiece - static_cast<qsizetype>(availableOut));
            if (m_result == BROTLI_DECODER_RESULT_ERROR) {
                return false;
            }
            if (m_result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
                return true;
            }
        }
    }

    bool finish(QByteArray& out) override
    {
        Q_UNUSED(out);
        // The stream is whole only if some feed saw the decoder report success.
        return m_result == BROTLI_DECODER_RESULT_SUCCESS;
    }

private:
    BrotliDecoderState* m_state;
    BrotliDecoderResult m_result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
};

} // namespace

ContentDecoder::ContentDecoder(const QByteArray& contentEncoding)
{
    // For "gzip, br" the stages are br then gzip. Empty names and identity are skipped, and an
    // unknown coding clears all stages, records its name and sets Unsupported.
    const QList<QByteArray> codings = contentEncoding.split(',');
    // The coding named last was applied last, so it comes off first.
    for (auto it = codings.crbegin(); it != codings.crend(); ++it) {
        const QByteArray coding = it->trimmed().toLower();
        if (coding.isEmpty() || coding == "identity") {
            continue;
        }
        if (coding == "gzip" || coding == "x-gzip") {
            m_stages.push_back(std::make_unique<ZlibStage>(ZlibStage::Kind::Gzip));
        } else if (coding == "deflate") {
            m_stages.push_back(std::make_unique<ZlibStage>(ZlibStage::Kind::Deflate));
        } else if (coding == "br") {
            m_stages.push_back(std::make_unique<BrotliStage>());
        } else {
            m_status = Status::Unsupported;
            m_unsupported = coding;
            m_stages.clear();
            return;
        }
    }
}

ContentDecoder::~ContentDecoder() = default;

// A limit of 0 or less means none. The count is cumulative and is checked after the bytes were
// already appended, so with a limit of 100, chunks of 60 and 50 give TooLarge on the second.
bool ContentDecoder::checkLimit(qint64 produced)
{
    m_produced += produced;
    if (m_limit > 0 && m_produced > m_limit) {
        m_status = Status::TooLarge;
        return false;
    }
    return true;
}

// Runs data through the stages from first onward. Only the final output is counted, and a stage
// refusing its input marks the stream Corrupt.
bool ContentDecoder::pass(size_t first, QByteArrayView data, QByteArray& out)
{
    QByteArray current(data.constData(), data.size());
    for (size_t i = first; i < m_stages.size(); ++i) {
        QByteArray decoded;
        if (!m_stages[i]->feed(current, decoded)) {
            m_status = Status::Corrupt;
            return false;
        }
        current = std::move(decoded);
    }
    out.append(current);
    return checkLimit(current.size());
}

bool ContentDecoder::feed(QByteArrayView data, QByteArray& out)
{
    if (m_status != Status::Ok) {
        return false;
    }
    if (m_stages.empty()) {
        out.append(data.constData(), data.size());
        return checkLimit(data.size());
    }
    return pass(0, data, out);
}

bool ContentDecoder::finish(QByteArray& out)
{
    if (m_status != Status::Ok) {
        return false;
    }
    // Stages end front to back, so what stage i still yields passes through stages i+1 onward
    // before they are finished. A stage whose stream did not end marks the whole stream Truncated.
    for (size_t i = 0; i < m_stages.size(); ++i) {
        QByteArray rest;
        if (!m_stages[i]->finish(rest)) {
            m_status = Status::Truncated;
            return false;
        }
        if (!rest.isEmpty() && !pass(i + 1, rest, out)) {
            return false;
        }
    }
    return true;
}

std::optional<QByteArray> ContentDecoder::decodeAll(const QByteArray& body,
                                                    const QByteArray& contentEncoding,
                                                    qint64 outputLimit)
{
    ContentDecoder decoder(contentEncoding);
    decoder.setOutputLimit(outputLimit);
    // An identity decoder returns the body unchanged, without the output limit being applied.
    // Otherwise any failure gives nullopt and the partial output is dropped.
    if (decoder.isIdentity()) {
        return body;
    }
    QByteArray out;
    if (!decoder.feed(body, out) || !decoder.finish(out)) {
        return std::nullopt;
    }
    return out;
}
