#include "canvas/unitBlackboardCanvas.h"

#include "common/u_Config.h"
#include "common/u_FileNames.h"
#include "common/u_Language.h"
#include "common/u_WebSearch.h"
#include "common/u_common.h"
#include "common/unitDefine.h"
#include "common/unitTools.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/codecs/Codecs.h"
#include "platform/codecs/PictureLoad.h"
#include "platform/process/Process.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/WindowHints.h"
#include "ocr/unitOCRAssist.h"
#include "ocr/unitOCRReader.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QScreen>
#include <QStringDecoder>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

namespace {

// Shown where the texts file has no key for them.
const char* const kZoomRefused = "확대한 그림을 담을 메모리가 부족하여 확대할 수 없습니다.";
const char* const kPictureTooThin = "그림이 너무 가늘어 판서 화면에 맞추면 한 픽셀도 남지 않습니다. 열지 않습니다.";

const QString kAreaFilter = QStringLiteral(
    "All Image Files (*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif)|*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif|JPG Files "
    "(*.jpg)|*.jpg|PNG Files (*.png)|*.png|Bitmap Files (*.bmp)|*.bmp|GIF Files (*.gif)|*.gif|TIFF Files "
    "(*.tif)|*.tif");

// A text file as the class library loads one: a byte-order mark picks the
// encoding; otherwise UTF-8 when valid, else CP949.
QString ReadText(const QString& AFileName) {
  QFile f(AFileName);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  const QByteArray bytes = f.readAll();
  if (auto enc = QStringConverter::encodingForData(bytes)) {
    QStringDecoder dec(*enc);
    return dec(bytes);
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(bytes);
  if (!utf8.hasError()) return text;
  QStringDecoder cp949("CP949");
  return cp949.isValid() ? QString(cp949(bytes)) : QString::fromLatin1(bytes);
}

}  // namespace

// ------------------------------------------------------------ creation

TFormBlackboardCanvas::TFormBlackboardCanvas(QWidget* AOwner) : QWidget(AOwner, Qt::Window | Qt::FramelessWindowHint) {
  setWindowTitle(QStringLiteral("Board"));
  vxScene1 = new TvxScene(this);
  vxScene1->setObjectName(QStringLiteral("vxScene1"));
  Root1 = new TvxBackground(this);
  Root1->SetName(QStringLiteral("Root1"));
  Root1->SetFill(TvxBrush::Solid(0xFF666666));
  Root1->SetAlign(vaContents);
  vxScene1->SetRoot(Root1);
  OpenDialog = new platform::TOpenPictureDialog(this);
  SaveDialog = new platform::TSavePictureDialog(this);
  SaveDialog->DefaultExt = QStringLiteral(".jpg");

  // The sub-tool bar of the running edition; the other is never made.
  if (ProductVariant == 0) {
    FSubCommandLDesk = new TFormBoardSubLDesk(this);
    FSubCommandLDesk->OnCommand = [this](QObject* s) { SubCommandClick(s); };
    FSubCommand = FSubCommandLDesk;
  } else {
    FSubCommandPagewell = new TFormBoardSubPagewell(this);
    FSubCommandPagewell->OnCommand = [this](QObject* s) { SubCommandClick(s); };
    FSubCommand = FSubCommandPagewell;
  }
  FSubCommand->hide();
  FZoomValue = 1;
  FCanvasObject = new TvxCanvasObject(Root1, vxScene1);
  FCanvasObject->Show();
  CreateDrawCanvas(FCanvasObject);
  const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  setGeometry(work);  // below a panel at the top too
  // The drawing stays where it is on the canvas when the screen changes.
  platform::FollowWorkArea(this, [this](const QRect& AWork) { setGeometry(AWork); });
  FSelGroup = new TObjectSelectorGroup(this);
  FSelGroup->GetNextSelectorGroupCallBack = [this](TSelectorList*& AList) { AList = &FSelectorList; };
}

TFormBlackboardCanvas::~TFormBlackboardCanvas() {
  delete OpenDialog;
  delete SaveDialog;
  // Frames first (newest first, by the group), then the canvas.
  delete FSelGroup;
  FSelGroup = nullptr;
  if (FDrawCanvas) FDrawCanvas->Callback_SelectRect = nullptr;
}

namespace {
// The canvas is as large as the screen in device pixels: one canvas pixel on one screen pixel.
QSize ScreenCanvasSize(const QScreen* AScreen) {
  return AScreen ? AScreen->geometry().size() * AScreen->devicePixelRatio() : QSize(1024, 768);
}
}  // namespace

void TFormBlackboardCanvas::FitCanvasToScreen() {
  const QSize full = ScreenCanvasSize(screen());
  if (full == QSize(FDrawCanvas->MinCanvasWidth(), FDrawCanvas->MinCanvasHeight())) return;
  FDrawCanvas->SetMinCanvasSize(full.width(), full.height());
  ClearCanvas();
}

void TFormBlackboardCanvas::CreateDrawCanvas(TvxCanvasObject* ACanvasObject) {
  const QSize full = ScreenCanvasSize(screen());
  FDrawCanvas = new TDrawCanvas(ACanvasObject->CanvasObject(), full.width(), full.height(), true,
                                QImage::Format_RGB888, false);
  FDrawCanvas->SetBackGround(TColor(0x666666));
}

// ------------------------------------------------------------ window

void TFormBlackboardCanvas::FormActivate() {
  // The panel stays above the board.
  if (auto* w = qobject_cast<QWidget*>(hWndOwner.data()); w && w->isVisible()) platform::RaiseWindow(w);
}

void TFormBlackboardCanvas::changeEvent(QEvent* AEvent) {
  if (AEvent->type() == QEvent::ActivationChange) FormActivate();
  QWidget::changeEvent(AEvent);
}

void TFormBlackboardCanvas::resizeEvent(QResizeEvent*) {
  vxScene1->setGeometry(rect());
  FormResize();
}

void TFormBlackboardCanvas::FormResize() {
  if (QWidget* panel = FCanvasObject ? FCanvasObject->CanvasObject() : nullptr) {
    panel->setGeometry(0, 0, int(std::lrint(FCanvasObject->Width())), int(std::lrint(FCanvasObject->Height())));
    if (FDrawCanvas) FDrawCanvas->MoveTo(FDrawCanvas->pos());
  }
}

void TFormBlackboardCanvas::showEvent(QShowEvent* AEvent) {
  // A cut closed without pasting hid the canvas: it is back at the next opening.
  if (FCanvasObject && FSelectorList.isEmpty()) FCanvasObject->Show();
  QWidget::showEvent(AEvent);
  if (FSubToolPutAway && FIsAreaSelected && FSubCommand) {
    // Once the board is mapped: a bar mapped before its owner is stacked
    // below the board the window manager maps after it.
    QTimer::singleShot(0, this, [this] {
      if (!isVisible() || !FIsAreaSelected) return;
      FSubCommand->show();
      platform::FloatOver(FSubCommand, this);
    });
  }
  FSubToolPutAway = false;
}

void TFormBlackboardCanvas::hideEvent(QHideEvent* AEvent) {
  // The area's sub-tool bar is a window of its own: it goes out of sight
  // with the board and comes back with it, the area still selected.
  FSubToolPutAway = FSubCommand && FSubCommand->isVisible();
  if (FSubToolPutAway) FSubCommand->hide();
  QWidget::hideEvent(AEvent);
}

void TFormBlackboardCanvas::closeEvent(QCloseEvent* AEvent) {
  FormClose();
  AEvent->accept();
}

void TFormBlackboardCanvas::FormClose() {
  FIsAreaSelected = false;
  SetAreaMode(false);
  FSelGroup->ClearItems();
  FSelectorList.clear();
  ShowUnderPieces(nullptr);
  ClearCanvas();
}

void TFormBlackboardCanvas::PostZoom(int AStep) {
  if (hWndOwner) QCoreApplication::postEvent(hWndOwner.data(), new TBoardZoomEvent(AStep));
}

void TFormBlackboardCanvas::wheelEvent(QWheelEvent* AEvent) {
  FZoomValue = ZoomValue();
  // High-resolution wheels send parts of a notch: one step per whole notch.
  FWheelRemainder += AEvent->angleDelta().y();
  while (FWheelRemainder >= 120) {
    FWheelRemainder -= 120;
    PostZoom(FZoomValue + 1);
  }
  while (FWheelRemainder <= -120) {
    FWheelRemainder += 120;
    PostZoom(FZoomValue - 1);
  }
  AEvent->accept();
}

int TFormBlackboardCanvas::ZoomValue() const {
  if (!FDrawCanvas) return FZoomValue;
  // The board only zooms in whole steps; anything else is the nearest step.
  return std::clamp(int(std::lrint(FDrawCanvas->Scale())), 1, 3);
}

void TFormBlackboardCanvas::SetZoomValue(int Value) {
  FZoomValue = ZoomValue();
  if (Value == FZoomValue) return;
  const int wanted = std::clamp(Value, 1, 3);
  const float before = FDrawCanvas->Scale();
  FDrawCanvas->SetZoom(wanted * 100);
  FZoomValue = ZoomValue();
  // An area is kept in client pixels of the zoom it was selected at.
  if (FDrawCanvas->Scale() != before) ForgetArea();
  if (FZoomValue != wanted) ShowError(QString::fromUtf8(kZoomRefused));
}

void TFormBlackboardCanvas::CanvasReset() {
  if (FZoomValue != 1) ForgetArea();
  FZoomValue = 1;
  FWheelRemainder = 0;
}

void TFormBlackboardCanvas::ForgetArea() {
  FSelectedArea = TRect{};
  FIsAreaSelected = false;
  FSubCommand->hide();
  FDrawCanvas->ClearArea();
  if (FormBlackboardSubOCR) FormBlackboardSubOCR->hide();
}

bool TFormBlackboardCanvas::HasArea() const {
  const TRect a = FDrawCanvas->AreaToPicture(FSelectedArea);
  return a.Right > a.Left && a.Bottom > a.Top;
}

// ------------------------------------------------------------ area mode

void TFormBlackboardCanvas::SetAreaMode(bool Value) {
  FAreaMode = Value;
  FIsAreaSelected = false;
  FSubCommand->hide();
  if (Value) {
    FSavePenTool = FDrawCanvas->PenTool();
    FDrawCanvas->SetPenTool(ptArea);
    FDrawCanvas->Callback_SelectRect = [this](TRect r) { AreaSelected(r); };
  } else {
    FDrawCanvas->Callback_SelectRect = nullptr;
    FDrawCanvas->SetPenTool(FSavePenTool);
    FDrawCanvas->ClearArea();
    if (FormBlackboardSubOCR) FormBlackboardSubOCR->hide();
  }
}

void TFormBlackboardCanvas::AreaSelected(TRect rect) {
  FSelectedArea = rect;
  // The area counts in the canvas's device pixels, the sub-tool bar in the board's window pixels.
  const QPointF at = QPointF(FDrawCanvas->mapTo(this, QPoint(0, 0)));
  const QPointF from = at + FDrawCanvas->WindowPoint(QPoint(rect.Left, rect.Top));
  const QPointF to = at + FDrawCanvas->WindowPoint(QPoint(rect.Right, rect.Bottom));
  const TexRect a{float(from.x()), float(from.y()), float(to.x() - from.x()), float(to.y() - from.y())};
  FIsAreaSelected = true;
  FDrawCanvas->FlagArea = true;
  const TexRect sub{0, 0, float(FSubCommand->width()), float(FSubCommand->height())};
  ShowSubTool(FSubCommand, a, exChooseSubPlacement(sub, a, TexSize{float(width()), float(height())}));
}

void TFormBlackboardCanvas::ShowSubTool(QWidget* ASubTool, const TexRect& AMainRect, TexSetSubPlacement APlacement) {
  const TexRect bounds{float(ASubTool->x()), float(ASubTool->y()), float(ASubTool->width()),
                       float(ASubTool->height())};
  const TexRect placed = exPlaceSubRect(bounds, AMainRect, APlacement, 1);
  // Kept above the board by the window manager too (the OCR sub-menu has no
  // owner): a transient window is stacked above its parent.
  platform::FloatOver(ASubTool, this);
  ASubTool->show();
  platform::RaiseWindow(ASubTool);
  ASubTool->move(mapToGlobal(QPoint(int(std::lrint(placed.X)), int(std::lrint(placed.Y)))));
}

// ------------------------------------------------------------ area commands

QImage TFormBlackboardCanvas::CopyAreaBitmap(TRect ARect) const {
  QImage area;
  FDrawCanvas->SendAreaToBitmap(ARect, &area);
  return area;
}

void TFormBlackboardCanvas::ShowError(const QString& AText) {
  platform::MessageBox(this, AText, ApplicationTitle(), platform::mbOK | platform::mbIconError);
}

bool TFormBlackboardCanvas::WritePicture(const QImage& APicture, const QString& AFileName) {
  try {
    platform::SavePicture(APicture, AFileName);
    return true;
  } catch (const platform::EPictureError& e) {
    ShowError(e.UserText);
    return false;
  }
}

QString TFormBlackboardCanvas::BoardFolder() {
  const QString folder = Config ? Config->DefaultConfig.BoardSavePath : QString();
  if (!folder.isEmpty()) return folder;
  return WorkTool ? WorkTool->GetMyDocuments() : QDir::homePath() + QLatin1Char('/');
}

QString TFormBlackboardCanvas::SaveFolder() const {
  const QString folder = Config ? Config->DefaultConfig.BoardSavePath : QString();
  if (!folder.isEmpty() && QDir(folder).exists()) return folder;
  return WorkTool ? WorkTool->GetMyDocuments() : QDir::homePath();
}

void TFormBlackboardCanvas::SaveArea() {
  if (!HasArea()) return;
  SaveDialog->InitialDir = Config ? Config->DefaultConfig.SavePath : QString();
  SaveDialog->Filter = kAreaFilter;
  const TCaptureFormat fmt = Config ? Config->DefaultConfig.SaveImageFormat : cfJPG;
  SaveDialog->DefaultExt = QLatin1Char('.') + CaptureFormatText[fmt].toLower();
  SaveDialog->FilterIndex = 1;
  if (!SaveDialog->Execute()) return;
  WritePicture(CopyAreaBitmap(FSelectedArea), SaveDialog->FileName);
}

void TFormBlackboardCanvas::CopyArea() {
  const QImage area = CopyAreaBitmap(FSelectedArea);
  if (area.isNull()) return;
  try {
    platform::Clipboard().SetPicture(area);
  } catch (const platform::EClipboardError& e) {
    qWarning("%s", e.what());
    ShowError(e.UserText);
  }
}

void TFormBlackboardCanvas::CutArea() {
  const QImage area = CopyAreaBitmap(FSelectedArea);
  // An empty cut floats nothing and keeps the drawing.
  if (area.isNull() || area.width() <= 0 || area.height() <= 0) return;
  TvxBitmap piece;
  piece.FromImage(area);
  ClearCanvas();
  SetAreaMode(false);
  TakeThisImage(piece);
}

bool TFormBlackboardCanvas::SaveAreaJpeg(const QString& AFolder, QString& AFileName) {
  if (!HasArea()) {
    AFileName.clear();
    return false;
  }
  const QString folder = AFolder.isEmpty() ? BoardFolder() : AFolder;
  const QString pattern = LanguageTexts ? LanguageTexts->FileSaveFormatStr() : DefaultFileNamePattern;
  const QString wanted = TimeStampedFileName(QDir::cleanPath(folder), pattern, QStringLiteral("jpg"));
  platform::TPictureWriteOptions options;
  options.JpegDensityDpi = 300;
  try {
    // Never over an earlier picture: "_2", "_3" ... before the extension.
    AFileName = platform::SavePictureUnique(CopyAreaBitmap(FSelectedArea), wanted, options);
    return true;
  } catch (const platform::EPictureError& e) {
    AFileName.clear();
    ShowError(e.UserText);
    return false;
  }
}

void TFormBlackboardCanvas::RunOCR(const QString& ASource, TOCRType AKind, QString& AResult, TOCRLanguage ALanguage) {
  AResult = OCRResultName(ASource, AKind);
  FOCRFailure.clear();
  if (OCRConfig && OCRConfig->Value.UseOption && OCRAssist && OCRReaderExists()) {
    // Pre-processed in place with the stored options, written back without a density.
    try {
      TvxBitmap pic;
      platform::LoadPicture(ASource, pic);
      const TOCRConfigRecord& o = OCRConfig->Value;
      OCRAssist->ImageProcess(pic, pic, o.Deskew, o.Greyscale, o.RemoveLines, o.MinPixel, o.Dilate,
                              TOCRAssist::RotationDegrees(o.Rotation));
      platform::SavePicture(pic, ASource);
    } catch (const platform::EPictureError& e) {
      ShowError(e.UserText);
    }
  }
  TOCRReaderJob job;
  job.Source = ASource;
  job.Output = AResult;
  job.Kind = AKind;
  job.Language = ALanguage;
  // The reader starts in the source's folder; this process's folder stays.
  const TOCRReaderResult r = RunOCRReader(job);
  if (!r.Ok()) AResult.clear();
  if (r.Status == TOCRReaderStatus::NoLanguage) FOCRFailure = OCRReaderFailureText(r);
}

void TFormBlackboardCanvas::OCRCommand(TOCRType AKind) {
  if (!HasArea()) return;
  QString file, result;
  FOCRFailure.clear();
  if (SaveAreaJpeg(QString(), file))
    RunOCR(file, AKind, result, Config ? Config->DefaultConfig.OCRLanguage : ocrKorean);
  // A failure is shown as one, not as a saved empty name.
  if (result.isEmpty())
    platform::MessageBox(qApp->activeWindow(), FOCRFailure.isEmpty() ? OCRFailedText() : FOCRFailure,
                         QStringLiteral("OCR"), platform::mbOK | platform::mbIconError);
  else
    platform::MessageBox(qApp->activeWindow(), QStringLiteral("Saved As \"%1\"").arg(result), QStringLiteral("OCR"),
                         platform::mbOK | platform::mbIconInformation);
}

void TFormBlackboardCanvas::SearchArea() {
  QString file, result;
  if (!SaveAreaJpeg(QString(), file)) return;
  RunOCR(file, ocrText, result, Config ? Config->DefaultConfig.OCRLanguage : ocrKorean);
  if (result.isEmpty()) return;
  const QString words = ReadText(result);
  QFile::remove(result);
  // Encoded, and opened only when it is a web address.
  OpenSearchURL(MakeSearchURL(SearchSite ? SearchSite->CurrentValue() : QString(), words));
}

void TFormBlackboardCanvas::ShowOCRSubMenu() {
  if (!FSubCommand->isVisible() || !FormBlackboardSubOCR) return;
  FormBlackboardSubOCR->CommandCallBack = [this](QObject* s) { SubCommandClick(s); };
  const QPoint at = mapFromGlobal(FSubCommand->pos());
  const TexRect bar{float(at.x()), float(at.y()), float(FSubCommand->width()), float(FSubCommand->height())};
  const TexRect sub{0, 0, float(FormBlackboardSubOCR->width()), float(FormBlackboardSubOCR->height())};
  ShowSubTool(FormBlackboardSubOCR, bar, exChooseSubPlacement(sub, bar, TexSize{float(width()), float(height())}));
}

void TFormBlackboardCanvas::SpeakArea() {
  if (!TTSCallBack) return;
  QString file;
  if (SaveAreaJpeg(Config ? Config->DefaultConfig.TTSEnglishPath : QString(), file)) TTSCallBack(this, file);
}

void TFormBlackboardCanvas::SubCommandClick(QObject* Sender) {
  const auto* obj = dynamic_cast<TvxObject*>(Sender);
  if (!obj) return;
  switch (obj->Tag()) {
    case 14: case 20: SaveArea(); break;
    case 15: case 21: CopyArea(); break;
    case 16: case 22: CutArea(); break;
    case 17: SearchArea(); break;
    case 18: ShowOCRSubMenu(); break;
    case 19: case 26: SetAreaMode(false); break;
    case 25: SpeakArea(); break;
    case 27: OCRCommand(ocrPDF); break;
    case 28: OCRCommand(ocrWord); break;
    case 29: OCRCommand(ocrText); break;
    case 30:
      if (FormBlackboardSubOCR) FormBlackboardSubOCR->close();
      break;
    default: break;
  }
}

// ------------------------------------------------------------ floating pictures

void TFormBlackboardCanvas::TakeThisImage(const TvxBitmap& AvxBitmap) {
  if (AvxBitmap.Empty()) return;
  FCanvasObject->Close();
  TObjectSelector* frame = FSelGroup->NewItem(Root1, vxScene1);
  frame->SetVisible(true);
  frame->SetSelectionMode(true);
  frame->SetShowGrip(true);
  frame->SetSelectorGripSize(5);
  frame->LoadImageFrom(AvxBitmap);
  frame->CallBackOnPaste = [this](TvxObject*& AParent, TvxVisualObject* AObject) { PasteSelector(AParent, AObject); };
  FSelGroup->AddItem(frame);
  FSelectorList.append(TSelectorListEntry{QString(), frame});
  // The picture's pixels are screen pixels: at a whole desktop scale the
  // frame is that many times smaller in the board's window pixels.
  const float ratio = float(FDrawCanvas->Ratio());
  frame->SetSelectorSize(TexSize{float(AvxBitmap.Width()) / ratio, float(AvxBitmap.Height()) / ratio});
  const TexSize s = frame->SelectorSize();
  frame->SetSelectorPosition(TexPoint{(float(width()) - s.CX) / 2, (float(height()) - s.CY) / 2});
}

void TFormBlackboardCanvas::PasteSelector(TvxObject*& /*AParent*/, TvxVisualObject* AObject) {
  auto* frame = dynamic_cast<TObjectSelector*>(AObject);
  if (frame) frame->SetShowGrip(false);
  // The canvas (hidden meanwhile) goes back to its 100 % grey first; the shot
  // is then taken at the canvas's own size and place, so the pasted picture
  // stays where the user left it even when the canvas is taller than the
  // board (a screen-sized canvas over the work area).
  FDrawCanvas->SetBackGround(TColor(0x666666));
  // The canvas counts in device pixels, the scene in window pixels.
  const int ratio = FDrawCanvas->Ratio();
  const QPointF at = CanvasOrigin();
  QImage shot(FDrawCanvas->CanvasWidth(), FDrawCanvas->CanvasHeight(), QImage::Format_RGB32);
  shot.fill(QColor(0x66, 0x66, 0x66));
  // A piece neither turned nor resized goes in pixel for pixel, at the whole
  // pixel nearest to where it was left: drawn by the scene between pixels
  // (a drag moves it in fractions), it would be resampled, each colour a
  // level off.
  const TvxBitmap* piece = frame ? &frame->Fill().Bitmap : nullptr;
  const TexSize size = frame ? frame->SelectorSize() : TexSize{};
  const bool asItIs = piece && !piece->Empty() && frame->RotateAngle() == 0 &&
                      std::abs(size.CX * float(ratio) - float(piece->Width())) < 0.5f &&
                      std::abs(size.CY * float(ratio) - float(piece->Height())) < 0.5f;
  if (asItIs) frame->SetVisible(false);
  shot.setDevicePixelRatio(ratio);
  {
    QPainter painter(&shot);
    painter.translate(-at);
    vxScene1->render(&painter);
  }
  shot.setDevicePixelRatio(1);
  if (asItIs) {
    const TexPoint where = frame->SelectorPosition();
    QPainter painter(&shot);
    painter.drawImage(((QPointF(where.X, where.Y) - at) * ratio).toPoint(), piece->View());
  }
  if (frame) frame->SetVisible(false);
  ShowUnderPieces(nullptr);
  FCanvasObject->Show();
  FDrawCanvas->SetBackGround(shot, true);
  CanvasReset();
}

QPointF TFormBlackboardCanvas::CanvasOrigin() const {
  return QPointF(FDrawCanvas->mapTo(this, QPoint(0, 0)) - vxScene1->pos()) + FDrawCanvas->WindowPoint(QPoint(0, 0));
}

void TFormBlackboardCanvas::ShowUnderPieces(const QImage* ACanvasPicture) {
  if (!ACanvasPicture) {
    if (Root1->Fill().Kind != vbkSolid) Root1->SetFill(TvxBrush::Solid(0xFF666666));
    return;
  }
  // Device pixels over the whole scene, so the paste's shot takes the
  // picture pixel for pixel.
  const int ratio = FDrawCanvas->Ratio();
  QImage under(vxScene1->size() * ratio, QImage::Format_RGB32);
  if (under.isNull()) return;
  under.fill(QColor(0x66, 0x66, 0x66));
  {
    QPainter painter(&under);
    painter.drawImage((CanvasOrigin() * ratio).toPoint(), *ACanvasPicture);
  }
  TvxBrush fill;
  fill.Kind = vbkBitmap;
  fill.WrapMode = vwmTileStretch;
  fill.Bitmap.FromImage(under);
  Root1->SetFill(fill);
}

// ------------------------------------------------------------ whole-board pictures

void TFormBlackboardCanvas::ClearCanvas() {
  FDrawCanvas->SetBackGround(TColor(0x666666));
  CanvasReset();
}

void TFormBlackboardCanvas::SetBackground(const QString& AFileName) {
  ClearCanvas();
  LoadPicture(AFileName);
}

void TFormBlackboardCanvas::SaveSequence() {
  SaveDialog->InitialDir = SaveFolder();
  QImage board;
  FDrawCanvas->SendToBitmap(&board);
  if (SaveDialog->Execute()) WritePicture(board, SaveDialog->FileName);
}

void TFormBlackboardCanvas::LoadSequence() {
  OpenDialog->InitialDir = SaveFolder();
  if (!OpenDialog->Execute() || !QFileInfo::exists(OpenDialog->FileName)) return;
  // Decoded on a worker: a large picture takes seconds, and the window goes on meanwhile.
  platform::LoadPictureLater(OpenDialog->FileName, this, [this](QImage&& APicture, std::exception_ptr AError) {
    if (!AError) {
      ShowPicture(std::move(APicture));
      return;
    }
    try {
      std::rethrow_exception(AError);
    } catch (const std::exception& e) {
      ShowError(platform::UserTextOf(e));
    }
  });
}

bool TFormBlackboardCanvas::LoadPicture(const QString& AFileName) {
  if (!QFileInfo::exists(AFileName)) return false;
  QImage pic;
  try {
    pic = platform::LoadPicture(AFileName);
  } catch (const platform::EPictureError& e) {
    ShowError(e.UserText);
    return false;
  }
  return ShowPicture(std::move(pic));
}

bool TFormBlackboardCanvas::ShowPicture(QImage pic) {
  // The board's size in device pixels: the picture shows pixel for pixel.
  const QSize room = size() * FDrawCanvas->Ratio();
  if (pic.width() > room.width() || pic.height() > room.height()) {
    const TexPoint s =
        exFitSize(float(pic.width()), float(pic.height()), float(room.width()), float(room.height()));
    const int w = int(std::lrint(s.X)), h = int(std::lrint(s.Y));
    if (w < 1 || h < 1) {
      ShowError(QString::fromUtf8(kPictureTooThin));
      return false;
    }
    // Nearest pixel, no smoothing.
    pic = pic.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  FDrawCanvas->SetBackGround(pic, true);
  CanvasReset();
  // A piece still floats: the picture is seen under it at once and the
  // piece is later pasted onto it.
  if (!FCanvasObject->Visible()) {
    QImage shown;
    FDrawCanvas->SendToBitmap(&shown);
    ShowUnderPieces(&shown);
  }
  return true;
}
