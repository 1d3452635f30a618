#pragma once
// The OCR sub-menu opened from the sub-tool bar's OCR button: PDF, Word,
// text and escape. Every click goes to CommandCallBack, which the board sets
// each time it opens the menu.
#include "canvas/unitBlackboardSubTool.h"

class TFormBlackboardSubOCR : public TFormBoardSubTool {
public:
  explicit TFormBlackboardSubOCR(QWidget* AOwner = nullptr);
  TNotifyEvent CommandCallBack;

  TvxBitmapStateButton *vxBtnPDF, *vxBtnWord, *vxBtnText, *vxBtnOCRSubEscape;

protected:
  void FormCreate();
  void ButtonClick(QObject* Sender) override;
};

// Made by the main block before the board; lives to the end of the program.
extern TFormBlackboardSubOCR* FormBlackboardSubOCR;
