/*
 * Compresses a whole byte array in one call, either with zlib deflate (its framing set by the
 * window bits) or with brotli at its default quality and window. Each function sizes the output
 * buffer to the library's worst case for the input, compresses into it, then trims it to the bytes
 * written.
 */
#include "ContentCodings.h"

#include <brotli/encode.h>
#include <zlib.h>

namespace sample {

QByteArray deflated(const QByteArray& data, int windowBits)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // The deflateBound size plus 32 bytes lets the single Z_FINISH call below write the whole
    // stream at once.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, uLong(data.size()))) + 32,
                   Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray gzipped(const QByteArray& data) { return deflated(data, 15 + 16); }

QByteArray brotli(const QByteArray& data)
{
    size_t size = BrotliEncoderMaxCompressedSize(size_t(data.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                          size_t(data.size()), reinterpret_cast<const uint8_t*>(data.constData()),
                          &size, reinterpret_cast<uint8_t*>(out.data()));
    // BrotliEncoderCompress replaced size, on input the buffer's capacity, with the bytes it
    // wrote.
    out.resize(static_cast<qsizetype>(size));
    return out;
}

} // namespace sample
