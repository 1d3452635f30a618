#pragma once
// Picture files by extension: JPEG, BMP, PNG, GIF and TIFF, read into and
// written from QImage or Bitmap32. Every failure throws EPictureError with a
// text the caller can show as it stands; nothing fails silently.
//
// Writes never leave a half-written file under the real name: the picture is
// encoded into a temporary file in the same folder, which is then renamed into
// place (a replaced file keeps its permissions).
#include "platform/codecs/PixelBudget.h"
#include "platform/vcl/UserError.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <stdexcept>

namespace platform {

class Bitmap32;

// Why a picture could not be read or written, as far as a user can act on it.
enum class TPictureFault {
  Other,
  TooLarge,      // more pixels or memory than a picture may take
  TooManyScans,  // a JPEG whose scans are more work than its size allows
  EndsEarly,     // the data cannot fill the picture it declares
  WrongKind,     // the content is not what the name's extension says
  Damaged,       // the header is not one the format allows
  NoSpace,
  NoPermission,
  NoFolder
};

// The fault an errno of a file operation stands for (Other when none fits).
TPictureFault PictureFaultOfErrno(int AErrno);

// UserText is what a user reads (Korean, naming the file, and the reason on
// a line of its own when it is one of TPictureFault's); Message, as what()
// gives it, is the English reason for the log. Without AFault, the fault is
// told from the reasons the decoders give (too large, data ending early).
class EPictureError : public EUserError {
public:
  EPictureError(const QString& AFileName, const QString& AMessage, bool AWriting = false,
                TPictureFault AFault = TPictureFault::Other);
  QString FileName;
  QString Message;
  TPictureFault Fault;
};

// Why a picture of that size is refused, as the end of an error message.
QString PixelBudgetReason(int64_t AWidth, int64_t AHeight);
// Throws EPictureError naming AFileName when the size is outside the budget.
void CheckPixelBudget(const QString& AFileName, int64_t AWidth, int64_t AHeight);

enum class TPictureFormat { Unknown, Jpeg, Bmp, Png, Gif, Tiff };

// By the file name's extension, in any letter case: .jpg .jpeg .jpe .jfif,
// .bmp .dib, .png, .gif, .tif .tiff. Anything else is Unknown.
TPictureFormat PictureFormatOf(const QString& AFileName);

// The JPEG quality of every writer that does not choose one.
constexpr int kDefaultJpegQuality = 90;

struct TPictureWriteOptions {
  int JpegQuality = kDefaultJpegQuality;  // 1..100, clamped
  // Dots per inch for the JFIF header of a JPEG (both directions); 0 keeps
  // the encoder's default. 300 gives the bytes SetJpegDensity(f, 300, 300) writes.
  int JpegDensityDpi = 0;
};

// Decodes a picture file by its extension's codec. Bitmap32 gets 32-bit
// pixels with the file's alpha (opaque where the file has none).
QImage LoadPicture(const QString& AFileName);
void LoadPicture(const QString& AFileName, Bitmap32& ABitmap);

// Encodes by the extension's codec and replaces AFileName. An empty picture,
// an unknown extension, a missing folder or any encoder or disk failure throws.
// A Bitmap32 is written opaque: its alpha byte is not part of the picture.
void SavePicture(const QImage& AImage, const QString& AFileName, const TPictureWriteOptions& AOptions = {});
void SavePicture(const Bitmap32& ABitmap, const QString& AFileName, const TPictureWriteOptions& AOptions = {});

// For names the program makes itself (date and time): AFileName when no such
// file exists, else "name_2.ext", "name_3.ext" ... the first that is free.
QString UniqueFileName(const QString& AFileName);

// SavePicture under UniqueFileName(AFileName), race-free: the final rename
// never replaces a file that appeared meanwhile (the next free name is taken).
// Returns the name written.
QString SavePictureUnique(const QImage& AImage, const QString& AFileName, const TPictureWriteOptions& AOptions = {});
QString SavePictureUnique(const Bitmap32& ABitmap, const QString& AFileName,
                          const TPictureWriteOptions& AOptions = {});

}  // namespace platform
