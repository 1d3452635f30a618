// A recording stand-in for ocrassist.dll. Every call appends one line to
// $FAKE_OCRASSIST_LOG: the export's name and arguments, then what it found
// when called (the current folder, the source's JFIF density, whether the
// destination already existed), tab-separated. Read-write calls write the
// source inverted unless $FAKE_OCRASSIST_MODE is "none". Built once with
// every export and once without GreyScale (FAKE_WITHOUT_GREYSCALE).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <cstdint>

#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

QString Name(const char16_t* s) { return s ? QString::fromUtf16(s) : QStringLiteral("(null)"); }

// "300x300" for a JFIF header in dots per inch, "-" otherwise.
QString Density(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("-");
  const QByteArray h = f.read(18);
  if (h.size() < 18 || h.mid(6, 5) != QByteArray("JFIF\0", 5) || h[13] != 1) return QStringLiteral("-");
  const int x = (uint8_t(h[14]) << 8) | uint8_t(h[15]), y = (uint8_t(h[16]) << 8) | uint8_t(h[17]);
  return QStringLiteral("%1x%2").arg(x).arg(y);
}

void Log(const QStringList& fields, const char16_t* src, const char16_t* dest) {
  QFile f(qEnvironmentVariable("FAKE_OCRASSIST_LOG"));
  if (f.fileName().isEmpty() || !f.open(QIODevice::Append)) return;
  QStringList line = fields;
  line << "cwd=" + QDir::currentPath();
  if (src) line << "dpi=" + Density(Name(src));
  if (dest) line << QStringLiteral("dst=%1").arg(QFile::exists(Name(dest)) ? 1 : 0);
  f.write((line.join(u'\t') + u'\n').toUtf8());
}

void WriteResult(const char16_t* src, const char16_t* dest) {
  if (qEnvironmentVariable("FAKE_OCRASSIST_MODE") == "none") return;
  QImage image(Name(src));
  image.invertPixels();
  image.save(Name(dest), "JPG");
}

QString N(int32_t v) { return QString::number(v); }

}  // namespace

FAKE_API void SetInitValue(const char* file, const char* folder) {
  Log({"SetInitValue", QString::fromUtf8(file), QString::fromUtf8(folder)}, nullptr, nullptr);
}

FAKE_API double GetSkewAngle(const char16_t* img) {
  Log({"GetSkewAngle", Name(img)}, img, nullptr);
  return 2.5;
}

FAKE_API double DeskewImage(const char16_t* src, const char16_t* dest) {
  Log({"DeskewImage", Name(src), Name(dest)}, src, dest);
  WriteResult(src, dest);
  return 1.5;
}

FAKE_API void RotateImage(const char16_t* src, const char16_t* dest, int32_t angle) {
  Log({"RotateImage", Name(src), Name(dest), N(angle)}, src, dest);
  WriteResult(src, dest);
}

FAKE_API void DespeckleDilate(const char16_t* src, const char16_t* dest, int32_t minPixel, int32_t dilate) {
  Log({"DespeckleDilate", Name(src), Name(dest), N(minPixel), N(dilate)}, src, dest);
  WriteResult(src, dest);
}

#ifndef FAKE_WITHOUT_GREYSCALE
FAKE_API void GreyScale(const char16_t* src, const char16_t* dest) {
  Log({"GreyScale", Name(src), Name(dest)}, src, dest);
  WriteResult(src, dest);
}
#endif

FAKE_API void RemoveLines(const char16_t* src, const char16_t* dest) {
  Log({"RemoveLines", Name(src), Name(dest)}, src, dest);
  WriteResult(src, dest);
}

FAKE_API void ImageProcess(const char16_t* src, const char16_t* dest, int32_t deskew, int32_t grey,
                           int32_t removeLine, int32_t minPixel, int32_t dilate, int32_t rotation) {
  Log({"ImageProcess", Name(src), Name(dest), N(deskew), N(grey), N(removeLine), N(minPixel), N(dilate), N(rotation)},
      src, dest);
  WriteResult(src, dest);
}
