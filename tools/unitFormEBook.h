#pragma once
// The book-scanning window: full screen over the live picture, two crop
// areas, the page list, the work-folder bar and the buttons that shoot the
// left or right page, open the OCR settings and make the book (a PDF through
// the OCR reader, or the work folder handed to the eBook program).
#include "capture/unitDShow.h"
#include "common/unitexDefine.h"
#include "platform/scene/vxControls.h"
#include "platform/scene/vxListBox.h"
#include "platform/scene/vxScene.h"
#include "platform/scene/vxShapes.h"
#include "platform/scene/vxTextBox.h"
#include "tools/unitEBookObjects.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class TvxObjectDragger;

// The window's title, what a taskbar or window list shows for it.
inline constexpr const char* kBookWindowTitle = "책 스캔";

class TFormEbook : public QWidget {
public:
  explicit TFormEbook(QWidget* AParent = nullptr);
  ~TFormEbook() override;

  TDSVideo* DSVideo() const { return FDSVideo; }
  void SetDSVideo(TDSVideo* AValue) { FDSVideo = AValue; }
  QWidget* OwnerForm() const { return FOwnerForm; }
  void SetOwnerForm(QWidget* AValue) { FOwnerForm = AValue; }
  TEBookManager* EBookManager() const { return FEBookManager; }
  TEBookArea* AreaLeft() const { return FAreaLeft; }
  TEBookArea* AreaRight() const { return FAreaRight; }
  bool PassFlag() const { return FPassFlag; }

  // The shell's wait box, shown while the reader makes the PDF.
  std::function<void(const QString& AMsg)> OnOpenWaitBox;
  std::function<void()> OnCloseWaitBox;
  // The shell's minimise of the whole program (the "_" button): this window
  // has no taskbar entry of its own to come back from.
  std::function<void()> OnMinimizeApplication;

  TvxScene* vxScene;
  TvxBackground* Root;
  TvxLayout *layoutLeft, *layoutLeftBottom, *layoutRight, *layoutBottom, *layoutButtons;
  TvxListBox* lbxImageList;
  TvxBitmapStateButton* btnOpenExplorer;
  TvxTextButton* lblCount;
  TvxLayout* LayoutView;
  TvxImage* imgCamera;
  TvxHudCircleButton *btnSysMinimize, *btnSysQuit;
  TvxBitmapStateButton *btnSaveLeft, *btnSaveRight, *btnCreateEBook, *btnConfig, *btnQuit;
  TvxHudPanel* pnlTopBar;
  TvxBitmapStateButton* btnWorkFolder;
  TvxText* txtWorkFolder;
  TvxImage* imgStartPage;
  TvxHudTextBox* edtStartPage;
  TvxHudButton* btnChangeStartPage;

  void ButtonClick(QObject* Sender);
  void SelectWorkFolder();
  void ChooseOutput();
  void CreatePDF();
  void StartEBookProgram();
  QString FindEBookProgram();
  void ShotPage(TEBookAreaPosition APosition);
  // The start-page box read into the manager (clamped) and written back.
  void ApplyStartPage();
  // The dragger's proposal for an area, kept on the camera picture.
  void AreaMoveTo(QObject* Sender, float& DX, float& DY, bool& bX, bool& bY);

protected:
  void showEvent(QShowEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  void CreateControls();
  void CreateButtonRow();
  void FormCreate();
  void ApplyEnglishPictures();
  void FormShow();
  void FormClose();
  bool LayoutCamera();  // false when there is nothing to fit
  // Once per run, over the first picture: a stored area off it takes its default half.
  void PlaceAreas();
  // The camera picture as laid out, in the view's coordinates.
  TexRect PictureRect() const;
  // Each guide cut to the picture; one off it takes its half of the page.
  void FitAreas();
  void FrameHandler(QObject* Sender, TvxBitmap* Value);
  void OCRToolSnapShot(QObject* Sender, TvxBitmap* Value);
  void AfterLoadOrShot();
  bool AskPDFFile(QString& AFileName);

  bool FPassFlag = false;
  QPointer<TDSVideo> FDSVideo;
  QPointer<QWidget> FOwnerForm;
  bool FFirstTime = true;
  TQueryFrameCallBack FSaveOnFrame;
  TEBookArea* FAreaLeft = nullptr;
  TEBookArea* FAreaRight = nullptr;
  TEBookManager* FEBookManager = nullptr;
  TvxObjectDragger* FDragger = nullptr;
  TvxBitmap FFrameBuffer;
};

extern TFormEbook* FormEbook;

// OrvixZoomEbook.exe in the folder the machine's registry names, else in
// "Program Files"; empty when neither holds it. AHiveFile: another machine hive.
QString EBookProgramName(const QString& AHiveFile = QString());
