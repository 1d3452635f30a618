/*
 * Writes an AVI file as the data comes. Open writes the header block with placeholder counts. Each
 * video frame or audio buffer is appended as one chunk in the movi list and noted in an in-memory
 * index. Close appends idx1 and seeks back to rewrite the header with the final counts and sizes.
 * The public calls take FLock and the private helpers assume it is held. A failed write sets
 * FFailed, after which writes are refused and Close returns false; a chunk that would take the
 * file past MaxFileSize sets FFull and is refused.
 */
#include "platform/dshow/AviWriter.h"

#include <cstring>

namespace platform::dshow {

namespace {
// Packs four characters with MakeFourCC, as in Id("RIFF").
constexpr uint32_t Id(const char (&s)[5]) { return MakeFourCC(s[0], s[1], s[2], s[3]); }
constexpr uint32_t AVIF_HASINDEX = 0x10;
constexpr uint32_t AVIIF_KEYFRAME = 0x10;
}  // namespace

// Closing here still writes the index and final headers.
TAviWriter::~TAviWriter() { Close(); }

bool TAviWriter::IsOpen() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FFile != nullptr;
}

uint32_t TAviWriter::VideoFrames() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FFrames;
}

bool TAviWriter::Put(const void* data, size_t length) {
  // Once a write fails, every later Put is skipped.
  if (FFailed) return false;
  if (length && std::fwrite(data, 1, length, FFile) != length) FFailed = true;
  return !FFailed;
}

bool TAviWriter::Open(const QString& fileName, int width, int height, uint32_t frameRate, uint32_t frameScale,
                      std::optional<TAudioFormat> audio) {
  std::lock_guard<std::mutex> lock(FLock);
  // A second Open while a file is open is refused.
  if (FFile || width <= 0 || height <= 0) return false;
  FFile = std::fopen(fileName.toLocal8Bit().constData(), "wb");
  if (!FFile) return false;
  FFailed = FFull = false;
  FWidth = width;
  FHeight = height;
  // A zero rate or scale falls back to 30 frames per second.
  FRate = frameRate ? frameRate : 30;
  FScale = frameScale ? frameScale : 1;
  // Samples narrower than a byte have no PCM block alignment: no sound stream then.
  FAudio = audio && audio->Channels > 0 && audio->BitsPerSample >= 8 && audio->SampleRate > 0 ? audio : std::nullopt;
  FFrames = 0;
  FAudioBytes = 0;
  FMaxChunk = 0;
  FIndex.clear();
  // riffSize 0 and moviSize 4, which covers only the "movi" type itself.
  WriteHeaders(0, 4);  // placeholders, rewritten by Close
  // The position after "movi" minus 4 is where the type starts; index offsets are taken from
  // there.
  FMoviStart = std::ftell(FFile) - 4;
  return !FFailed;
}

// The header block has a fixed size, so Close can rewrite it in place.
void TAviWriter::WriteHeaders(uint32_t riffSize, uint32_t moviSize) {
  // YUY2 uses 2 bytes per pixel: 640 x 480 -> 614400 bytes.
  const uint32_t frameBytes = static_cast<uint32_t>(FWidth) * 2 * static_cast<uint32_t>(FHeight);
  const bool audio = FAudio.has_value();
  // "strl" 4, strh header 8 and body 56, strf header 8 and a 40-byte bitmap header (18 for the
  // wave format of the sound stream).
  const uint32_t strlVideo = 4 + 8 + 56 + 8 + 40;
  const uint32_t strlAudio = 4 + 8 + 56 + 8 + 18;
  // The 8 before strlVideo is the video LIST header; the sound stream adds its own 8-byte LIST
  // header.
  const uint32_t hdrl = 4 + 8 + 56 + 8 + strlVideo + (audio ? 8 + strlAudio : 0);
  std::fseek(FFile, 0, SEEK_SET);
  PutU32(Id("RIFF"));
  PutU32(riffSize);
  PutU32(Id("AVI "));
  PutU32(Id("LIST"));
  PutU32(hdrl);
  PutU32(Id("hdrl"));
  PutU32(Id("avih"));
  PutU32(56);
  // Microseconds per frame: 1000000 x 1 / 30 = 33333.
  PutU32(static_cast<uint32_t>(1000000ull * FScale / FRate));
  // Maximum bytes per second: 614400 x 30 = 18432000.
  PutU32(static_cast<uint32_t>(static_cast<uint64_t>(frameBytes) * FRate / FScale));
  PutU32(0);
  PutU32(AVIF_HASINDEX);
  PutU32(FFrames);
  PutU32(0);
  PutU32(audio ? 2 : 1);
  // The largest chunk written so far, or one full frame before any.
  PutU32(FMaxChunk ? FMaxChunk : frameBytes);
  PutU32(static_cast<uint32_t>(FWidth));
  PutU32(static_cast<uint32_t>(FHeight));
  for (int i = 0; i < 4; ++i) PutU32(0);
  // Video stream.
  PutU32(Id("LIST"));
  PutU32(strlVideo);
  PutU32(Id("strl"));
  PutU32(Id("strh"));
  PutU32(56);
  PutU32(Id("vids"));
  PutU32(Id("YUY2"));
  PutU32(0);  // flags
  PutU32(0);  // priority, language
  PutU32(0);  // initial frames
  PutU32(FScale);
  PutU32(FRate);
  PutU32(0);  // start
  PutU32(FFrames);
  PutU32(frameBytes);
  PutU32(0xFFFFFFFFu);  // quality: default
  PutU32(0);            // sample size: varies
  const uint16_t frame[4] = {0, 0, static_cast<uint16_t>(FWidth), static_cast<uint16_t>(FHeight)};
  Put(frame, sizeof frame);
  PutU32(Id("strf"));
  PutU32(40);
  PutU32(40);
  PutU32(static_cast<uint32_t>(FWidth));
  PutU32(static_cast<uint32_t>(FHeight));
  // One plane, 16 bits per pixel.
  const uint16_t planesBits[2] = {1, 16};
  Put(planesBits, sizeof planesBits);
  PutU32(Id("YUY2"));
  PutU32(frameBytes);
  for (int i = 0; i < 4; ++i) PutU32(0);
  if (audio) {
    const TAudioFormat& a = *FAudio;
    // Stereo 16-bit gives 4 bytes per block; at 44100 Hz that is 176400 bytes per second.
    const uint16_t blockAlign = static_cast<uint16_t>(a.Channels * (a.BitsPerSample / 8));
    const uint32_t bytesPerSec = static_cast<uint32_t>(a.SampleRate) * blockAlign;
    PutU32(Id("LIST"));
    PutU32(strlAudio);
    PutU32(Id("strl"));
    PutU32(Id("strh"));
    PutU32(56);
    PutU32(Id("auds"));
    PutU32(0);
    PutU32(0);
    PutU32(0);
    PutU32(0);
    // Scale blockAlign and rate bytesPerSec make one unit a sample frame, so the length below
    // counts sample frames.
    PutU32(blockAlign);
    PutU32(bytesPerSec);
    PutU32(0);
    PutU32(static_cast<uint32_t>(FAudioBytes / blockAlign));
    PutU32(bytesPerSec);
    PutU32(0xFFFFFFFFu);
    PutU32(blockAlign);
    const uint16_t none[4] = {0, 0, 0, 0};
    Put(none, sizeof none);
    PutU32(Id("strf"));
    PutU32(18);
    // Format tag 1 is PCM.
    const uint16_t tagChannels[2] = {1, static_cast<uint16_t>(a.Channels)};
    Put(tagChannels, sizeof tagChannels);
    PutU32(static_cast<uint32_t>(a.SampleRate));
    PutU32(bytesPerSec);
    const uint16_t tail[3] = {blockAlign, static_cast<uint16_t>(a.BitsPerSample), 0};
    Put(tail, sizeof tail);
  }
  PutU32(Id("LIST"));
  PutU32(moviSize);
  PutU32(Id("movi"));
}

bool TAviWriter::WriteChunk(uint32_t id, const uint8_t* data, size_t length, int rows, int rowBytes, int stride) {
  if (!FFile || FFailed || FFull) return false;
  const long pos = std::ftell(FFile);
  // The projected size after this chunk's header, data and pad byte, plus the whole index with
  // this entry and the idx1 header, so Close always has room for the index.
  const uint64_t after = static_cast<uint64_t>(pos) + 8 + length + (length & 1) +
                         16ull * (FIndex.size() + 1) + 8;
  if (after > MaxFileSize) {
    FFull = true;
    return false;
  }
  PutU32(id);
  PutU32(static_cast<uint32_t>(length));
  if (rows > 0) {
    // Copies row by row, leaving out the padding between rows stride bytes apart.
    for (int y = 0; y < rows; ++y) Put(data + static_cast<size_t>(y) * static_cast<size_t>(stride), static_cast<size_t>(rowBytes));
  } else {
    Put(data, length);
  }
  // RIFF chunks are padded to an even length while the size field keeps the odd length.
  if (length & 1) Put("", 1);
  if (FFailed) return false;
  // The offset of the chunk header, counted from the movi type.
  FIndex.push_back({id, static_cast<uint32_t>(pos - FMoviStart), static_cast<uint32_t>(length)});
  if (length > FMaxChunk) FMaxChunk = static_cast<uint32_t>(length);
  return true;
}

bool TAviWriter::WriteVideoFrame(const uint8_t* yuy2, int stride) {
  std::lock_guard<std::mutex> lock(FLock);
  const int rowBytes = FWidth * 2;
  // A stride below the row width would make rows overlap.
  if (!yuy2 || stride < rowBytes) return false;
  if (!WriteChunk(Id("00db"), yuy2, static_cast<size_t>(rowBytes) * static_cast<size_t>(FHeight), FHeight, rowBytes,
                  stride))
    return false;
  // Counts only frames actually written; frames refused after the size limit are not counted.
  ++FFrames;
  return true;
}

bool TAviWriter::WriteAudio(const uint8_t* data, size_t length) {
  std::lock_guard<std::mutex> lock(FLock);
  if (!FAudio || !data || length == 0) return false;
  if (!WriteChunk(Id("01wb"), data, length, 0, 0, 0)) return false;
  FAudioBytes += length;
  return true;
}

bool TAviWriter::Close() {
  std::lock_guard<std::mutex> lock(FLock);
  if (!FFile) return false;
  const long moviEnd = std::ftell(FFile);
  PutU32(Id("idx1"));
  PutU32(static_cast<uint32_t>(FIndex.size() * 16));
  for (const IndexEntry& e : FIndex) {
    PutU32(e.Id);
    // Every chunk is marked as a key frame; uncompressed video and PCM have no dependent chunks.
    PutU32(AVIIF_KEYFRAME);
    PutU32(e.Offset);
    PutU32(e.Size);
  }
  const long end = std::ftell(FFile);
  // The header block has a fixed size, so it is rewritten in place with the final counts.
  WriteHeaders(static_cast<uint32_t>(end - 8), static_cast<uint32_t>(moviEnd - FMoviStart));
  const bool ok = !FFailed && std::fclose(FFile) == 0;
  // Cleared so IsOpen reports false and a new Open is accepted.
  FFile = nullptr;
  return ok;
}

}  // namespace platform::dshow
