/*
 * Routes every picture copy through one replaceable clipboard. Clipboard() returns the installed
 * IClipboard, or else a function-local TQtClipboard, and SetClipboard swaps a new one in.
 * TQtClipboard checks the picture, hands it to QClipboard, then checks what the clipboard holds,
 * because setImage reports nothing.
 */
#include "Clipboard.h"

#include "platform/gr32/Bitmap32.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <utility>

namespace platform {

namespace {
// Not owned; nullptr means the system clipboard is in use.
IClipboard* gClipboard = nullptr;
}  // namespace

void TQtClipboard::SetPicture(const QImage& AImage) {
  if (AImage.isNull() || AImage.width() <= 0 || AImage.height() <= 0)
    throw EClipboardError("Cannot copy to the clipboard: the picture is empty.");
  // With no QGuiApplication object there is no clipboard to ask, so qGuiApp is tested first.
  QClipboard* board = qGuiApp ? QGuiApplication::clipboard() : nullptr;
  if (!board) throw EClipboardError("Cannot copy to the clipboard: there is no clipboard.");
  board->setImage(AImage);
  // setImage reports nothing; what the clipboard holds afterwards does.
  const QMimeData* data = board->mimeData();
  if (!data || !data->hasImage()) throw EClipboardError("Cannot copy to the clipboard: the clipboard refused the picture.");
}

QImage TQtClipboard::Picture() const {
  QClipboard* board = qGuiApp ? QGuiApplication::clipboard() : nullptr;
  return board ? board->image() : QImage();
}

IClipboard& Clipboard() {
  static TQtClipboard system;
  return gClipboard ? *gClipboard : system;
}

IClipboard* SetClipboard(IClipboard* AClipboard) {
  return std::exchange(gClipboard, AClipboard);
}

void CopyToClipboard(const Bitmap32& ABitmap) {
  if (ABitmap.Empty()) throw EClipboardError("Cannot copy to the clipboard: the picture is empty.");
  // Converting to RGB32 drops any alpha before the copy.
  Clipboard().SetPicture(ABitmap.View().convertToFormat(QImage::Format_RGB32));
}

}  // namespace platform
