#pragma once
// A clipboard of the test's own: installed for its lifetime, it keeps what
// was put on it and can be told to refuse, as a busy clipboard would.
#include "platform/clipboard/Clipboard.h"

namespace testsupport {

class TFakeClipboard : public platform::IClipboard {
public:
  TFakeClipboard() : FPrevious(platform::SetClipboard(this)) {}
  ~TFakeClipboard() override { platform::SetClipboard(FPrevious); }
  TFakeClipboard(const TFakeClipboard&) = delete;
  TFakeClipboard& operator=(const TFakeClipboard&) = delete;

  void SetPicture(const QImage& AImage) override {
    if (AImage.isNull() || AImage.width() <= 0 || AImage.height() <= 0)
      throw platform::EClipboardError("Cannot copy to the clipboard: the picture is empty.");
    if (Refuse) throw platform::EClipboardError("Cannot copy to the clipboard: the clipboard refused the picture.");
    FPicture = AImage.copy();
    ++SetCount;
  }
  QImage Picture() const override { return FPicture; }

  bool Refuse = false;
  int SetCount = 0;

private:
  QImage FPicture;
  platform::IClipboard* FPrevious;
};

}  // namespace testsupport
