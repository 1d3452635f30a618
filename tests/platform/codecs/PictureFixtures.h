#pragma once
// Hand-made picture files for the codec tests: chunks and headers written
// byte by byte, so a test can say exactly what a hostile file claims.
#include <QByteArray>
#include <QtEndian>
#include <zlib.h>

#include <vector>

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

// A real, complete picture of side x side black pixels (1-bit grey, or 8-bit
// RGB): small on disk, enormous when decoded.
inline QByteArray PngBomb(int side, bool rgb = false) {
  const int rowBytes = 1 + (rgb ? side * 3 : (side + 7) / 8);
  QByteArray row(rowBytes, '\0');
  z_stream z = {};
  deflateInit(&z, 9);
  QByteArray idat;
  std::vector<Bytef> out(1 << 16);
  for (int y = 0; y <= side; ++y) {
    const bool last = y == side;
    z.next_in = last ? nullptr : reinterpret_cast<Bytef*>(row.data());
    z.avail_in = last ? 0 : static_cast<uInt>(rowBytes);
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(reinterpret_cast<const char*>(out.data()), static_cast<int>(out.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return PngHeader(quint32(side), quint32(side), rgb ? 8 : 1, rgb ? 2 : 0) + PngChunk("IDAT", idat) +
         PngChunk("IEND", {});
}

}  // namespace testsupport
