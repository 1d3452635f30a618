/*
 * Builds the other area bar on a 265 x 55 form kept on top: one row of five buttons tagged 20, 21,
 * 22, 25 and 26, with every click forwarded to OnCommand.
 */
#include "canvas/unitBlackboardSubPagewell.h"

#include "common/u_Language.h"

TFormBoardSubPagewell::TFormBoardSubPagewell(QWidget* AOwner)
    : TFormBoardSubTool(AOwner, 265, 55, QStringLiteral("서브툴"), true, QStringLiteral("pnlArea")) {
  FormCreate();
}

void TFormBoardSubPagewell::FormCreate() {
  const THint_SubAreaTTS h = LanguageTexts ? LanguageTexts->Hint_SubAreaTTS() : THint_SubAreaTTS{};
  // The tags skip 23 and 24, so a handler must match on the tags themselves and not assume they
  // run in sequence.
  CreateButtons({{"vxBtnSave", 8, 8, 20, "SAVE", h.BtnSave},
                 {"vxBtnCopy", 60, 8, 21, "COPY", h.BtnCopy},
                 {"vxBtnCut", 112, 8, 22, "CUT", h.BtnCut},
                 {"vxBtnTTS", 164, 8, 25, "TTS", h.BtnTTS},
                 {"vxBtnEscape", 216, 8, 26, "X", h.BtnExit}});
  vxBtnSave = Buttons()[0];
  vxBtnCopy = Buttons()[1];
  vxBtnCut = Buttons()[2];
  vxBtnTTS = Buttons()[3];
  vxBtnEscape = Buttons()[4];
}

void TFormBoardSubPagewell::ButtonClick(QObject* Sender) {
  if (OnCommand) OnCommand(Sender);
}
