#pragma once
// Hand-made picture files for the codec tests: chunks and headers written
// byte by byte, so a test can say exactly what a hostile file claims.
#include <QByteArray>
#include <QtEndian>
#include <zlib.h>

namespace testsupport {

inline QByteArray PngChunk(const char* type, const QByteArray& body) {
  QByteArray chunk(4, '\0');
  qToBigEndian<quint32>(static_cast<quint32>(body.size()), chunk.data());
  const QByteArray typed = QByteArray(type, 4) + body;
  QByteArray crc(4, '\0');
  qToBigEndian<quint32>(static_cast<quint32>(
                            crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), static_cast<uInt>(typed.size()))),
                        crc.data());
  return chunk + typed + crc;
}

inline QByteArray PngSignature() { return QByteArray("\x89PNG\r\n\x1a\n", 8); }

inline QByteArray PngHeader(quint32 width, quint32 height, int depth, int colourType) {
  QByteArray ihdr(13, '\0');
  qToBigEndian<quint32>(width, ihdr.data());
  qToBigEndian<quint32>(height, ihdr.data() + 4);
  ihdr[8] = static_cast<char>(depth);
  ihdr[9] = static_cast<char>(colourType);
  return PngSignature() + PngChunk("IHDR", ihdr);
}

}  // namespace testsupport
