#pragma once

#include <QByteArray>

namespace sample {

// Bodies as servers code them: deflate with zlib's window bits (15 a zlib stream, -15 bare
// deflate data, 15 + 16 gzip), gzip, and brotli.
QByteArray deflated(const QByteArray& data, int windowBits);
QByteArray gzipped(const QByteArray& data);
QByteArray brotli(const QByteArray& data);

} // namespace sample
