#pragma once
// The main program's settings: one object per INI file in the program folder,
// read when created and written back whole when freed.
#include "common/unitDefine.h"

#include <QString>
#include <array>
#include <cstdint>

enum TCaptureResolution : uint8_t { crNone, cr320x240, cr640x480, cr800x600, cr1024x768, cr1600x1200, cr2048x1536 };
enum TCaptureFormat : uint8_t { cfJPG, cfBMP, cfPNG };
enum TRotateValue : uint8_t { rvRotate0, rvRotate90, rvRotate180, rvRotate270 };

extern const std::array<int, 7> CaptureResolutionWidth;
extern const std::array<int, 7> CaptureResolutionHeight;
extern const std::array<QString, 7> CaptureResolutionText;
extern const std::array<QString, 2> RecordResolutionText;  // entry i is TCaptureResolution i + 2
extern const std::array<QString, 3> CaptureFormatText;
extern const std::array<int, 4> RotateValueDegree;
extern const std::array<QString, 4> RotateValueText;

struct TDefaultConfig {
  QString VideoDevice;
  QString VideoFormat;
  TCaptureResolution SaveResolution = crNone;
  TCaptureResolution RecordResolution = cr640x480;
  QString SavePath;
  TCaptureFormat SaveImageFormat = cfJPG;
  QString BoardSavePath;
  QString ImageEditorPath;
  QString TTSEnglishPath;
  TRotateValue DefaultRotation = rvRotate90;
  bool MenuSizeLarge = false;
  TOCRLanguage OCRLanguage = ocrKorean;
  int32_t SearchSiteIndex = 0;
};

constexpr int32_t VideoPropertyUnset = -999;

struct TVideoPropertyRecord {
  int32_t Brightness = VideoPropertyUnset;
  int32_t Contrast = VideoPropertyUnset;
  int32_t Hue = VideoPropertyUnset;
  int32_t Saturation = VideoPropertyUnset;
  int32_t Sharpness = VideoPropertyUnset;
  int32_t Gamma = VideoPropertyUnset;
  int32_t ColorEnable = VideoPropertyUnset;
  int32_t WhiteBalance = VideoPropertyUnset;
  int32_t BacklightCompensation = VideoPropertyUnset;
  int32_t Gain = VideoPropertyUnset;
};

struct TOCRConfigRecord {
  bool UseOption = false;
  bool Deskew = false;
  bool Greyscale = false;
  bool RemoveLines = false;
  int32_t Rotation = 0;
  int32_t Dilate = 1;
  int32_t MinPixel = 0;
};

// Each object writes its file in its destructor. A write that fails is
// reported on stderr and never thrown, so the other files still get written.
class TConfig {
public:
  TConfig();
  ~TConfig();
  TDefaultConfig DefaultConfig;
  QString FileName() const;
  bool Save(int* error = nullptr) const;  // true when the file was written; else why in error
private:
  void Load();
};

class TVideoPropertyConfig {
public:
  TVideoPropertyConfig();
  ~TVideoPropertyConfig();
  TVideoPropertyRecord PropertyRecord;
  QString FileName() const;
  bool Save(int* error = nullptr) const;
private:
  void Load();
};

class TOCRConfig {
public:
  TOCRConfig();
  ~TOCRConfig();
  TOCRConfigRecord Value;
  QString FileName() const;
  bool Save(int* error = nullptr) const;
private:
  void Load();
};

extern TConfig* Config;
extern TVideoPropertyConfig* VideoPropertyConfig;
extern TOCRConfig* OCRConfig;

void u_Config_Init();
void u_Config_Fini();
