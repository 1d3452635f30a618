#pragma once
// The folder dialog as a whole, as a seam: SelectDirectoryEx (common/selectdir)
// hands every call to the installed IFolderDialog when there is one, so tests
// script the chosen folder; without one it shows its own dialog.
#include <QString>
#include <cstdint>

class QWidget;

namespace platform {

// The arguments of one SelectDirectoryEx call.
struct TFolderDialogRequest {
  QString InitialDir;
  uint32_t Flags = 0;
  QWidget* Owner = nullptr;
  QString Caption;
  QString ButtonText;
  QString InputTitle;
  QString QueryText;
};

class IFolderDialog {
public:
  virtual ~IFolderDialog() = default;
  // The chosen folder (no trailing "/" except for the root), or the empty
  // string when the user cancels.
  virtual QString Execute(const TFolderDialogRequest& ARequest) = 0;
};

}  // namespace platform
