#pragma once
// The one binding of the OCR engine's pre-processing library (ocrassist.dll
// in the engine folder). Every operation works file to file: the picture is
// written as a temporary JPEG, the library writes a result JPEG, and the
// result is loaded into the destination. Without the library, or without one
// of its exports, the operations concerned change nothing.
#include "platform/gr32/Bitmap32.h"
#include "platform/process/Library.h"

#include <QString>
#include <cstdint>

using TvxBitmap = platform::Bitmap32;

// The library's entry points (C calling convention); file names are full paths in UTF-16.
extern "C" {
using DllInitValue = void (*)(const char* AInstallFile, const char* AInstallFolder);
using DllGetSkewAngle = double (*)(const char16_t* AImgName);
using DllReadWriteFunction = double (*)(const char16_t* ASrcName, const char16_t* ADestName);
using DllRotate = void (*)(const char16_t* ASrcName, const char16_t* ADestName, int32_t AAngle);
using DllDespeckle = void (*)(const char16_t* ASrcName, const char16_t* ADestName, int32_t AMinPixel,
                              int32_t ADilate);
using DllReadWriteProcedure = void (*)(const char16_t* ASrcName, const char16_t* ADestName);
using DllImageProcess = void (*)(const char16_t* ASrcName, const char16_t* ADestName, int32_t ADeskew,
                                 int32_t AGreyscale, int32_t ARemoveLine, int32_t AMinPixel, int32_t ADilate,
                                 int32_t ARotation);
}

class TOCRAssist {
public:
  // The result of the angle operations when the export is missing or failed.
  static constexpr double NoAngle = -999;

  // Loads and binds the library; raises EWorkToolError when there is no Program Files folder.
  TOCRAssist();
  virtual ~TOCRAssist();
  TOCRAssist(const TOCRAssist&) = delete;
  TOCRAssist& operator=(const TOCRAssist&) = delete;

  // Source and destination may be the same picture: it is then processed in place.
  double GetSkewAngle(const TvxBitmap& AImage);
  double DeskewImage(const TvxBitmap& ASrcImg, TvxBitmap& ADestImg);
  void RotateImage(const TvxBitmap& ASrcImg, TvxBitmap& ADestImg, int32_t AAngle);
  void DespeckleDilate(const TvxBitmap& ASrcImg, TvxBitmap& ADestImg, int32_t AMinPixel, int32_t ADilate);
  void GreyScale(const TvxBitmap& ASrcImg, TvxBitmap& ADestImg);
  void RemoveLines(const TvxBitmap& ASrcImg, TvxBitmap& ADestImg);
  // ARotation in degrees (the settings' step times 90).
  void ImageProcess(const TvxBitmap& ASrcImg, TvxBitmap& ADestImg, bool ADeskew, bool AGreyscale,
                    bool ARemoveLine, int32_t AMinPixel, int32_t ADilate, int32_t ARotation);

  bool Loaded() const { return hDll != nullptr; }
  QString OCRPath() const { return FOCRPath; }    // engine folder with "/"; empty when not loaded
  QString TempPath() const { return FTempPath; }  // temporary pictures' folder with "/"; empty when not loaded

  // The values the library accepts; settings read from a file may hold others.
  static int32_t ClampMinPixel(int32_t AValue);
  static int32_t ClampDilate(int32_t AValue);
  static int32_t ClampRotation(int32_t ADegrees);
  // Quarter turns of the OCR options (0 to 3) in degrees, clamped first so
  // a hand-edited value cannot overflow.
  static int32_t RotationDegrees(int32_t ATurns);

private:
  QString FOCRPath;
  QString FTempPath;
  platform::HMODULE hDll = nullptr;
  DllInitValue FSetInitValue = nullptr;
  DllGetSkewAngle FGetSkewAngle = nullptr;
  DllReadWriteFunction FDeskewImage = nullptr;
  DllRotate FRotateImage = nullptr;
  DllDespeckle FDespeckleDilate = nullptr;
  DllReadWriteProcedure FGreyScale = nullptr;
  DllReadWriteProcedure FRemoveLines = nullptr;
  DllImageProcess FImageProcess = nullptr;

  void Bind();
  QString MakeTempFolder() const;
  QString ReserveTempName(const QString& ASuffix) const;
  // Runs ACall on the temporary source ("_s") and result ("_l") names;
  // loads the result into ADest when the library wrote one.
  template <typename Call>
  void RunFileToFile(const TvxBitmap& ASrc, TvxBitmap* ADest, Call ACall);
};

extern TOCRAssist* OCRAssist;

void unitOCRAssist_Init();
void unitOCRAssist_Fini();
