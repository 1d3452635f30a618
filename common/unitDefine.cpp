/*
 * Holds the edition flag, the board menu type and the OCR tables. unitDefine_Init resets the two
 * flags to their start values, edition 0 and menu type 2.
 */
#include "unitDefine.h"

int32_t ProductVariant = 0;
int32_t BoardMenuType = 2;

QString ApplicationTitle() {
  return ProductVariant == 1 ? QStringLiteral("페이지웰") : QStringLiteral("루미데스크");
}

const std::array<QString, 3> OCRFileExt = {QStringLiteral(".rtf"), QStringLiteral(".pdf"),
                                           QStringLiteral(".txt")};
const std::array<int32_t, 2> OCRLanguageCode = {48, 0};

void unitDefine_Init() {
  BoardMenuType = 2;
  ProductVariant = 0;
}

void unitDefine_Fini() {}
