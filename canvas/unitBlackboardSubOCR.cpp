/*
 * Builds the OCR sub-menu on a 213 x 55 form that is not kept on top: one row of four buttons
 * tagged 27 to 30, each click forwarded to CommandCallBack.
 */
#include "canvas/unitBlackboardSubOCR.h"

#include "common/u_Language.h"

TFormBlackboardSubOCR* FormBlackboardSubOCR = nullptr;

TFormBlackboardSubOCR::TFormBlackboardSubOCR(QWidget* AOwner)
    : TFormBoardSubTool(AOwner, 213, 55, QStringLiteral("OCR sub menu"), false, QStringLiteral("Rectangle1")) {
  FormCreate();
}

void TFormBlackboardSubOCR::FormCreate() {
  const THint_OCR h = LanguageTexts ? LanguageTexts->Hint_OCR() : THint_OCR{};
  CreateButtons({{"vxBtnPDF", 8, 8, 27, "PDF", h.OCR_PDF},
                 {"vxBtnWord", 60, 8, 28, "DOC", h.OCR_DOC},
                 {"vxBtnText", 112, 8, 29, "TXT", h.OCR_TXT},
                 {"vxBtnOCRSubEscape", 164, 8, 30, "X", h.OCR_ESCAPE}});
  vxBtnPDF = Buttons()[0];
  vxBtnWord = Buttons()[1];
  vxBtnText = Buttons()[2];
  vxBtnOCRSubEscape = Buttons()[3];
}

// A click that comes before CommandCallBack is assigned is dropped without any effect.
void TFormBlackboardSubOCR::ButtonClick(QObject* Sender) {
  if (CommandCallBack) CommandCallBack(Sender);
}
