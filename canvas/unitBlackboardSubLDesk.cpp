/*
 * Builds the area bar on a 161 x 110 form kept on top: six buttons in two rows of three, 52 units
 * apart, with every click passed on unchanged to OnCommand.
 */
#include "canvas/unitBlackboardSubLDesk.h"

#include "common/u_Language.h"

TFormBoardSubLDesk::TFormBoardSubLDesk(QWidget* AOwner)
    : TFormBoardSubTool(AOwner, 161, 110, QStringLiteral("서브툴"), true, QStringLiteral("pnlArea")) {
  FormCreate();
}

void TFormBoardSubLDesk::FormCreate() {
  // Hints are read now: later language changes do not reach the buttons.
  const THint_SubAreaEBook h = LanguageTexts ? LanguageTexts->Hint_SubAreaEBook() : THint_SubAreaEBook{};
  CreateButtons({{"vxBtnSave", 8, 8, 14, "SAVE", h.BtnSave},
                 {"vxBtnCopy", 60, 8, 15, "COPY", h.BtnCopy},
                 {"vxBtnCut", 112, 8, 16, "CUT", h.BtnCut},
                 {"vxBtnExplorer", 8, 61, 17, "WEB", h.BtnInternet},
                 {"vxBtnOCR", 60, 61, 18, "OCR", h.BtnOCR},
                 {"vxBtnEscape", 112, 61, 19, "X", h.BtnExit}});
  // Buttons() keeps table order, so indexes 0 to 5 are the table's rows in turn; reordering the
  // table means reordering these lines too.
  vxBtnSave = Buttons()[0];
  vxBtnCopy = Buttons()[1];
  vxBtnCut = Buttons()[2];
  vxBtnExplorer = Buttons()[3];
  vxBtnOCR = Buttons()[4];
  vxBtnEscape = Buttons()[5];
}

void TFormBoardSubLDesk::ButtonClick(QObject* Sender) {
  if (OnCommand) OnCommand(Sender);
}
