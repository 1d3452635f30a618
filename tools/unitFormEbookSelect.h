#pragma once
// The small question after "make the book": a PDF through the OCR reader, or
// the work folder handed to the eBook program.
#include "platform/scene/vxControls.h"
#include "platform/scene/vxScene.h"
#include "platform/scene/vxShapes.h"

#include <QDialog>

enum _TEbookCreateType { ctNothing = 0, ctPDF = 1, ctEbook = 2 };

class TFormEbookSelect : public QDialog {
public:
  explicit TFormEbookSelect(QWidget* AOwner = nullptr);

  _TEbookCreateType Result = ctNothing;

  TvxScene* vxScene;
  TvxBackground* Root;
  TvxRectangle* Rectangle1;
  TvxText* lblTitle;
  TvxBitmapStateButton *btnCreatePDF, *btnCreateEbook;
  TvxHudCircleButton *btnQuit, *btnMinimize;

protected:
  void showEvent(QShowEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  void CreateControls();
  void FormCreate();
  void Choose(_TEbookCreateType AResult);
};

// Loads "<language>RES_PNG_{N,O,D}_<AWord>" into AButton; false when one is missing.
bool LoadBookButtonPictures(TvxBitmapStateButton* AButton, const QString& ALanguage, const QString& AWord);
