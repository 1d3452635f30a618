// The metafile reader on arbitrary bytes: it never crashes or hangs, and
// either gives an opaque picture inside the pixel budget or says why not.
#include "platform/codecs/Metafile.h"

#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>

// Text in a metafile is drawn with Qt's fonts, which need the application.
// One text drawn first fills the font caches that live as long as the
// process, so the leak check of each input sees only what that input keeps.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
  QImage warm(64, 32, QImage::Format_RGB32);
  QPainter p(&warm);
  QFont font(QStringLiteral("sans-serif"));
  font.setStretch(150);
  p.setFont(font);
  p.drawText(QPointF(0, 20), QStringLiteral("Lumi"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::TMetafile metafile;
  try {
    metafile.LoadFromData(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)),
                          QStringLiteral("fuzz.wmf"));
  } catch (const platform::EPictureError& e) {
    if (e.Message.isEmpty() || !metafile.Empty()) std::abort();
    return 0;
  }
  const platform::Bitmap32& picture = metafile.Picture();
  if (picture.Empty() || int64_t(picture.Width()) * picture.Height() > platform::kMetafilePixelBudget) std::abort();
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      if ((picture.Pixel(x, y) >> 24) != 0xFF) std::abort();
  return 0;
}
