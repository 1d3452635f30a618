#pragma once
// The clipboard as the program uses it: a picture goes in, a picture comes
// out. One process-wide instance, replaceable so tests can watch it.
#include "platform/vcl/UserError.h"

#include <QImage>

namespace platform {

class Bitmap32;

// The reason given is for the log; every refusal reads the same to the user.
class EClipboardError : public EUserError {
public:
  explicit EClipboardError(const char* ALogText)
      : EUserError(QStringLiteral("그림을 클립보드에 복사하지 못했습니다."), QString::fromUtf8(ALogText)) {}
};

class IClipboard {
public:
  virtual ~IClipboard() = default;
  // Replaces the clipboard's contents with the picture; throws EClipboardError
  // when the picture is empty or the clipboard did not take it.
  virtual void SetPicture(const QImage& AImage) = 0;
  // The clipboard's picture, or a null image when it holds none.
  virtual QImage Picture() const = 0;
};

// The system clipboard through QClipboard.
class TQtClipboard : public IClipboard {
public:
  void SetPicture(const QImage& AImage) override;
  QImage Picture() const override;
};

// The instance in use: the system clipboard unless replaced.
IClipboard& Clipboard();
// Installs AClipboard (not owned; nullptr restores the system clipboard) and
// returns the one it replaces (nullptr for the system clipboard).
IClipboard* SetClipboard(IClipboard* AClipboard);

// A Bitmap32 goes on the clipboard opaque, as its pictures are shown.
void CopyToClipboard(const Bitmap32& ABitmap);

}  // namespace platform
