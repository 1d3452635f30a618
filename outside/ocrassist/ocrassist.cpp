#include "ocrassist.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kNoAngle = -999.0;
constexpr int kJpegQuality = 90;
constexpr l_int32 kInkThreshold = 130;  // darker than this is ink when a page is made black and white
constexpr float kMinSkewConfidence = 2.0f;
constexpr float kMinSkewDegrees = 0.1f;

void Quiet(const char*) {}

// The library never talks on the host's standard error.
void SilenceOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    setMsgSeverity(L_SEVERITY_NONE);
    leptSetStderrHandler(Quiet);
  });
}

std::mutex gInitMutex;
std::string gInstallFile, gInstallFolder;

// Owns one reference to a Pix. Steps may hand back a clone of their input (the same pointer with one more
// reference), so an assignment always drops the reference it held.
class TPix {
public:
  TPix() = default;
  explicit TPix(Pix* p) : FPix(p) {}
  ~TPix() { pixDestroy(&FPix); }
  TPix(const TPix&) = delete;
  TPix& operator=(const TPix&) = delete;
  TPix& operator=(Pix* p) {
    Pix* old = FPix;
    FPix = p;
    pixDestroy(&old);
    return *this;
  }
  Pix* get() const { return FPix; }
  explicit operator bool() const { return FPix != nullptr; }

private:
  Pix* FPix = nullptr;
};

// UTF-16 to UTF-8; false for a null pointer, an empty name or a broken surrogate.
bool ToUtf8(const char16_t* s, std::string& out) {
  out.clear();
  if (!s || !*s) return false;
  for (; *s; ++s) {
    char32_t c = *s;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (s[1] < 0xDC00 || s[1] > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
      ++s;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return true;
}

// A readable, non-empty picture as 8-bit grey or 32-bit colour; null otherwise.
Pix* ReadPicture(const char16_t* AName) {
  SilenceOnce();
  std::string name;
  if (!ToUtf8(AName, name)) return nullptr;
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return nullptr;
  TPix pix(pixRead(name.c_str()));
  if (!pix || pixGetWidth(pix.get()) <= 0 || pixGetHeight(pix.get()) <= 0) return nullptr;
  const l_int32 d = pixGetDepth(pix.get());
  if (d == 32 || (d == 8 && !pixGetColormap(pix.get()))) return pixClone(pix.get());
  return d < 8 && !pixGetColormap(pix.get()) ? pixConvertTo8(pix.get(), 0) : pixConvertTo32(pix.get());
}

// Writes a JPEG under a temporary name beside the destination and renames
// it, so a failed write never leaves a destination behind.
bool WritePicture(Pix* APix, const char16_t* AName) {
  std::string name;
  if (!APix || !ToUtf8(AName, name)) return false;
  l_uint8* data = nullptr;
  size_t size = 0;
  if (pixWriteMemJpeg(&data, &size, APix, kJpegQuality, 0) != 0 || !data || size == 0) {
    lept_free(data);
    return false;
  }
  std::string temp = name + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  bool ok = fd >= 0;
  if (ok) {
    ::fchmod(fd, 0644);
    size_t done = 0;
    while (ok && done < size) {
      const ssize_t n = ::write(fd, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), name.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
  }
  lept_free(data);
  return ok;
}

bool ValidRotation(int32_t AAngle) { return AAngle == 0 || AAngle == 90 || AAngle == 180 || AAngle == 270; }
bool ValidMinPixel(int32_t AValue) { return AValue >= 0 && AValue <= 100; }
bool ValidDilate(int32_t AValue) { return AValue >= 1 && AValue <= 10; }

// Black and white: ink is 1.
Pix* Ink(Pix* APix) {
  TPix grey(pixGetDepth(APix) == 8 ? pixClone(APix) : pixConvertRGBToLuminance(APix));
  return grey ? pixThresholdToBinary(grey.get(), kInkThreshold) : nullptr;
}

// The page's skew in degrees, positive when turned clockwise; false when unreadable.
bool MeasureSkew(Pix* APix, float& AAngle) {
  TPix ink(Ink(APix));
  if (!ink) return false;
  l_float32 angle = 0, conf = 0;
  // The search gives the angle by which the page must be turned to be straight.
  if (pixFindSkew(ink.get(), &angle, &conf) != 0 || conf < kMinSkewConfidence) angle = 0;
  AAngle = -angle;
  return true;
}

Pix* Rotate(Pix* APix, int32_t AAngle) {
  return AAngle == 0 ? pixClone(APix) : pixRotateOrth(APix, AAngle / 90);
}

Pix* Grey(Pix* APix) { return pixGetDepth(APix) == 8 ? pixClone(APix) : pixConvertRGBToLuminance(APix); }

// Turns the page straight; ACorrection receives the turn applied in degrees.
Pix* Deskew(Pix* APix, double& ACorrection) {
  float skew = 0;
  ACorrection = 0;
  if (!MeasureSkew(APix, skew)) return nullptr;
  if (std::fabs(skew) < kMinSkewDegrees) return pixClone(APix);
  ACorrection = -skew;
  return pixRotate(APix, static_cast<l_float32>(-skew * M_PI / 180.0), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0);
}

// Paints white where AMask is set.
Pix* Whiten(Pix* APix, Pix* AMask) {
  Pix* out = pixCopy(nullptr, APix);
  if (out && pixSetMasked(out, AMask, 0xffffffff) != 0) pixDestroy(&out);
  return out;
}

Pix* RemoveLongLines(Pix* APix) {
  TPix ink(Ink(APix));
  if (!ink) return nullptr;
  const l_int32 w = pixGetWidth(APix), h = pixGetHeight(APix);
  // A rule is far longer than any letter: an eighth of the page, at least 40 pixels.
  const l_int32 hl = std::max(40, w / 8), vl = std::max(40, h / 8);
  TPix horizontal(pixOpenBrick(nullptr, ink.get(), hl, 1));
  TPix vertical(pixOpenBrick(nullptr, ink.get(), 1, vl));
  if (!horizontal || !vertical) return nullptr;
  TPix lines(pixOr(nullptr, horizontal.get(), vertical.get()));
  if (!lines) return nullptr;
  // The edge of a line is grey in the picture: widen the mask a little.
  TPix mask(pixDilateBrick(nullptr, lines.get(), 3, 3));
  return mask ? Whiten(APix, mask.get()) : nullptr;
}

Pix* DespeckleAndDilate(Pix* APix, int32_t AMinPixel, int32_t ADilate) {
  TPix out(pixClone(APix));
  if (AMinPixel > 0) {
    TPix ink(Ink(out.get()));
    if (!ink) return nullptr;
    l_int32 changed = 0;
    TPix specks(pixSelectByArea(ink.get(), static_cast<l_float32>(AMinPixel), 8, L_SELECT_IF_LT, &changed));
    if (!specks) return nullptr;
    if (changed) out = Whiten(out.get(), specks.get());
    if (!out) return nullptr;
  }
  if (ADilate > 1) {
    // Dark strokes grow where the lightest becomes the darkest of the square around it.
    // An odd square (it needs a centre), a size of its own for every value.
    const l_int32 size = 2 * ADilate - 1;
    out = pixGetDepth(out.get()) == 8 ? pixErodeGray(out.get(), size, size)
                                      : pixColorMorph(out.get(), L_MORPH_ERODE, size, size);
  }
  return out ? pixClone(out.get()) : nullptr;
}

// Reads, runs one step, writes; every failure leaves no destination.
template <typename Step>
void ReadStepWrite(const char16_t* ASrc, const char16_t* ADest, Step AStep) {
  TPix src(ReadPicture(ASrc));
  if (!src) return;
  TPix result(AStep(src.get()));
  if (result) WritePicture(result.get(), ADest);
}

}  // namespace

OCRASSIST_API void SetInitValue(const char* AInstallFile, const char* AInstallFolder) {
  SilenceOnce();
  std::lock_guard<std::mutex> lock(gInitMutex);
  gInstallFile = AInstallFile ? AInstallFile : "";
  gInstallFolder = AInstallFolder ? AInstallFolder : "";
}

OCRASSIST_API double GetSkewAngle(const char16_t* AImgName) {
  try {
    TPix src(ReadPicture(AImgName));
    float angle = 0;
    return src && MeasureSkew(src.get(), angle) ? angle : kNoAngle;
  } catch (...) {
    return kNoAngle;
  }
}

OCRASSIST_API double DeskewImage(const char16_t* ASrcName, const char16_t* ADestName) {
  try {
    TPix src(ReadPicture(ASrcName));
    if (!src) return kNoAngle;
    double correction = 0;
    TPix result(Deskew(src.get(), correction));
    return result && WritePicture(result.get(), ADestName) ? correction : kNoAngle;
  } catch (...) {
    return kNoAngle;
  }
}

OCRASSIST_API void RotateImage(const char16_t* ASrcName, const char16_t* ADestName, int32_t AAngle) {
  if (!ValidRotation(AAngle)) return;
  try {
    ReadStepWrite(ASrcName, ADestName, [&](Pix* p) { return Rotate(p, AAngle); });
  } catch (...) {
  }
}

OCRASSIST_API void DespeckleDilate(const char16_t* ASrcName, const char16_t* ADestName, int32_t AMinPixel,
                                   int32_t ADilate) {
  if (!ValidMinPixel(AMinPixel) || !ValidDilate(ADilate)) return;
  try {
    ReadStepWrite(ASrcName, ADestName, [&](Pix* p) { return DespeckleAndDilate(p, AMinPixel, ADilate); });
  } catch (...) {
  }
}

OCRASSIST_API void GreyScale(const char16_t* ASrcName, const char16_t* ADestName) {
  try {
    ReadStepWrite(ASrcName, ADestName, [](Pix* p) { return Grey(p); });
  } catch (...) {
  }
}

OCRASSIST_API void RemoveLines(const char16_t* ASrcName, const char16_t* ADestName) {
  try {
    ReadStepWrite(ASrcName, ADestName, [](Pix* p) { return RemoveLongLines(p); });
  } catch (...) {
  }
}

OCRASSIST_API void ImageProcess(const char16_t* ASrcName, const char16_t* ADestName, int32_t ADeskew,
                                int32_t AGreyscale, int32_t ARemoveLine, int32_t AMinPixel, int32_t ADilate,
                                int32_t ARotation) {
  if (!ValidRotation(ARotation) || !ValidMinPixel(AMinPixel) || !ValidDilate(ADilate)) return;
  try {
    ReadStepWrite(ASrcName, ADestName, [&](Pix* p) -> Pix* {
      TPix cur(Rotate(p, ARotation));
      if (cur && AGreyscale) cur = Grey(cur.get());
      double correction = 0;
      if (cur && ADeskew) cur = Deskew(cur.get(), correction);
      if (cur && ARemoveLine) cur = RemoveLongLines(cur.get());
      if (cur) cur = DespeckleAndDilate(cur.get(), AMinPixel, ADilate);
      return cur ? pixClone(cur.get()) : nullptr;
    });
  } catch (...) {
  }
}
