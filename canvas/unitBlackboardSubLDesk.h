#pragma once
// The board's area sub-tool bar of the running edition: save, copy, cut,
// web search, OCR and escape. Every click goes to OnCommand.
#include "canvas/unitBlackboardSubTool.h"

class TFormBoardSubLDesk : public TFormBoardSubTool {
public:
  explicit TFormBoardSubLDesk(QWidget* AOwner = nullptr);
  TNotifyEvent OnCommand;

  TvxBitmapStateButton *vxBtnSave, *vxBtnCopy, *vxBtnCut, *vxBtnExplorer, *vxBtnOCR, *vxBtnEscape;

protected:
  void FormCreate();
  void ButtonClick(QObject* Sender) override;
};
