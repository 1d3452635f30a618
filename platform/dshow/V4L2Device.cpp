/*
 * Drives Video4Linux2 capture nodes through IV4L2Io; the system implementation makes the real
 * calls, and tests can supply another. EnumerateV4L2Devices lists nodes that can both capture and
 * stream. Formats walks pixel formats, sizes and intervals, and SetFormat records the size, stride
 * and interval the driver chose. Start maps the driver's buffers and runs StreamLoop on a thread,
 * which polls the node and an eventfd, dequeues each filled buffer, hands it to the callback and
 * queues it again. Stop writes the eventfd, joins the thread, stops the stream and unmaps the
 * buffers. FLock guards the format and stride that the thread reads.
 */
#include "platform/dshow/V4L2Device.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform::dshow {

namespace {

class TSystemV4L2Io final : public IV4L2Io {
public:
  // Only "video" followed by digits counts, so "video" and "video10x" are skipped. Sorting on the
  // number puts video2 before video10, which a sort by name would not.
  std::vector<std::string> ListNodes() override {
    std::vector<std::pair<long, std::string>> found;
    if (DIR* dir = ::opendir("/dev")) {
      while (dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (std::strncmp(n, "video", 5) != 0 || n[5] == '\0') continue;
        char* end = nullptr;
        const long number = std::strtol(n + 5, &end, 10);
        if (*end != '\0') continue;
        found.emplace_back(number, std::string("/dev/") + n);
      }
      ::closedir(dir);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> nodes;
    for (auto& f : found) nodes.push_back(f.second);
    return nodes;
  }
  // The node is opened non-blocking, so a dequeue with no frame ready returns EAGAIN instead of
  // hanging the stream thread.
  int Open(const std::string& path) override { return ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); }
  int Close(int fd) override { return ::close(fd); }
  int Ioctl(int fd, unsigned long request, void* arg) override {
    int r;
    // Interrupted calls are retried, so callers never see EINTR from this method.
    do {
      r = ::ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
  }
  void* Mmap(size_t length, int fd, off_t offset) override {
    return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
  }
  int Munmap(void* address, size_t length) override { return ::munmap(address, length); }
  // Returns only the device's events. When only the wake descriptor is ready this is 0, which the
  // stream loop treats like a timeout before it rechecks its stop flag.
  int Poll(int fd, int wakeFd, int timeoutMs) override {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int r = ::poll(fds, 2, timeoutMs);
    if (r <= 0) return r;
    return fds[0].revents;
  }
};

int BitCountOf(uint32_t fourcc) {
  switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
    case V4L2_PIX_FMT_YVYU:
    case V4L2_PIX_FMT_RGB565:
      return 16;
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_YUV420:
    case V4L2_PIX_FMT_YVU420:
      return 12;
    case V4L2_PIX_FMT_GREY:
      return 8;
    case V4L2_PIX_FMT_RGB32:
    case V4L2_PIX_FMT_BGR32:
    case V4L2_PIX_FMT_XBGR32:
    case V4L2_PIX_FMT_XRGB32:
      return 32;
    default:
      return 24;  // RGB24 and compressed formats, as their headers give it
  }
}

// The V4L2 control behind each picture property; 0 when there is none.
constexpr uint32_t kControlIds[VideoProcAmpPropertyCount] = {
    V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_HUE,  V4L2_CID_SATURATION,
    V4L2_CID_SHARPNESS,  V4L2_CID_GAMMA,    V4L2_CID_COLORFX, V4L2_CID_WHITE_BALANCE_TEMPERATURE,
    V4L2_CID_BACKLIGHT_COMPENSATION, V4L2_CID_GAIN};

// The card field is a fixed array that need not end in NUL, so its size bounds the length.
QString CardName(const v4l2_capability& cap) {
  const char* card = reinterpret_cast<const char*>(cap.card);
  return QString::fromUtf8(card, static_cast<qsizetype>(strnlen(card, sizeof(cap.card))));
}

}  // namespace

std::shared_ptr<IV4L2Io> SystemV4L2Io() { return std::make_shared<TSystemV4L2Io>(); }

std::vector<TDeviceInfo> EnumerateV4L2Devices(IV4L2Io& io) {
  std::vector<TDeviceInfo> devices;
  for (const std::string& node : io.ListNodes()) {
    const int fd = io.Open(node);
    if (fd < 0) continue;
    v4l2_capability cap{};
    if (io.Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
      // capabilities covers the whole physical device and device_caps this node alone, so a node
      // without capture of its own is left out.
      const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
      if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING))
        devices.push_back({CardName(cap), QString::fromStdString(node)});
    }
    io.Close(fd);
  }
  return devices;
}

// Returns null when the node cannot be opened, for example when the camera was removed after
// listing.
std::unique_ptr<TV4L2Device> TV4L2Device::Open(std::shared_ptr<IV4L2Io> io, const TDeviceInfo& device) {
  const int fd = io->Open(device.Id.toStdString());
  if (fd < 0) return nullptr;
  return std::unique_ptr<TV4L2Device>(new TV4L2Device(std::move(io), fd, device.Name));
}

// If eventfd fails, FWakeFd is negative and Start refuses, since the stream thread could not be
// woken.
TV4L2Device::TV4L2Device(std::shared_ptr<IV4L2Io> io, int fd, QString name)
    : FIo(std::move(io)), FFd(fd), FWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), FName(std::move(name)) {}

TV4L2Device::~TV4L2Device() {
  // The stream is stopped and the buffers unmapped before the descriptor they belong to is closed.
  Stop();
  FIo->Close(FFd);
  if (FWakeFd >= 0) ::close(FWakeFd);
}

std::vector<TVideoFormat> TV4L2Device::Formats() {
  std::vector<TVideoFormat> formats;
  // Each enumeration ends at the first index the driver refuses. There is one entry per format,
  // size and interval: YUYV 640X480 with intervals 1/30 and 1/15 gives two.
  for (uint32_t fi = 0;; ++fi) {
    v4l2_fmtdesc desc{};
    desc.index = fi;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (FIo->Ioctl(FFd, VIDIOC_ENUM_FMT, &desc) < 0) break;
    for (uint32_t si = 0;; ++si) {
      v4l2_frmsizeenum size{};
      size.index = si;
      size.pixel_format = desc.pixelformat;
      if (FIo->Ioctl(FFd, VIDIOC_ENUM_FRAMESIZES, &size) < 0) break;
      TVideoFormat f;
      f.FourCC = desc.pixelformat;
      f.BitCount = BitCountOf(desc.pixelformat);
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        f.Width = static_cast<int>(size.discrete.width);
        f.Height = static_cast<int>(size.discrete.height);
      } else {
        // A size range: offer its largest size only.
        f.Width = static_cast<int>(size.stepwise.max_width);
        f.Height = static_cast<int>(size.stepwise.max_height);
      }
      bool anyInterval = false;
      for (uint32_t ii = 0;; ++ii) {
        v4l2_frmivalenum ival{};
        ival.index = ii;
        ival.pixel_format = desc.pixelformat;
        ival.width = static_cast<uint32_t>(f.Width);
        ival.height = static_cast<uint32_t>(f.Height);
        if (FIo->Ioctl(FFd, VIDIOC_ENUM_FRAMEINTERVALS, &ival) < 0) break;
        TVideoFormat g = f;
        if (ival.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
          g.IntervalNumerator = ival.discrete.numerator;
          g.IntervalDenominator = ival.discrete.denominator;
          formats.push_back(g);
          anyInterval = true;
        } else {
          // A stepwise or continuous interval range comes only at index 0; its minimum interval,
          // the highest rate, stands for the whole range.
          g.IntervalNumerator = ival.stepwise.min.numerator;
          g.IntervalDenominator = ival.stepwise.min.denominator;
          formats.push_back(g);
          anyInterval = true;
          break;
        }
      }
      // A size the driver lists no intervals for keeps 0/0, which means the device's own rate.
      if (!anyInterval) formats.push_back(f);
      // A size range also comes only at index 0, so index 1 is not asked for.
      if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
    }
  }
  return formats;
}

bool TV4L2Device::SetFormat(const TVideoFormat& format) {
  // The format cannot change while buffers are allocated.
  if (FStreaming) return false;
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  fmt.fmt.pix.width = static_cast<uint32_t>(format.Width);
  fmt.fmt.pix.height = static_cast<uint32_t>(format.Height);
  fmt.fmt.pix.pixelformat = format.FourCC;
  fmt.fmt.pix.field = V4L2_FIELD_ANY;
  if (FIo->Ioctl(FFd, VIDIOC_S_FMT, &fmt) < 0) return false;
  // The driver may adjust the request. A different pixel format or a zero size counts as refusal;
  // a different size is accepted and recorded.
  if (fmt.fmt.pix.pixelformat != format.FourCC || fmt.fmt.pix.width == 0 || fmt.fmt.pix.height == 0) return false;
  TVideoFormat active = format;
  active.Width = static_cast<int>(fmt.fmt.pix.width);
  active.Height = static_cast<int>(fmt.fmt.pix.height);
  // The rate is set only when both parts are given. If the driver refuses, the requested interval
  // stays in the active format; otherwise the driver's value is recorded.
  if (format.IntervalNumerator != 0 && format.IntervalDenominator != 0) {
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe.numerator = format.IntervalNumerator;
    parm.parm.capture.timeperframe.denominator = format.IntervalDenominator;
    if (FIo->Ioctl(FFd, VIDIOC_S_PARM, &parm) == 0 && parm.parm.capture.timeperframe.denominator != 0) {
      active.IntervalNumerator = parm.parm.capture.timeperframe.numerator;
      active.IntervalDenominator = parm.parm.capture.timeperframe.denominator;
    }
  }
  std::lock_guard<std::mutex> lock(FLock);
  FActive = active;
  const int minStride = active.Width * 2;
  // When the driver reports fewer bytes per line than the pixels need, two bytes per pixel are
  // used instead: 1280 for a width of 640.
  FStride = std::max(static_cast<int>(fmt.fmt.pix.bytesperline), minStride);
  FImageSize = fmt.fmt.pix.sizeimage;
  return true;
}

TVideoFormat TV4L2Device::ActiveFormat() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FActive;
}

bool TV4L2Device::Start(TFrameCallback callback) {
  if (FStreaming || FWakeFd < 0) return false;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FActive.Width <= 0 || FActive.Height <= 0) return false;
  }
  v4l2_requestbuffers req{};
  // The driver may grant a different number of buffers. Only zero fails, and req.count then holds
  // the number granted.
  req.count = 4;
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  if (FIo->Ioctl(FFd, VIDIOC_REQBUFS, &req) < 0 || req.count == 0) return false;
  FStreaming = true;  // from here ReleaseBuffers undoes the request
  for (uint32_t i = 0; i < req.count; ++i) {
    v4l2_buffer buf{};
    buf.index = i;
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (FIo->Ioctl(FFd, VIDIOC_QUERYBUF, &buf) < 0) break;
    void* address = FIo->Mmap(buf.length, FFd, static_cast<off_t>(buf.m.offset));
    if (address == MAP_FAILED) break;
    FBuffers.push_back({address, buf.length});
  }
  // Every granted buffer must be both mapped and queued before streaming starts; otherwise
  // everything done so far is undone.
  bool ok = FBuffers.size() == req.count;
  for (uint32_t i = 0; ok && i < req.count; ++i) {
    v4l2_buffer buf{};
    buf.index = i;
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    ok = FIo->Ioctl(FFd, VIDIOC_QBUF, &buf) == 0;
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (ok) ok = FIo->Ioctl(FFd, VIDIOC_STREAMON, &type) == 0;
  if (!ok) {
    ReleaseBuffers();
    return false;
  }
  FCallback = std::move(callback);
  // Both flags are reset, so a device that was stopped or lost earlier can stream again.
  FStopping.store(false);
  FLost.store(false);
  FThread = std::thread([this] { StreamLoop(); });
  return true;
}

void TV4L2Device::StreamLoop() {
  int width, height, stride;
  {
    std::lock_guard<std::mutex> lock(FLock);
    width = FActive.Width;
    height = FActive.Height;
    stride = FStride;
  }
  // A frame must reach the last pixel of its last row, but the padding after that row may be
  // missing. For 640X480 with stride 1280 this is 1280 * 479 + 1280 = 614400 bytes.
  const size_t needed = static_cast<size_t>(stride) * static_cast<size_t>(height - 1) + static_cast<size_t>(width) * 2;
  const auto start = std::chrono::steady_clock::now();
  while (!FStopping.load()) {
    // The 500 ms timeout bounds how long the loop can go without checking FStopping.
    const int events = FIo->Poll(FFd, FWakeFd, 500);
    if (FStopping.load()) break;
    if (events < 0) {
      if (errno == EINTR) continue;
      FLost.store(true);
      break;
    }
    if (events == 0) continue;
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (FIo->Ioctl(FFd, VIDIOC_DQBUF, &buf) < 0) {
      // No frame ready is not an error unless poll also reported an error or a hang-up.
      if ((errno == EAGAIN || errno == EINTR) && !(events & (POLLERR | POLLHUP | POLLNVAL))) continue;
      // Unplugged or broken: the stream ends here and frames simply stop.
      FLost.store(true);
      break;
    }
    // A buffer index outside the mapped set is queued again without delivery.
    if (buf.index < FBuffers.size()) {
      const Buffer& b = FBuffers[buf.index];
      const size_t used = std::min<size_t>(buf.bytesused, b.Length);
      // Error-flagged frames, frames that are too short and frames that arrive while paused are
      // not delivered. The buffer is still queued again, so the driver keeps filling it.
      if (!(buf.flags & V4L2_BUF_FLAG_ERROR) && used >= needed && !FPaused.load() && FCallback) {
        TFrameBuffer frame;
        frame.Data = static_cast<const uint8_t*>(b.Address);
        frame.Length = used;
        frame.Width = width;
        frame.Height = height;
        frame.Stride = stride;
        // The time is measured from the start of the loop on the steady clock; the driver's
        // timestamp is not used.
        frame.SampleTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        FCallback(frame);
      }
    }
    // A buffer that cannot be queued again is gone from the driver's queue, so the stream ends as
    // lost.
    if (FIo->Ioctl(FFd, VIDIOC_QBUF, &buf) < 0) {
      FLost.store(true);
      break;
    }
  }
}

void TV4L2Device::Stop() {
  if (FThread.joinable()) {
    FStopping.store(true);
    const uint64_t one = 1;
    // The write makes poll return at once instead of after up to 500 ms.
    [[maybe_unused]] ssize_t w = ::write(FWakeFd, &one, sizeof one);
    FThread.join();
    uint64_t drained;
    // Draining the counter matters: left set, the eventfd would stay readable and every poll in a
    // later stream would return at once.
    [[maybe_unused]] ssize_t r = ::read(FWakeFd, &drained, sizeof drained);
  }
  if (FStreaming) {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    FIo->Ioctl(FFd, VIDIOC_STREAMOFF, &type);  // fails harmlessly on an unplugged device
    ReleaseBuffers();
  }
  // The callback is cleared only after the thread has been joined, so the thread never sees it
  // change.
  FCallback = nullptr;
}

void TV4L2Device::ReleaseBuffers() {
  // The buffers are unmapped before the zero-count request asks the driver to free them.
  for (const Buffer& b : FBuffers) FIo->Munmap(b.Address, b.Length);
  FBuffers.clear();
  v4l2_requestbuffers req{};
  req.count = 0;
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  FIo->Ioctl(FFd, VIDIOC_REQBUFS, &req);
  FStreaming = false;
}

bool TV4L2Device::GetRange(int property, int32_t& min, int32_t& max, int32_t& steppingDelta,
                           int32_t& defaultValue, int32_t& capsFlags) {
  if (property < 0 || property >= VideoProcAmpPropertyCount) return false;
  v4l2_queryctrl q{};
  q.id = kControlIds[property];
  // A control the driver lacks, or has disabled, reads as not supported.
  if (FIo->Ioctl(FFd, VIDIOC_QUERYCTRL, &q) < 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED)) return false;
  if (property == VideoProcAmp_ColorEnable) {
    // Colour on or off stands on the colour effect: none = colour, black-and-white = off.
    min = 0;
    max = 1;
    steppingDelta = 1;
    defaultValue = q.default_value == V4L2_COLORFX_BW ? 0 : 1;
  } else {
    min = q.minimum;
    max = q.maximum;
    steppingDelta = q.step;
    defaultValue = q.default_value;
  }
  capsFlags = VideoProcAmp_Flags_Manual;
  return true;
}

bool TV4L2Device::Get(int property, int32_t& value, int32_t& flags) {
  if (property < 0 || property >= VideoProcAmpPropertyCount) return false;
  v4l2_control c{};
  c.id = kControlIds[property];
  if (FIo->Ioctl(FFd, VIDIOC_G_CTRL, &c) < 0) return false;
  // Any colour effect other than black-and-white reads as colour on.
  value = property == VideoProcAmp_ColorEnable ? (c.value == V4L2_COLORFX_BW ? 0 : 1) : c.value;
  flags = VideoProcAmp_Flags_Manual;
  return true;
}

bool TV4L2Device::Set(int property, int32_t value, int32_t /*flags*/) {
  if (property < 0 || property >= VideoProcAmpPropertyCount) return false;
  v4l2_control c{};
  c.id = kControlIds[property];
  // Any nonzero value switches colour on by selecting no effect. The flags are ignored, so every
  // value is set as manual.
  c.value = property == VideoProcAmp_ColorEnable ? (value ? V4L2_COLORFX_NONE : V4L2_COLORFX_BW) : value;
  return FIo->Ioctl(FFd, VIDIOC_S_CTRL, &c) == 0;
}

}  // namespace platform::dshow
