#pragma once
// The OCR settings window: the OCR pre-processing options beside a camera
// snapshot (left) and the pre-processed result (right), with the skew the
// library measures on the snapshot. Opened modally with a fresh snapshot by
// the settings dialog and the book window.
#include "platform/scene/vxControls.h"
#include "platform/scene/vxHudControls.h"
#include "platform/scene/vxImageViewer.h"
#include "platform/scene/vxListBox.h"
#include "platform/scene/vxScene.h"
#include "platform/scene/vxShapes.h"

#include <QDialog>

class TFormOCRTool : public QDialog {
public:
  static constexpr int MinWidth = 900;
  static constexpr int MinHeight = 470;
  static constexpr float ControlWidth = 243;

  explicit TFormOCRTool(QWidget* AOwner = nullptr);

  TvxScene* vxScene;
  TvxBackground* Root;
  TvxHudWindow* OCRConfigWindow;
  TvxLayout* layoutClient;
  TvxLayout *layoutLeft, *layoutControl, *layoutRight;
  TvxText *txtOriginal, *txtResult;
  TvxImageViewer *imgOriginal, *imgResult;
  TvxCheckBox* chkUseAssist;
  TvxHudGroupBox* grpDeskew;
  TvxHudLabel* lblSkewAngle;
  TvxCheckBox* chkDeskew;
  TvxHudLabel* lblRotate;
  TvxHudComboBox* cmbRotation;
  TvxHudGroupBox* grpEtc;
  TvxCheckBox *chkGreyScale, *chkRemoveLines;
  TvxHudGroupBox* grpDespeckle;
  TvxHudLabel *lblDilate, *lblMinPixel;
  TvxHudSpinBox *spnDilate, *spnMinPixel;
  TvxHudPanel* pnlButtons;
  TvxHudButton *btnApply, *btnOk, *btnClose;
  TvxText* txtPS;

  void ButtonClick(QObject* Sender);

protected:
  void showEvent(QShowEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  void CreateControls();
  void FormCreate();
  void FitWorkArea(const QRect& AWork);
  void FormShow();
  void FormResize();
  void Preview();
  void StoreOptions();

  bool FFirstTime = true;
};

// The skew label's text: the first number placeholder of APattern (such as
// "%5.1f") gets the angle and "%%" is a percent sign; everything else, other
// placeholders included, stays as written, so a language file cannot make
// the formatting read what is not there.
QString FormatSkewText(const QString& APattern, double AAngle);

// Opens the window on a copy of a snapshot, modally, and frees it afterwards.
void ShowOCRTool(QWidget* AOwner, const TvxBitmap& ASnapShot);
