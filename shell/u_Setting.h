#pragma once
// The settings dialog: camera and format, still-shot format and rotation,
// folders and the image editor, menu size, OCR language and web-search
// sites. Picking a camera or format switches the live camera at once;
// Confirm and Apply store the rest in Config and write config.ini at once.
#include "capture/unitDShow.h"
#include "platform/scene/vxComboTextBox.h"
#include "platform/scene/vxControls.h"
#include "platform/scene/vxHudControls.h"
#include "platform/scene/vxListBox.h"
#include "platform/scene/vxScene.h"
#include "platform/scene/vxShapes.h"
#include "platform/scene/vxTextBox.h"

#include <QDialog>
#include <QPointer>
#include <functional>

using TCallback_OpenVideo = std::function<void(const QString& ADevice, const QString& AFormat)>;
using TCallback_ChangeDevice = std::function<void(int Idx)>;

// The address the remote-support button opens.
extern const char* const RemoteSupportUrl;

class TSettingForm : public QDialog {
public:
  explicit TSettingForm(QWidget* AOwner = nullptr);
  ~TSettingForm() override;

  // The form's controls.
  TvxScene* vxScene;
  TvxBackground* Root;
  TvxHudWindow* SettingWindow;
  TvxLayout* Layout4;
  TvxBitmapStateButton* vxBtnClose;
  TvxHudTabControl* HudTabControl1;
  TvxTabItem* tabStandard;
  TvxLayout* Layout1;
  TvxLayout *Layout2, *Layout3;
  TvxHudButton *vxBtnConfirm, *vxBtnApply, *vxBtnCancel;
  TvxText *txtVideoDevice, *txtCameraResolution, *Text7, *txtRecordResolution, *txtBasicRotation;
  TvxHudButton *btnRemakeVideoDevice, *vxBtnVideoFilter;
  TvxHudComboBox *vxCmbDeviceList, *vxCmbFormatList, *vxCmbCaptureResolution, *vxCmbRecordResolution,
      *vxCmbDefaultRotation;
  TvxLayout* Layout5;
  TvxText* txtCaptureFolder;
  TvxHudTextBox* vxEdtSavePath;
  TvxBitmapStateButton* vxBtnSavePath;
  TvxText* txtImageEditor;
  TvxHudTextBox* vxEdtImageEditor;
  TvxBitmapStateButton* vxBtnOpenImageEditor;
  TvxLayout* LayoutBoard;
  TvxText* txtBoardFolder;
  TvxHudTextBox* vxEdtBoardSavePath;
  TvxBitmapStateButton* vxBtnOpenBoardSaveFolder;
  TvxLayout* LayoutSearchSite;
  TvxText* txtSearchSite;
  TvxHudComboTextBox* cmbSearchSite;
  TvxHudButton* btnSearchDefault;
  TvxLayout* LayoutTTSEnglish;
  TvxText* txtTTSEnglish;
  TvxHudTextBox* edtTTSEnglishFolder;
  TvxBitmapStateButton* vxBtnTTSEnglishFolder;
  TvxLayout* LayoutImageSaveType;
  TvxText* txtImageType;
  TvxHudComboBox* vxCmbSaveImage;
  TvxLayout* LayoutOCR;
  TvxText* txtOCROption;
  TvxRadioButton *rdoOCRKorean, *rdoOCREnglish;
  TvxHudButton* btnOCRTool;
  TvxText* txtMenuScale;
  TvxRectangle *vxBtnMenuLarger, *vxBtnMenuSmaller;
  TvxText *vxTxtLarger, *vxTxtSmaller;
  TvxHudButton *vxBtnRequestRemote, *vxBtnHelp;

  // Shows the dialog modally; returns when it closes.
  int ShowModal();

  TDSVideo* DSVideo() const { return FDSVideo; }
  void SetDSVideo(TDSVideo* AValue);
  // The object number of the selected item; -1 when none. Writing selects
  // the first item with that number, or changes nothing.
  int CaptureFormat() const;
  void SetCaptureFormat(int AValue);
  int SaveImageFormat() const;
  void SetSaveImageFormat(int AValue);
  bool SettingMode() const { return FSettingMode; }

  bool IsApplied = false;
  TCallback_ChangeDevice Callback_ChangeDevice;  // kept for the panel; nothing calls it
  TCallback_OpenVideo Callback_OpenVideo;

  // Opens the OCR settings window on a snapshot: ShowOCRTool unless a test
  // puts a recorder in its place.
  std::function<void(QWidget* AOwner, const TvxBitmap& ASnapShot)> OpenOCRTool;

  // Handlers.
  void ButtonClick(QObject* Sender);
  void DeviceComboChange(QObject* Sender);
  void FormatComboChange(QObject* Sender);
  void DeviceListChanged(QObject* Sender);
  void FormatListChanged(QObject* Sender);
  void OCRToolShot(QObject* Sender, TvxBitmap* Value);

  void LoadSettings();
  void OpenSelectedFormat();
  bool ApplySettings(bool ASilent);

protected:
  void showEvent(QShowEvent* AEvent) override;
  void done(int AResult) override;
  void keyPressEvent(QKeyEvent* AEvent) override;

private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void CreateControls();
  void InitButtons();
  void ApplyTexts();
  void FillCombos();
  void SetMenuSizeLook(bool ALarge);
  QString SelectFolder(const QString& AStartFolder);
  void CancelOCRToolShot();
  bool SavePathOk() const;
  bool BoardPathOk() const;
  bool EditorPathOk() const;
  QStringList MissingPaths() const;
  void TellMissingPaths(QStringList AMissing);
  void SaveConfigFiles();

  bool FSettingMode = false;
  QPointer<TDSVideo> FDSVideo;
  bool FOCRShotPending = false;
};
