/*
 * ScriptedV4L2Io stands in for the device calls behind IV4L2Io. Tests fill Nodes, often with
 * ScriptedCamera, push frames and read the counters afterwards. Open maps each new fd to a node
 * index, and Ioctl answers enumeration, format, control and buffer requests from that node.
 * Streaming works like the real driver loop: QBUF queues a buffer index, Poll fills the oldest
 * queued buffer with the oldest pushed frame and moves it to Done, and DQBUF hands it back. One
 * mutex guards all state, because the capture code's streaming thread and the test thread call in
 * at the same time.
 */
#pragma once
// A scripted V4L2 device behind the ioctl seam: nodes, formats, controls,
// a driver that adjusts sizes, and a frame queue the test fills.
#include "platform/dshow/V4L2Device.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <linux/videodev2.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/mman.h>
#include <thread>

namespace testsupport {

struct ScriptedControl {
  uint32_t Id;
  int32_t Min, Max, Step, Default, Value;
};
struct ScriptedSize {
  uint32_t Width, Height;
  std::vector<std::pair<uint32_t, uint32_t>> Intervals;  // numerator, denominator
};
struct ScriptedFormat {
  uint32_t FourCC;
  std::vector<ScriptedSize> Sizes;
};
struct ScriptedNode {
  std::string Path;
  std::string Card;
  // DEVICE_CAPS is set so that the device_caps field is used.
  uint32_t Capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS;
  uint32_t DeviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  bool OpenFails = false;
  std::vector<ScriptedFormat> Formats;
  std::vector<ScriptedControl> Controls;
  // The driver's size choice for a requested size.
  std::function<std::pair<uint32_t, uint32_t>(uint32_t, uint32_t)> Adjust;
  uint32_t StridePadding = 0;  // bytes after each row
};
struct ScriptedFrame {
  uint8_t Luma = 0;  // row y gets luma Luma + y
  uint32_t Flags = 0;
  int BytesUsed = -1;  // -1: the whole image
};

class ScriptedV4L2Io : public platform::dshow::IV4L2Io {
public:
  std::vector<ScriptedNode> Nodes;

  // A pushed frame reaches a buffer only when Poll finds streaming on and a buffer queued.
  void PushFrame(ScriptedFrame f) {
    std::lock_guard<std::mutex> l(M);
    Frames.push_back(f);
  }
  // After Unplug, opening a known path fails with ENODEV, Poll reports POLLERR|POLLHUP, QBUF and
  // DQBUF fail, and STREAMOFF clears buffers but returns ENODEV.
  void Unplug() {
    std::lock_guard<std::mutex> l(M);
    Unplugged = true;
  }
  // Checks the fake keeps: buffers freed while mapped, calls after close.
  int Violations() const {
    std::lock_guard<std::mutex> l(M);
    return FViolations;
  }
  // Mapped is the count of mmap calls minus munmap calls.
  int Mapped() const {
    std::lock_guard<std::mutex> l(M);
    return FMapped;
  }
  // OpenCount is the number of fds opened and not yet closed.
  int OpenCount() const {
    std::lock_guard<std::mutex> l(M);
    return static_cast<int>(Fds.size());
  }
  uint32_t LastStride() const {
    std::lock_guard<std::mutex> l(M);
    return Stride;
  }
  // Frames not yet taken by the streaming thread, and buffers given back to the driver.
  size_t PendingFrames() const {
    std::lock_guard<std::mutex> l(M);
    return Frames.size() + Done.size();
  }
  size_t QueuedBuffers() const {
    std::lock_guard<std::mutex> l(M);
    return Queued.size();
  }
  std::pair<uint32_t, uint32_t> LastInterval() const {
    std::lock_guard<std::mutex> l(M);
    return Interval;
  }

  // Every node is listed, including ones whose open fails.
  std::vector<std::string> ListNodes() override {
    std::vector<std::string> r;
    for (auto& n : Nodes) r.push_back(n.Path);
    return r;
  }
  // Fds count up from 100 and are never reused. For a known path, unplugging gives ENODEV ahead of
  // OpenFails' EACCES; an unknown path gives ENOENT.
  int Open(const std::string& path) override {
    std::lock_guard<std::mutex> l(M);
    for (size_t i = 0; i < Nodes.size(); ++i)
      if (Nodes[i].Path == path) {
        if (Nodes[i].OpenFails || Unplugged) {
          errno = Unplugged ? ENODEV : EACCES;
          return -1;
        }
        const int fd = NextFd++;
        Fds[fd] = i;
        return fd;
      }
    errno = ENOENT;
    return -1;
  }
  int Close(int fd) override {
    std::lock_guard<std::mutex> l(M);
    // Closing an fd that is not open, for example twice, counts as a violation, yet the call still
    // returns 0.
    if (!Fds.erase(fd)) ++FViolations;
    return 0;
  }
  void* Mmap(size_t length, int fd, off_t offset) override {
    std::lock_guard<std::mutex> l(M);
    // The offset picks the buffer, matching QUERYBUF's index * 0x10000: offset 0x20000 maps buffer
    // 2. The length must equal that buffer's size.
    const size_t index = static_cast<size_t>(offset) / 0x10000;
    if (!Fds.count(fd) || index >= Buffers.size() || length != Buffers[index].size()) return MAP_FAILED;
    ++FMapped;
    return Buffers[index].data();
  }
  // The pointer is not checked; only the count goes down.
  int Munmap(void*, size_t) override {
    std::lock_guard<std::mutex> l(M);
    --FMapped;
    return 0;
  }
  // Frames are produced only here, so DQBUF before a successful Poll gets EAGAIN. A buffer already
  // in Done returns POLLIN without filling another. The lock is released before the wake-fd check
  // and the 1 ms sleep, so the test can push frames meanwhile. A signalled wake fd or the deadline
  // returns 0.
  int Poll(int fd, int wakeFd, int timeoutMs) override {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      {
        std::lock_guard<std::mutex> l(M);
        if (!Fds.count(fd)) ++FViolations;
        if (Unplugged) return POLLERR | POLLHUP;
        if (!Done.empty()) return POLLIN;
        if (Streaming && !Frames.empty() && !Queued.empty()) {
          FillNext();
          return POLLIN;
        }
      }
      pollfd w{wakeFd, POLLIN, 0};
      if (::poll(&w, 1, 0) > 0) return 0;
      if (std::chrono::steady_clock::now() >= until) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  int Ioctl(int fd, unsigned long request, void* arg) override {
    std::lock_guard<std::mutex> l(M);
    auto it = Fds.find(fd);
    // An unknown fd counts as a violation and fails with EBADF; requests not handled below fail
    // with ENOTTY.
    if (it == Fds.end()) {
      ++FViolations;
      return Fail(EBADF);
    }
    ScriptedNode& n = Nodes[it->second];
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* c = static_cast<v4l2_capability*>(arg);
        // The struct is zeroed first, so fields not set here read as 0.
        std::memset(c, 0, sizeof *c);
        std::memcpy(c->card, n.Card.c_str(), std::min(n.Card.size(), sizeof c->card));
        c->capabilities = n.Capabilities;
        c->device_caps = n.DeviceCaps;
        return 0;
      }
      case VIDIOC_ENUM_FMT: {
        auto* d = static_cast<v4l2_fmtdesc*>(arg);
        // An index past the last format ends enumeration with EINVAL.
        if (d->index >= n.Formats.size()) return Fail(EINVAL);
        d->pixelformat = n.Formats[d->index].FourCC;
        return 0;
      }
      case VIDIOC_ENUM_FRAMESIZES: {
        auto* s = static_cast<v4l2_frmsizeenum*>(arg);
        const ScriptedFormat* f = FindFormat(n, s->pixel_format);
        if (!f || s->index >= f->Sizes.size()) return Fail(EINVAL);
        s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        s->discrete.width = f->Sizes[s->index].Width;
        s->discrete.height = f->Sizes[s->index].Height;
        return 0;
      }
      case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* iv = static_cast<v4l2_frmivalenum*>(arg);
        const ScriptedFormat* f = FindFormat(n, iv->pixel_format);
        if (!f) return Fail(EINVAL);
        // Intervals are listed only for a size the format has; any other size gives EINVAL.
        for (const ScriptedSize& s : f->Sizes)
          if (s.Width == iv->width && s.Height == iv->height) {
            if (iv->index >= s.Intervals.size()) return Fail(EINVAL);
            iv->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            iv->discrete.numerator = s.Intervals[iv->index].first;
            iv->discrete.denominator = s.Intervals[iv->index].second;
            return 0;
          }
        return Fail(EINVAL);
      }
      case VIDIOC_S_FMT: {
        // A format change is refused with EBUSY while streaming.
        if (Streaming) return Fail(EBUSY);
        auto* f = static_cast<v4l2_format*>(arg);
        // An unknown pixel format falls back to the node's first format.
        if (!FindFormat(n, f->fmt.pix.pixelformat)) f->fmt.pix.pixelformat = n.Formats.at(0).FourCC;
        if (n.Adjust) std::tie(f->fmt.pix.width, f->fmt.pix.height) = n.Adjust(f->fmt.pix.width, f->fmt.pix.height);
        // The stride is always 2 bytes per pixel plus padding, whatever the format. With
        // ScriptedCamera, 640 gives 1280 + 64 = 1344, and sizeimage is 1344 * 480 = 645120. Width,
        // Height and Stride are kept for REQBUFS and FillNext.
        f->fmt.pix.bytesperline = f->fmt.pix.width * 2 + n.StridePadding;
        f->fmt.pix.sizeimage = f->fmt.pix.bytesperline * f->fmt.pix.height;
        Width = f->fmt.pix.width;
        Height = f->fmt.pix.height;
        Stride = f->fmt.pix.bytesperline;
        return 0;
      }
      case VIDIOC_S_PARM: {
        auto* p = static_cast<v4l2_streamparm*>(arg);
        // The interval is stored unchecked so tests can read it through LastInterval.
        Interval = {p->parm.capture.timeperframe.numerator, p->parm.capture.timeperframe.denominator};
        return 0;
      }
      case VIDIOC_QUERYCTRL: {
        auto* q = static_cast<v4l2_queryctrl*>(arg);
        const ScriptedControl* c = FindControl(n, q->id);
        if (!c) return Fail(EINVAL);
        q->type = V4L2_CTRL_TYPE_INTEGER;
        q->minimum = c->Min;
        q->maximum = c->Max;
        q->step = c->Step;
        q->default_value = c->Default;
        q->flags = 0;
        return 0;
      }
      case VIDIOC_G_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        const ScriptedControl* s = FindControl(n, c->id);
        if (!s) return Fail(EINVAL);
        c->value = s->Value;
        return 0;
      }
      case VIDIOC_S_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        ScriptedControl* s = FindControl(n, c->id);
        if (!s) return Fail(EINVAL);
        // Values are clamped to the range and the step is ignored: brightness 100 becomes 64.
        s->Value = std::clamp(c->value, s->Min, s->Max);
        return 0;
      }
      case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        // A count of 0 frees all buffers, and doing that while any are still mapped counts as a
        // violation.
        if (r->count == 0) {
          if (FMapped != 0) ++FViolations;  // buffers freed while still mapped
          Buffers.clear();
          Queued.clear();
          Done.clear();
          return 0;
        }
        // At most 3 buffers are given, and the count is written back. Each buffer is sized from
        // the last S_FMT.
        r->count = std::min<uint32_t>(r->count, 3);
        Buffers.assign(r->count, std::vector<uint8_t>(static_cast<size_t>(Stride) * Height, 0));
        return 0;
      }
      case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->index >= Buffers.size()) return Fail(EINVAL);
        b->length = static_cast<uint32_t>(Buffers[b->index].size());
        // Offsets are spaced 0x10000 apart so Mmap can recover the index.
        b->m.offset = b->index * 0x10000;
        return 0;
      }
      case VIDIOC_QBUF: {
        if (Unplugged) return Fail(ENODEV);
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->index >= Buffers.size()) return Fail(EINVAL);
        Queued.push_back(b->index);
        return 0;
      }
      case VIDIOC_DQBUF: {
        if (Unplugged) return Fail(ENODEV);
        // EAGAIN means no filled buffer is waiting.
        if (Done.empty()) return Fail(EAGAIN);
        *static_cast<v4l2_buffer*>(arg) = Done.front();
        Done.pop_front();
        return 0;
      }
      case VIDIOC_STREAMON:
        Streaming = true;
        return 0;
      case VIDIOC_STREAMOFF:
        Streaming = false;
        // Queued and filled buffers are dropped, but pushed frames stay for the next stream.
        Queued.clear();
        Done.clear();
        return Unplugged ? Fail(ENODEV) : 0;
      default:
        return Fail(ENOTTY);
    }
  }

private:
  static int Fail(int e) {
    errno = e;
    return -1;
  }
  static const ScriptedFormat* FindFormat(const ScriptedNode& n, uint32_t fourcc) {
    for (const ScriptedFormat& f : n.Formats)
      if (f.FourCC == fourcc) return &f;
    return nullptr;
  }
  static ScriptedControl* FindControl(ScriptedNode& n, uint32_t id) {
    for (ScriptedControl& c : n.Controls)
      if (c.Id == id) return &c;
    return nullptr;
  }
  // This runs only from Poll, with M held. The oldest frame goes into the oldest queued buffer:
  // each pixel gets luma Luma + y (wrapping at 256) and chroma 128, while bytes past Width * 2 in
  // each row keep the 0xEE fill. bytesused is the whole buffer unless the frame sets it.
  void FillNext() {
    const ScriptedFrame f = Frames.front();
    Frames.pop_front();
    const uint32_t index = Queued.front();
    Queued.pop_front();
    std::vector<uint8_t>& b = Buffers[index];
    std::fill(b.begin(), b.end(), 0xEE);  // padding that must never show
    for (uint32_t y = 0; y < Height; ++y)
      for (uint32_t x = 0; x < Width * 2; x += 2) {
        b[y * Stride + x] = static_cast<uint8_t>(f.Luma + y);
        b[y * Stride + x + 1] = 128;
      }
    v4l2_buffer done{};
    done.index = index;
    done.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    done.memory = V4L2_MEMORY_MMAP;
    done.flags = f.Flags;
    done.bytesused = f.BytesUsed < 0 ? static_cast<uint32_t>(b.size()) : static_cast<uint32_t>(f.BytesUsed);
    Done.push_back(done);
  }

  // M is mutable so the const getters can lock it.
  mutable std::mutex M;
  std::map<int, size_t> Fds;
  int NextFd = 100;
  bool Unplugged = false;
  bool Streaming = false;
  uint32_t Width = 0, Height = 0, Stride = 0;
  std::pair<uint32_t, uint32_t> Interval{0, 0};
  std::vector<std::vector<uint8_t>> Buffers;
  std::deque<uint32_t> Queued;
  std::deque<v4l2_buffer> Done;
  std::deque<ScriptedFrame> Frames;
  int FMapped = 0;
  int FViolations = 0;
};

// One camera with two YUYV sizes (640x480 at two rates, 1280x720) and an
// MJPG size, brightness, contrast and gain controls, and a driver that
// rounds widths down to a multiple of 64 and pads rows.
inline ScriptedNode ScriptedCamera(const std::string& path = "/dev/video0", const std::string& card = "Scripted Cam") {
  ScriptedNode n;
  n.Path = path;
  n.Card = card;
  n.Formats = {{V4L2_PIX_FMT_YUYV, {{640, 480, {{1, 30}, {1, 15}}}, {1280, 720, {{1, 10}}}}},
               {V4L2_PIX_FMT_MJPEG, {{1920, 1080, {{1, 30}}}}}};
  // Fields run Id, Min, Max, Step, Default, Value, so contrast starts at 32 within 0 to 95.
  n.Controls = {{V4L2_CID_BRIGHTNESS, -64, 64, 1, 0, 0},
                {V4L2_CID_CONTRAST, 0, 95, 1, 32, 32},
                {V4L2_CID_GAIN, 0, 100, 1, 0, 0}};
  // Integer division rounds down: 700 becomes 640, while 640 and 1280 pass unchanged.
  n.Adjust = [](uint32_t w, uint32_t h) { return std::make_pair(w / 64 * 64, h); };
  // 64 bytes of 0xEE follow each row, so a reader that ignores bytesperline picks up padding.
  n.StridePadding = 64;
  return n;
}

}  // namespace testsupport
