#pragma once
// Edition flag, board menu type, OCR result kinds and languages, and the
// callbacks by which the live view and the board hand pictures to the panel.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class QObject;
namespace platform { class Bitmap32; }

extern int32_t ProductVariant;  // 0: this edition; 1: the other one
// The application's title by edition: the caption of its own message boxes.
QString ApplicationTitle();
extern int32_t BoardMenuType;   // the panel's menu type in board mode

enum TOCRType : uint8_t { ocrWord, ocrPDF, ocrText };
enum TOCRLanguage : uint8_t { ocrKorean, ocrEnglish };

extern const std::array<QString, 3> OCRFileExt;        // ".rtf", ".pdf", ".txt"
extern const std::array<int32_t, 2> OCRLanguageCode;   // 48, 0

using TvxBitmap = platform::Bitmap32;
// A picture file was written; it belongs to the receiver from now on.
using TCallback_StillShot = std::function<void(QObject* Sender, const QString& AFileName)>;
// A cut-out picture; the sender frees it when the call returns.
using TCallback_OnCut = std::function<void(QObject* Sender, const TvxBitmap& AvxBitmap)>;

void unitDefine_Init();
void unitDefine_Fini();
