#include "platform/codecs/Metafile.h"

#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstring>

using platform::EPictureError;
using platform::TMetafile;
using platform::TMetafileFormat;
using testsupport::TempDir;

namespace {

QString Seed(const char* name) { return QStringLiteral(WMF_CORPUS_DIR "/") + QLatin1String(name); }

QByteArray SeedBytes(const char* name) {
  QFile f(Seed(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Near(uint32_t p, uint32_t want, int tolerance = 8) {
  for (int shift : {0, 8, 16, 24})
    if (std::abs(int((p >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// Pixels of a colour (within a small tolerance) inside [x0,x1) x [y0,y1).
int Count(const platform::Bitmap32& b, int x0, int y0, int x1, int y1, bool (*is)(uint32_t)) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += is(b.Pixel(x, y)) ? 1 : 0;
  return n;
}

bool Dark(uint32_t p) { return ((p >> 16) & 0xFF) < 96 && ((p >> 8) & 0xFF) < 96 && (p & 0xFF) < 96; }
bool NotWhite(uint32_t p) { return (p & 0xFFFFFF) != 0xFFFFFF; }

// A placeable header of the given frame and units per inch before the
// fixture's own records.
QByteArray WithPlaceableFrame(int right, int bottom, int inch) {
  QByteArray data = SeedBytes("lines_polygon_text.wmf");
  const uint16_t words[] = {0xCDD7, 0x9AC6, 0, 0, 0, uint16_t(right), uint16_t(bottom), uint16_t(inch), 0, 0};
  uint16_t check = 0;
  for (uint16_t w : words) check ^= w;
  std::memcpy(data.data(), words, sizeof words);
  std::memcpy(data.data() + 20, &check, 2);
  return data;
}

QByteArray WithLargestRecord(QByteArray data, uint32_t words) {
  std::memcpy(data.data() + 22 + 12, &words, 4);
  return data;
}

// The fixture with its red pen that many units wide.
QByteArray WithPenWidth(QByteArray data, int16_t width) {
  const int pen = data.indexOf(QByteArray("\xFA\x02\0\0\x03\0", 6));
  std::memcpy(data.data() + pen + 4, &width, 2);
  return data;
}

// The fixture with its triangle's second corner moved.
QByteArray WithTriangleCorner(QByteArray data, int16_t x, int16_t y) {
  const int polygon = data.indexOf(QByteArray("\x24\x03\x03\0\x14\0\x1e\0", 8));
  std::memcpy(data.data() + polygon + 8, &x, 2);
  std::memcpy(data.data() + polygon + 10, &y, 2);
  return data;
}

// dib.wmf with its picture's header claiming another size.
QByteArray WithDibSize(QByteArray data, int32_t w, int32_t h) {
  const int dib = data.indexOf(QByteArray("\x28\0\0\0\x02\0\0\0", 8));
  std::memcpy(data.data() + dib + 4, &w, 4);
  std::memcpy(data.data() + dib + 8, &h, 4);
  return data;
}

// dib.wmf with its picture's header size, bit depth or colour count changed.
QByteArray WithDibField(QByteArray data, int offset, uint32_t value, int bytes) {
  const int dib = data.indexOf(QByteArray("\x28\0\0\0\x02\0\0\0", 8));
  std::memcpy(data.data() + dib + offset, &value, size_t(bytes));
  return data;
}

// dib.wmf with a 2 x 1 picture of one bit a pixel and AColours colours.
QByteArray WithDibColours(uint32_t AColours) {
  QByteArray data = WithDibField(WithDibSize(SeedBytes("dib.wmf"), 2, 1), 14, 1, 2);
  return WithDibField(data, 32, AColours, 4);
}

}  // namespace

TEST(Metafile, FormatByExtensionInAnyCase) {
  EXPECT_EQ(platform::MetafileFormatOf("a/b.WmF"), TMetafileFormat::Wmf);
  EXPECT_EQ(platform::MetafileFormatOf("b.emf"), TMetafileFormat::Emf);
  EXPECT_EQ(platform::MetafileFormatOf("wmf"), TMetafileFormat::None);
  EXPECT_EQ(platform::MetafileFormatOf("c.wmf.png"), TMetafileFormat::None);
  EXPECT_TRUE(platform::CanReadMetafile(TMetafileFormat::Wmf));
  EXPECT_FALSE(platform::CanReadMetafile(TMetafileFormat::Emf));
}

TEST(Metafile, LinesPolygonAndTextAtTheirPlaces) {
  TMetafile m;
  m.LoadFromFile(Seed("lines_polygon_text.wmf"));
  ASSERT_EQ(m.Width(), 200);
  ASSERT_EQ(m.Height(), 100);
  const platform::Bitmap32& b = m.Picture();
  EXPECT_TRUE(Near(b.Pixel(100, 10), 0xFFFF0000u)) << std::hex << b.Pixel(100, 10);  // the red line
  EXPECT_TRUE(Near(b.Pixel(12, 10), 0xFFFF0000u)) << std::hex << b.Pixel(12, 10);
  EXPECT_TRUE(Near(b.Pixel(100, 20), 0xFFFFFFFFu)) << std::hex << b.Pixel(100, 20);  // below it, white
  EXPECT_TRUE(Near(b.Pixel(195, 10), 0xFFFFFFFFu)) << std::hex << b.Pixel(195, 10);  // past its end
  EXPECT_TRUE(Near(b.Pixel(50, 45), 0xFF0000FFu)) << std::hex << b.Pixel(50, 45);    // inside the triangle
  EXPECT_TRUE(Near(b.Pixel(25, 80), 0xFFFFFFFFu)) << std::hex << b.Pixel(25, 80);    // beside its tip
  // The text: dark ink right of x = 110 and below y = 40, none above, and in
  // the font's own proportions, so "Lumi" ends well before the right edge.
  EXPECT_GT(Count(b, 110, 40, 200, 75, Dark), 150);
  EXPECT_EQ(Count(b, 100, 15, 200, 38, NotWhite), 0);
  EXPECT_EQ(Count(b, 188, 35, 200, 80, NotWhite), 0);
  EXPECT_EQ(Count(b, 0, 0, 200, 100, [](uint32_t p) { return (p >> 24) != 0xFF; }), 0);  // opaque
}

TEST(Metafile, PicturesInRecordsAreDrawn) {
  // A 2 x 2 picture (bottom row red, green; top row blue, white) stretched
  // over the whole 200 x 100 frame; libwmf blends between the corners.
  TMetafile m;
  m.LoadFromFile(Seed("dib.wmf"));
  ASSERT_EQ(m.Width(), 200);
  const platform::Bitmap32& b = m.Picture();
  EXPECT_TRUE(Near(b.Pixel(2, 2), 0xFF0000FFu, 24)) << std::hex << b.Pixel(2, 2);
  EXPECT_TRUE(Near(b.Pixel(197, 2), 0xFFFFFFFFu, 24)) << std::hex << b.Pixel(197, 2);
  EXPECT_TRUE(Near(b.Pixel(2, 97), 0xFFFF0000u, 24)) << std::hex << b.Pixel(2, 97);
  EXPECT_TRUE(Near(b.Pixel(197, 97), 0xFF00FF00u, 24)) << std::hex << b.Pixel(197, 97);
}

TEST(Metafile, SizeFromThePlaceableHeaderOrTheDrawing) {
  struct Case {
    const char* name;
    QByteArray data;
    int w, h;
  };
  const Case cases[] = {
      {"twips", SeedBytes("shapes.wmf"), 200, 100},                 // 3000 x 1500 at 1440 per inch
      {"half inch", WithPlaceableFrame(200, 100, 192), 100, 50},      // same records, twice the units per inch
      {"no placeable header", SeedBytes("plain.wmf"), 86, 56},       // what the records reach, pen included
      {"35 Mpixel", WithPlaceableFrame(7000, 5000, 96), 7000, 5000},  // above Qt's own 128 MB decode cap
  };
  for (const Case& c : cases) {
    TMetafile m;
    m.LoadFromData(c.data, QString::fromLatin1(c.name));
    EXPECT_EQ(m.Width(), c.w) << c.name;
    EXPECT_EQ(m.Height(), c.h) << c.name;
  }
  // The window the records set spans the whole picture, whatever size the
  // header states: a smaller frame shrinks the drawing, it does not cut it.
  TMetafile half;
  half.LoadFromData(WithPlaceableFrame(100, 50, 96), "half");
  ASSERT_EQ(half.Width(), 100);
  const platform::Bitmap32& b = half.Picture();
  EXPECT_TRUE(Near(b.Pixel(50, 5), 0xFFFF0000u)) << std::hex << b.Pixel(50, 5);
  EXPECT_TRUE(Near(b.Pixel(25, 22), 0xFF0000FFu)) << std::hex << b.Pixel(25, 22);
  EXPECT_GT(Count(b, 55, 20, 100, 38, Dark), 30);
}

TEST(Metafile, BrokenFilesRaiseAndKeepThePicture) {
  TempDir dir;
  const QByteArray good = SeedBytes("lines_polygon_text.wmf");
  struct Case {
    const char* name;
    QByteArray data;
    const char* reason;
  };
  const Case cases[] = {
      {"empty.wmf", QByteArray(), "empty"},
      {"text.wmf", QByteArray("this is not a metafile at all, only words"), ""},
      {"cut.wmf", good.left(good.size() / 2), ""},
      {"header.wmf", good.left(40), ""},
      {"huge.wmf", WithPlaceableFrame(32767, 32767, 96), "too large"},
      {"noinch.wmf", WithPlaceableFrame(200, 100, 0), "no size"},
      {"record.wmf", WithLargestRecord(good, 0x60000000u), "header is broken"},
      {"bigdib.wmf", WithDibSize(SeedBytes("dib.wmf"), 40000, 40000), "too large"},
      {"shortdib.wmf", WithDibSize(SeedBytes("dib.wmf"), 4000, 4000), "cut short"},  // 16 bytes for 16 Mpixels
      // A picture header the bitmap reader cannot walk: it spun there for good (found by the fuzzer).
      {"dibheader.wmf", SeedBytes("dib_header_unwalkable.wmf"), "cut short"},
      {"dibbits.wmf", WithDibField(SeedBytes("dib.wmf"), 14, 7, 2), "cut short"},
      {"dibplanes.wmf", WithDibField(SeedBytes("dib.wmf"), 12, 2, 2), "cut short"},
      // Pixels of one bit, their data all there, but three colours where one bit tells two apart.
      {"dibcolours.wmf", WithDibColours(3), "cut short"},
      {"widepen.wmf", WithPenWidth(good, 9000), "too much work"},  // minutes of stamping, else
      {"farshape.wmf", WithTriangleCorner(good, 30000, 30000), "too much work"},  // counted whole
      // A picture stretched far past the frame: 21 s of interpolating (found by the fuzzer).
      {"stretched.wmf", SeedBytes("dib_stretched_far.wmf"), "too much work"},
  };
  TMetafile m;
  m.LoadFromData(good, "good");
  for (const Case& c : cases) {
    dir.Write(c.name, c.data);
    const QString file = dir.File(c.name);
    try {
      m.LoadFromFile(file);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const EPictureError& e) {
      EXPECT_EQ(e.FileName, file) << c.name;
      EXPECT_TRUE(e.Message.contains(file)) << e.Message.toStdString();
      EXPECT_TRUE(e.Message.contains(QLatin1String(c.reason))) << e.Message.toStdString();
    }
    EXPECT_EQ(m.Width(), 200) << c.name;
    EXPECT_TRUE(Near(m.Picture().Pixel(100, 10), 0xFFFF0000u)) << c.name;
  }
  EXPECT_THROW(m.LoadFromFile(dir.File("missing.wmf")), EPictureError);
  EXPECT_THROW(m.LoadFromFile(dir.Path()), EPictureError);
}
