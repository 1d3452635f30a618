/*
 * Checks WAV parsing and the play-a-file path. Small helpers assemble RIFF files from
 * little-endian fields and chunks, so each case spells out the exact bytes the parser sees. The
 * ParseWav cases list the formats that are accepted and check that a rejected file leaves the
 * WavSound with empty Frames and a SampleRate of 0. The PlaySoundFile fixture installs a counting
 * device factory in SetUp and puts the previous factory back in TearDown, so a test can show
 * whether a device was ever asked for.
 */
#include "platform/sound/Sound.h"

#include "tests/support/TempDir.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <vector>

using platform::WavSound;

namespace {

// RIFF fields are little-endian, so 8000 (0x1F40) is written as the bytes 40 1F 00 00.
QByteArray U32(quint32 v) {
  QByteArray b(4, '\0');
  qToLittleEndian(v, b.data());
  return b;
}

QByteArray U16(quint16 v) {
  QByteArray b(2, '\0');
  qToLittleEndian(v, b.data());
  return b;
}

// declaredSize lets a case write a length field that disagrees with the body. The default of -1
// writes the body's real size.
QByteArray Chunk(const char* id, const QByteArray& body, qint64 declaredSize = -1) {
  QByteArray c(id, 4);
  c += U32(declaredSize < 0 ? quint32(body.size()) : quint32(declaredSize));
  c += body;
  // RIFF pads an odd-sized body with one zero byte that the size field does not count, so
  // Samples(3) makes a 12-byte chunk: 4 + 4 + 3 + 1.
  if (body.size() & 1) c += '\0';
  return c;
}

QByteArray Fmt(int tag, int channels, int rate, int bits, int blockAlign = -1, int extra = 0) {
  // The default is bytes per frame, so 2 channels at 16 bits gives 4. Passing a value explicitly
  // lets a case make this field contradict the channel and bit counts.
  if (blockAlign < 0) blockAlign = channels * bits / 8;
  QByteArray f = U16(quint16(tag)) + U16(quint16(channels)) + U32(quint32(rate)) +
                 U32(quint32(rate * blockAlign)) + U16(quint16(blockAlign)) + U16(quint16(bits));
  // The fields make 16 bytes (2+2+4+4+2+2), and the byte-rate field is rate times blockAlign.
  // extra appends zeros to make a longer fmt chunk, which must still be accepted.
  return f + QByteArray(extra, '\0');
}

// The RIFF size counts the "WAVE" tag and the chunks, but not the 8-byte "RIFF" header and size
// field.
QByteArray Riff(const QByteArray& chunks) { return "RIFF" + U32(quint32(4 + chunks.size())) + "WAVE" + chunks; }

QByteArray Samples(int n) {
  QByteArray s;
  // Writes bytes 0, 7, 14 and so on, so a dropped or shifted byte changes the expected frames.
  for (int i = 0; i < n; ++i) s += char(i * 7);
  return s;
}

TEST(ParseWav, AcceptsPcmOfEightAndSixteenBits) {
  struct Case {
    const char* name;
    QByteArray file;
    int rate, channels, bits;
    QByteArray frames;
  };
  // A 16-bit stereo frame is 4 bytes, so 10 data bytes hold two whole frames and 8 bytes are kept.
  // A data size far past the end is cut to the 6 bytes that are actually present.
  const Case cases[] = {
      {"8-bit mono", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8)) + Chunk("data", Samples(5))), 8000, 1, 8, Samples(5)},
      {"16-bit stereo", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16)) + Chunk("data", Samples(16))), 44100, 2, 16,
       Samples(16)},
      {"longer fmt chunk and an odd chunk before the data",
       Riff(Chunk("fmt ", Fmt(1, 1, 22050, 16, -1, 2)) + Chunk("LIST", Samples(3)) + Chunk("data", Samples(8))),
       22050, 1, 16, Samples(8)},
      {"data before fmt", Riff(Chunk("data", Samples(4)) + Chunk("fmt ", Fmt(1, 2, 11025, 8))), 11025, 2, 8,
       Samples(4)},
      {"partial last frame dropped", Riff(Chunk("fmt ", Fmt(1, 2, 8000, 16)) + Chunk("data", Samples(10))), 8000, 2,
       16, Samples(8)},
      {"data size beyond the end is cut to the file",
       Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16))) + "data" + U32(0xFFFFFFF0u) + Samples(6), 8000, 1, 16, Samples(6)},
  };
  for (const Case& c : cases) {
    WavSound s;
    ASSERT_TRUE(platform::ParseWav(c.file, s)) << c.name;
    EXPECT_EQ(s.SampleRate, c.rate) << c.name;
    EXPECT_EQ(s.Channels, c.channels) << c.name;
    EXPECT_EQ(s.BitsPerSample, c.bits) << c.name;
    EXPECT_EQ(s.Frames, c.frames) << c.name;
  }
}

TEST(ParseWav, RejectsWhatItCannotPlay) {
  const QByteArray data = Chunk("data", Samples(8));
  struct Case {
    const char* name;
    QByteArray file;
  };
  // "no channels" passes blockAlign 2 explicitly, since the default would compute 0. "block size
  // disagrees" gives 2 where 2×16/8 is 4, and "short fmt chunk" keeps 14 of the 16 bytes.
  const Case cases[] = {
      {"empty", QByteArray()},
      {"header only", QByteArray("RIFF")},
      {"not RIFF", "RIFX" + Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8)) + data).mid(4)},
      {"not WAVE", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8)) + data).replace("WAVE", "AVI ")},
      {"float samples", Riff(Chunk("fmt ", Fmt(3, 1, 8000, 32)) + data)},
      {"24-bit", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 24)) + data)},
      {"three channels", Riff(Chunk("fmt ", Fmt(1, 3, 8000, 16)) + data)},
      {"no channels", Riff(Chunk("fmt ", Fmt(1, 0, 8000, 16, 2)) + data)},
      {"block size disagrees", Riff(Chunk("fmt ", Fmt(1, 2, 8000, 16, 2)) + data)},
      {"rate zero", Riff(Chunk("fmt ", Fmt(1, 1, 0, 8)) + data)},
      {"short fmt chunk", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8).left(14)) + data)},
      {"fmt chunk past the end", Riff(data) + "fmt " + U32(16) + Fmt(1, 1, 8000, 8).left(10)},
      {"no fmt chunk", Riff(data)},
      {"no data chunk", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8)))},
      {"no whole frame", Riff(Chunk("fmt ", Fmt(1, 2, 8000, 16)) + Chunk("data", Samples(3)))},
      {"a text file", QByteArray("this is not a sound at all, just some words\n")},
  };
  for (const Case& c : cases) {
    WavSound s;
    // A nonzero start value shows that a failed parse resets SampleRate to 0 and does not just
    // leave it alone.
    s.SampleRate = 1;
    EXPECT_FALSE(platform::ParseWav(c.file, s)) << c.name;
    EXPECT_TRUE(s.Frames.isEmpty()) << c.name;
    EXPECT_EQ(s.SampleRate, 0) << c.name;
  }
}

// Records what would have been played; counts how often a device was asked for.
struct FakeOutput {
  // Counts every factory call, including the ones that return no device.
  int Opened = 0;
  bool HaveDevice = true;
  // Copies of each sound passed to Play, in call order.
  std::vector<WavSound> Played;
};

class FakeDevice : public platform::SoundDevice {
public:
  explicit FakeDevice(FakeOutput& out) : FOut(out) {}
  bool Play(const WavSound& sound) override {
    FOut.Played.push_back(sound);
    return true;
  }

private:
  // A reference into the fixture, so a FakeDevice must not outlive the PlaySoundFile test object.
  FakeOutput& FOut;
};

class PlaySoundFile : public ::testing::Test {
protected:
  void SetUp() override {
    // The lambda reads FOut when it is called, so a test can clear HaveDevice after SetUp has run.
    FPrevious = platform::SetSoundDeviceFactory([this]() -> std::unique_ptr<platform::SoundDevice> {
      ++FOut.Opened;
      if (!FOut.HaveDevice) return nullptr;
      return std::make_unique<FakeDevice>(FOut);
    });
  }
  void TearDown() override { platform::SetSoundDeviceFactory(FPrevious); }

  FakeOutput FOut;
  testsupport::TempDir FDir;
  platform::SoundDeviceFactory FPrevious;
};

TEST_F(PlaySoundFile, PlaysAWellFormedFileOnce) {
  FDir.Write("ok.wav", Riff(Chunk("fmt ", Fmt(1, 2, 22050, 16)) + Chunk("data", Samples(40))));
  EXPECT_TRUE(platform::PlaySoundFile(FDir.File("ok.wav")));
  ASSERT_EQ(FOut.Played.size(), 1u);
  EXPECT_EQ(FOut.Played[0].SampleRate, 22050);
  EXPECT_EQ(FOut.Played[0].Channels, 2);
  // 40 data bytes at 4 bytes per stereo 16-bit frame make 10 frames.
  EXPECT_EQ(FOut.Played[0].FrameCount(), 10);
}

TEST_F(PlaySoundFile, MissingOrBrokenFilesNeverReachTheDevice) {
  FDir.Write("text.wav", "RIFF....WAVEfmt nonsense");
  FDir.Write("cut.wav", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8))).left(30));
  FDir.Write("empty.wav", QByteArray());
  const QString files[] = {FDir.File("missing.wav"), FDir.File("text.wav"), FDir.File("cut.wav"),
                           FDir.File("empty.wav"), FDir.Path(), QString()};
  for (const QString& f : files) {
    EXPECT_FALSE(platform::PlaySoundFile(f)) << f.toStdString();
  }
  // Zero openings shows that each file is rejected before any device is requested.
  EXPECT_EQ(FOut.Opened, 0);
  EXPECT_TRUE(FOut.Played.empty());
}

TEST_F(PlaySoundFile, NoDeviceReturnsFalseWithoutPlaying) {
  FOut.HaveDevice = false;
  FDir.Write("ok.wav", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8)) + Chunk("data", Samples(8))));
  EXPECT_FALSE(platform::PlaySoundFile(FDir.File("ok.wav")));
  // The factory was asked once, and its null result ends playback without an error being thrown.
  EXPECT_EQ(FOut.Opened, 1);
  EXPECT_TRUE(FOut.Played.empty());
}

TEST_F(PlaySoundFile, OversizedFilesAreNotRead) {
  QByteArray big = Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8))) + "data" + U32(0xFFFFFFFFu);
  // Makes the file 16 bytes longer than MaxWavFileBytes, so the size limit, and not the contents,
  // decides the outcome.
  big.resize(platform::MaxWavFileBytes + 16);
  FDir.Write("big.wav", big);
  EXPECT_FALSE(platform::PlaySoundFile(FDir.File("big.wav")));
  EXPECT_EQ(FOut.Opened, 0);
}

}  // namespace
