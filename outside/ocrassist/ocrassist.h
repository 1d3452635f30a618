#pragma once
// ocrassist.dll: picture pre-processing for the OCR engine, file to file.
// Every file name is the full path of a JPEG file as NUL-terminated UTF-16.
// A bad value, an unreadable or empty source or a failed write leaves no
// destination file; no call ever aborts the calling program.
#include <cstdint>

#define OCRASSIST_API extern "C" __attribute__((visibility("default")))

// The engine's installation: the path of one of its files and its folder (8-bit strings).
OCRASSIST_API void SetInitValue(const char* AInstallFile, const char* AInstallFolder);
// The page's skew in degrees (positive: turned clockwise); -999 when the picture cannot be read.
OCRASSIST_API double GetSkewAngle(const char16_t* AImgName);
// Writes the page turned straight; returns the correction applied in degrees, -999 on failure.
OCRASSIST_API double DeskewImage(const char16_t* ASrcName, const char16_t* ADestName);
// Turns clockwise by AAngle degrees: 0, 90, 180 or 270 only.
OCRASSIST_API void RotateImage(const char16_t* ASrcName, const char16_t* ADestName, int32_t AAngle);
// Removes dark specks of fewer than AMinPixel pixels (0..100), then thickens
// dark strokes with an ADilate-pixel square (1..10; 1 leaves them).
OCRASSIST_API void DespeckleDilate(const char16_t* ASrcName, const char16_t* ADestName, int32_t AMinPixel,
                                   int32_t ADilate);
OCRASSIST_API void GreyScale(const char16_t* ASrcName, const char16_t* ADestName);
// Removes long horizontal and vertical lines (form rules, table borders).
OCRASSIST_API void RemoveLines(const char16_t* ASrcName, const char16_t* ADestName);
// Rotation, greyscale, deskew, line removal, then despeckle and dilate, as asked;
// one read and one write. Booleans are 0 or 1.
OCRASSIST_API void ImageProcess(const char16_t* ASrcName, const char16_t* ADestName, int32_t ADeskew,
                                int32_t AGreyscale, int32_t ARemoveLine, int32_t AMinPixel, int32_t ADilate,
                                int32_t ARotation);
