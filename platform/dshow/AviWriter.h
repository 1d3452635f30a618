#pragma once
// Writes an AVI file: uncompressed YUY2 video, and PCM audio when an audio
// format is given. Frames and audio may come from different threads.
#include "platform/dshow/CaptureBackend.h"

#include <cstdio>
#include <mutex>
#include <optional>

namespace platform::dshow {

class TAviWriter {
public:
  TAviWriter() = default;
  ~TAviWriter();
  TAviWriter(const TAviWriter&) = delete;
  TAviWriter& operator=(const TAviWriter&) = delete;

  // frameRate / frameScale frames per second.
  bool Open(const QString& fileName, int width, int height, uint32_t frameRate, uint32_t frameScale,
            std::optional<TAudioFormat> audio);
  // One YUY2 frame of the opened size, rows Stride bytes apart.
  bool WriteVideoFrame(const uint8_t* yuy2, int stride);
  bool WriteAudio(const uint8_t* data, size_t length);
  // Writes the index and the final sizes; false when any write failed.
  bool Close();
  bool IsOpen() const;
  uint32_t VideoFrames() const;

  // One RIFF file holds at most this much; later chunks are refused.
  static constexpr uint64_t MaxFileSize = 1ull << 30;

private:
  struct IndexEntry {
    uint32_t Id;
    uint32_t Offset;
    uint32_t Size;
  };
  bool WriteChunk(uint32_t id, const uint8_t* data, size_t length, int rows, int rowBytes, int stride);
  void WriteHeaders(uint32_t riffSize, uint32_t moviSize);
  bool Put(const void* data, size_t length);
  bool PutU32(uint32_t v) { return Put(&v, 4); }

  mutable std::mutex FLock;
  std::FILE* FFile = nullptr;
  bool FFailed = false;
  bool FFull = false;
  int FWidth = 0;
  int FHeight = 0;
  uint32_t FRate = 30;
  uint32_t FScale = 1;
  std::optional<TAudioFormat> FAudio;
  uint32_t FFrames = 0;
  uint64_t FAudioBytes = 0;
  uint32_t FMaxChunk = 0;
  long FMoviStart = 0;  // file position of the "movi" list type
  std::vector<IndexEntry> FIndex;
};

}  // namespace platform::dshow
