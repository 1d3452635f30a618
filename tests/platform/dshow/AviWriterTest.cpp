/*
 * Checks the AVI files that TAviWriter produces by reading them back with small RIFF helpers. They
 * check the header list with its main header and stream formats, the movi list of video and audio
 * chunks in the order they were written, and the idx1 index that points into movi. Each test opens
 * a writer, writes frames and audio, closes it and reads the file, and also covers refused input
 * and audio formats the writer drops.
 */
#include "platform/dshow/AviWriter.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cstring>

using namespace platform::dshow;

namespace {

// memcpy allows reads at any alignment. Bytes are taken in host order, which matches RIFF's
// little-endian fields only on little-endian hosts.
uint32_t U32(const QByteArray& b, qsizetype at) {
  uint32_t v;
  std::memcpy(&v, b.constData() + at, 4);
  return v;
}
QByteArray Id(const QByteArray& b, qsizetype at) { return b.mid(at, 4); }

// A chunk's Offset points past its 8-byte id-and-size header.
struct Chunk {
  QByteArray Id;
  qsizetype Offset;  // of the data
  uint32_t Size;
};

// Walks a RIFF list body and gives its chunks (lists as one chunk each).
std::vector<Chunk> Chunks(const QByteArray& b, qsizetype from, qsizetype to) {
  std::vector<Chunk> r;
  // The loop stops when fewer than 8 bytes remain for a header.
  while (from + 8 <= to) {
    const uint32_t size = U32(b, from + 4);
    r.push_back({Id(b, from), from + 8, size});
    // Odd sizes are followed by one pad byte: a 5-byte chunk advances 8 + 5 + 1 = 14 bytes.
    from += 8 + size + (size & 1);
  }
  return r;
}

}  // namespace

TEST(AviWriter, VideoOnlyFileHasHeadersFramesAndIndex) {
  testsupport::TempDir dir;
  // YUY2 uses 2 bytes per pixel, so each 12-byte row is followed by 4 padding bytes of 0xEE in the
  // 16-byte stride, and that padding must not reach the file.
  const int w = 6, h = 4, stride = 16;
  std::vector<uint8_t> frame(stride * h, 0xEE);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 2; ++x) frame[y * stride + x] = static_cast<uint8_t>(y * 16 + x);
  TAviWriter avi;
  ASSERT_TRUE(avi.Open(dir.File("a.avi"), w, h, 30, 1, std::nullopt));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(avi.WriteVideoFrame(frame.data(), stride));
  EXPECT_FALSE(avi.WriteAudio(frame.data(), 4)) << "no audio stream";
  ASSERT_TRUE(avi.Close());

  const QByteArray b = dir.Read("a.avi");
  ASSERT_EQ(Id(b, 0), "RIFF");
  // The RIFF size leaves out the 8 bytes of the RIFF id and size.
  EXPECT_EQ(U32(b, 4), static_cast<uint32_t>(b.size() - 8));
  EXPECT_EQ(Id(b, 8), "AVI ");
  const auto top = Chunks(b, 12, b.size());
  // The top level holds the hdrl list, the movi list and idx1.
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].Id, "LIST");
  EXPECT_EQ(Id(b, top[0].Offset), "hdrl");
  // avih data starts after the 4-byte "hdrl" type and avih's own 8-byte header.
  const qsizetype avih = top[0].Offset + 4 + 8;
  EXPECT_EQ(Id(b, avih - 8), "avih");
  EXPECT_EQ(U32(b, avih + 16), 3u);  // total frames
  EXPECT_EQ(U32(b, avih + 24), 1u);  // streams
  EXPECT_EQ(U32(b, avih + 32), static_cast<uint32_t>(w));
  EXPECT_EQ(U32(b, avih + 36), static_cast<uint32_t>(h));
  EXPECT_TRUE(b.indexOf("vids") > 0 && b.indexOf("YUY2") > 0);
  EXPECT_EQ(Id(b, top[1].Offset), "movi");
  // movi chunks run from after the 4-byte "movi" type to the end of the list data.
  const auto movi = Chunks(b, top[1].Offset + 4, top[1].Offset + top[1].Size);
  ASSERT_EQ(movi.size(), 3u);
  for (const Chunk& c : movi) {
    EXPECT_EQ(c.Id, "00db");
    // Each frame is 6 * 2 * 4 = 48 bytes.
    ASSERT_EQ(c.Size, static_cast<uint32_t>(w * 2 * h));
    for (int y = 0; y < h; ++y)
      EXPECT_EQ(b.mid(c.Offset + y * w * 2, w * 2),
                QByteArray(reinterpret_cast<const char*>(frame.data() + y * stride), w * 2))
          << "rows are packed without the stride padding";
  }
  EXPECT_EQ(top[2].Id, "idx1");
  // Each index entry has 16 bytes: id, flags, offset and size.
  ASSERT_EQ(top[2].Size, 3u * 16);
  for (int i = 0; i < 3; ++i) {
    const qsizetype e = top[2].Offset + i * 16;
    EXPECT_EQ(Id(b, e), "00db");
    // Offsets count from the "movi" list type.
    EXPECT_EQ(top[1].Offset + U32(b, e + 8) + 8, movi[static_cast<size_t>(i)].Offset);
    EXPECT_EQ(U32(b, e + 12), movi[static_cast<size_t>(i)].Size);
  }
}

TEST(AviWriter, AudioStreamCarriesPcmChunksAndItsFormat) {
  testsupport::TempDir dir;
  // A 4x2 YUY2 frame takes 16 bytes, with a stride of 8.
  std::vector<uint8_t> frame(4 * 2 * 2, 0x80);
  const uint8_t pcm[6] = {1, 2, 3, 4, 5, 6};  // odd sizes get a pad byte
  TAviWriter avi;
  ASSERT_TRUE(avi.Open(dir.File("b.avi"), 4, 2, 15, 1, TAudioFormat{22050, 1, 16}));
  ASSERT_TRUE(avi.WriteAudio(pcm, 6));
  ASSERT_TRUE(avi.WriteVideoFrame(frame.data(), 8));
  ASSERT_TRUE(avi.WriteAudio(pcm, 5));
  ASSERT_TRUE(avi.Close());
  const QByteArray b = dir.Read("b.avi");
  EXPECT_EQ(U32(b, 4), static_cast<uint32_t>(b.size() - 8));
  const auto top = Chunks(b, 12, b.size());
  ASSERT_EQ(top.size(), 3u);
  const qsizetype avih = top[0].Offset + 4 + 8;
  // The main header now counts two streams.
  EXPECT_EQ(U32(b, avih + 24), 2u);
  const qsizetype auds = b.indexOf("auds");
  ASSERT_GT(auds, 0);
  const qsizetype strf = b.indexOf("strf", auds);
  // An 18-byte strf is a WAVEFORMATEX including its cbSize field.
  EXPECT_EQ(U32(b, strf + 4), 18u);
  EXPECT_EQ(U32(b, strf + 8) & 0xFFFF, 1u);           // PCM
  EXPECT_EQ(U32(b, strf + 8) >> 16, 1u);              // channels
  EXPECT_EQ(U32(b, strf + 12), 22050u);               // rate
  // 22050 Hz * 1 channel * 2 bytes = 44100 bytes per second.
  EXPECT_EQ(U32(b, strf + 16), 44100u);               // bytes per second
  const auto movi = Chunks(b, top[1].Offset + 4, top[1].Offset + top[1].Size);
  ASSERT_EQ(movi.size(), 3u);
  // Chunks follow the write order: audio, video, audio.
  EXPECT_EQ(movi[0].Id, "01wb");
  EXPECT_EQ(movi[1].Id, "00db");
  EXPECT_EQ(movi[2].Id, "01wb");
  // The size field says 5 even though a pad byte follows, which Chunks skips.
  EXPECT_EQ(movi[2].Size, 5u);
  EXPECT_EQ(b.mid(movi[2].Offset, 5), QByteArray("\x01\x02\x03\x04\x05", 5));
  // The index holds one entry for each of the three chunks.
  EXPECT_EQ(top[2].Size, 3u * 16);
}

TEST(AviWriter, RefusesBadInputAndUnwritablePlaces) {
  testsupport::TempDir dir;
  TAviWriter avi;
  // Open fails when the folder is missing and when the width is zero.
  EXPECT_FALSE(avi.Open(dir.File("missing/folder/c.avi"), 4, 2, 30, 1, std::nullopt));
  EXPECT_FALSE(avi.Open(dir.File("c.avi"), 0, 2, 30, 1, std::nullopt));
  ASSERT_TRUE(avi.Open(dir.File("c.avi"), 4, 2, 30, 1, std::nullopt));
  std::vector<uint8_t> frame(16);
  // A 4-pixel row needs 8 bytes, so a stride of 6 is refused.
  EXPECT_FALSE(avi.WriteVideoFrame(frame.data(), 6)) << "stride shorter than a row";
  EXPECT_FALSE(avi.WriteVideoFrame(nullptr, 8));
  EXPECT_TRUE(avi.Close());
  EXPECT_FALSE(avi.Close()) << "closing twice";
}

TEST(AviWriter, SamplesNarrowerThanAByteGiveAVideoOnlyFile) {
  testsupport::TempDir dir;
  std::vector<uint8_t> frame(4 * 2 * 2, 0x80);
  const uint8_t pcm[4] = {1, 2, 3, 4};
  TAviWriter avi;
  // 4-bit samples are dropped: WriteAudio fails, and the file has one stream and no auds header.
  ASSERT_TRUE(avi.Open(dir.File("d.avi"), 4, 2, 30, 1, TAudioFormat{8000, 1, 4}));
  EXPECT_FALSE(avi.WriteAudio(pcm, 4));
  ASSERT_TRUE(avi.WriteVideoFrame(frame.data(), 8));
  ASSERT_TRUE(avi.Close());
  const QByteArray b = dir.Read("d.avi");
  const auto top = Chunks(b, 12, b.size());
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(U32(b, top[0].Offset + 4 + 8 + 24), 1u) << "one stream";
  EXPECT_EQ(b.indexOf("auds"), -1);
}
