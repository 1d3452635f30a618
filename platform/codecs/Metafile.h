#pragma once
// Windows metafiles. A ".wmf" file, placeable or not, is drawn through libwmf
// at its own size onto a white opaque picture when it is loaded; every
// failure throws EPictureError naming the file, as the other codecs do.
#include "platform/codecs/Codecs.h"
#include "platform/gr32/Bitmap32.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace platform {

// A metafile is drawn only for the drawing canvas, so it is bounded below the
// canvas's bitmap limit (and far below kMaxPicturePixels for picture files);
// also bounds the pictures inside a metafile.
constexpr int64_t kMetafilePixelBudget = 50'000'000;

enum class TMetafileFormat { None, Wmf, Emf };

// By the file name's extension in any letter case: .wmf or .emf.
TMetafileFormat MetafileFormatOf(const QString& AFileName);

// Whether this system can draw the format: WMF only. libwmf reads no EMF;
// of Debian's EMF libraries libuemf draws nothing and libemf2svg only
// writes SVG, a path not taken.
bool CanReadMetafile(TMetafileFormat AFormat);

class TMetafile {
public:
  // Reads a file whatever its extension says, by its content. Text in it is
  // drawn with Qt's fonts: a QGuiApplication must exist.
  void LoadFromFile(const QString& AFileName);
  // AName only names the source in error messages.
  void LoadFromData(const QByteArray& AData, const QString& AName);

  // The size at 96 dots per inch for a placeable file (which states its
  // inches), else one logical unit per pixel over what the file draws.
  int Width() const { return FPicture.Width(); }
  int Height() const { return FPicture.Height(); }
  bool Empty() const { return FPicture.Empty(); }
  // Opaque: the drawing over white.
  const Bitmap32& Picture() const { return FPicture; }

private:
  Bitmap32 FPicture;
};

}  // namespace platform
