#pragma once
// The Qt implementation of the file dialogs: Qt's own (not the desktop's)
// file dialog, so the overwrite question and the picture preview are ours.
#include "FileDialogs.h"

namespace platform {

class TQtFileDialog : public IFileDialog {
public:
  TFileDialogResult Run(const TFileDialogRequest& ARequest) override;
};

}  // namespace platform
