#pragma once
// The area sub-tool bar of the other edition: save, copy, cut, text to
// speech and escape. Every click goes to OnCommand.
#include "canvas/unitBlackboardSubTool.h"

class TFormBoardSubPagewell : public TFormBoardSubTool {
public:
  explicit TFormBoardSubPagewell(QWidget* AOwner = nullptr);
  TNotifyEvent OnCommand;

  TvxBitmapStateButton *vxBtnSave, *vxBtnCopy, *vxBtnCut, *vxBtnTTS, *vxBtnEscape;

protected:
  void FormCreate();
  void ButtonClick(QObject* Sender) override;
};
