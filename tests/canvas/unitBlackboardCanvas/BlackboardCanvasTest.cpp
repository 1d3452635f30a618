#include "canvas/unitBlackboardCanvas.h"

#include "common/u_Config.h"
#include "common/u_Language.h"
#include "common/u_common.h"
#include "common/unitTools.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/process/Process.h"
#include "platform/vcl/Application.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "ocr/unitOCRReader.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

QImage Pattern(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x & 255, y & 255, (x * 3 + y) & 255));
  return img;
}

// Collects the zoom requests the board posts to its owner window.
class Owner : public QObject {
public:
  std::vector<int> Steps;
  bool event(QEvent* e) override {
    if (e->type() == WM_BOARDZOOM) {
      Steps.push_back(static_cast<TBoardZoomEvent*>(e)->WParam);
      return true;
    }
    return QObject::event(e);
  }
};

// Answers every file dialog with the next name; an empty one cancels.
class ScriptedDialog : public platform::IFileDialog {
public:
  QString Answer;
  std::vector<platform::TFileDialogRequest> Requests;
  platform::TFileDialogResult Run(const platform::TFileDialogRequest& r) override {
    Requests.push_back(r);
    platform::TFileDialogResult res;
    res.Accepted = !Answer.isEmpty();
    res.FileName = platform::ApplyDefaultExt(Answer, r.DefaultExt);
    return res;
  }
};

class WatchedClipboard : public platform::IClipboard {
public:
  std::vector<QImage> Pictures;
  void SetPicture(const QImage& img) override { Pictures.push_back(img); }
  QImage Picture() const override { return Pictures.empty() ? QImage() : Pictures.back(); }
};

// A board with scripted dialogs, clipboard and message boxes, settings in a
// temporary program folder and a stand-in reader in a temporary engine folder.
class Board : public ::testing::Test {
protected:
  TempDir FApp, FPf, FSave;
  EnvGuard FPfEnv{"LUMIDESK_PROGRAM_FILES", FPf.Path().toUtf8()};
  EnvGuard FMode{"FAKE_READER_MODE", QByteArray()};
  ScriptedDialog FDialog;
  QString& FSaveAnswer = FDialog.Answer;
  WatchedClipboard FClip;
  std::vector<QImage>& FClipboard = FClip.Pictures;
  QStringList FMessages;
  platform::IFileDialog* FOldDialog = nullptr;
  platform::IClipboard* FOldClipboard = nullptr;
  platform::MessageBoxHandler FOldBox;
  std::unique_ptr<TFormBlackboardCanvas> B;
  Owner FOwner;

  void SetUp() override {
    AppPath = FApp.Path() + "/";
    Config = new TConfig;
    Config->DefaultConfig.BoardSavePath = FSave.Path();
    Config->DefaultConfig.SavePath = FSave.Path();
    WorkTool = new TWorkTool;
    SearchSite = new TSearchSite;
    FormBlackboardSubOCR = new TFormBlackboardSubOCR;
    FOldDialog = platform::SetFileDialogService(&FDialog);
    FOldClipboard = platform::SetClipboard(&FClip);
    FOldBox = platform::SetMessageBoxHandler([this](QWidget*, const QString& t, const QString& c, int flags) {
      FMessages << ((flags & 0xF0) == platform::mbIconError ? "!" : "") + c + ": " + t;
      return platform::idOK;
    });
    u_ECanvasDefine_Init();
    B = std::make_unique<TFormBlackboardCanvas>();
    B->hWndOwner = &FOwner;
  }
  void TearDown() override {
    B.reset();
    platform::SetFileDialogService(FOldDialog);
    platform::SetClipboard(FOldClipboard);
    platform::SetMessageBoxHandler(FOldBox);
    delete FormBlackboardSubOCR;
    FormBlackboardSubOCR = nullptr;
    delete SearchSite;
    SearchSite = nullptr;
    delete WorkTool;
    WorkTool = nullptr;
    delete Config;
    Config = nullptr;
  }
  QString Picture(const QString& name, const QImage& img) {
    const QString path = FSave.File(name);
    EXPECT_TRUE(img.save(path));
    return path;
  }
  void InstallReader() {
    ASSERT_TRUE(QDir().mkpath(FPf.File("Quorin/OCR")));
    ASSERT_TRUE(QFile::copy(FAKE_READER, FPf.File("Quorin/OCR/Reader.exe")));
  }
  QStringList SavedFiles(const QString& filter) const {
    return QDir(FSave.Path()).entryList({filter}, QDir::Files, QDir::Name);
  }
};

TEST(SubToolBars, TagsPositionsAndForwarding) {
  struct Case {
    std::function<TFormBoardSubTool*()> make;
    QSize size;
    QString caption;
    std::vector<int> tags;
  };
  const Case cases[] = {
      {[] { return new TFormBoardSubLDesk; }, {161, 110}, "서브툴", {14, 15, 16, 17, 18, 19}},
      {[] { return new TFormBoardSubPagewell; }, {265, 55}, "서브툴", {20, 21, 22, 25, 26}},
      {[] { return new TFormBlackboardSubOCR; }, {213, 55}, "OCR sub menu", {27, 28, 29, 30}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TFormBoardSubTool> f(c.make());
    EXPECT_EQ(f->size(), c.size);
    EXPECT_EQ(f->windowTitle(), c.caption);
    std::vector<int> tags;
    for (size_t i = 0; i < f->Buttons().size(); ++i) {
      TvxBitmapStateButton* b = f->Buttons()[i];
      tags.push_back(b->Tag());
      EXPECT_EQ(b->Width(), 40.0f);
      EXPECT_EQ(int(b->Position().X - 8) % 52, 0);
      EXPECT_TRUE(b->ShowHint());
    }
    EXPECT_EQ(tags, c.tags);
    // Nothing assigned yet: a click does nothing; then it forwards the button.
    f->Buttons()[0]->OnClick(f->Buttons()[0]);
    QObject* got = nullptr;
    if (auto* l = dynamic_cast<TFormBoardSubLDesk*>(f.get())) l->OnCommand = [&](QObject* s) { got = s; };
    if (auto* p = dynamic_cast<TFormBoardSubPagewell*>(f.get())) p->OnCommand = [&](QObject* s) { got = s; };
    if (auto* o = dynamic_cast<TFormBlackboardSubOCR*>(f.get())) o->CommandCallBack = [&](QObject* s) { got = s; };
    f->Buttons().back()->OnClick(f->Buttons().back());
    EXPECT_EQ(got, f->Buttons().back());
  }
}

TEST_F(Board, ZoomStepsWheelAndResets) {
  std::vector<int> zooms;
  B->DrawCanvas()->Callback_DrawMsg = [&](const TMsgData& m) {
    if (m.Msg == dmZoom) zooms.push_back(+m.Data);
  };
  EXPECT_EQ(B->ZoomValue(), 1);
  B->SetZoomValue(1);  // the current step: the canvas is not asked
  EXPECT_TRUE(zooms.empty());
  B->SetZoomValue(3);
  EXPECT_FLOAT_EQ(B->DrawCanvas()->Scale(), 3.0f);
  B->SetZoomValue(4);  // clamped to 3 and applied again
  EXPECT_EQ(B->ZoomValue(), 3);
  // Resampled once (two messages), then only repositioned (one).
  EXPECT_EQ(zooms, (std::vector<int>{300, 300, 300}));

  // A wheel notch made of three high-resolution parts is one request.
  for (int i = 0; i < 3; ++i) {
    QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 40), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(B.get(), &e);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(FOwner.Steps, (std::vector<int>{4}));

  // Opening a picture resets the canvas to 100 %, and the step with it.
  ASSERT_TRUE(B->LoadPicture(Picture("small.png", Pattern(400, 300))));
  EXPECT_EQ(B->ZoomValue(), 1);
  EXPECT_FLOAT_EQ(B->DrawCanvas()->Scale(), 1.0f);
  QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(B.get(), &down);
  QCoreApplication::processEvents();
  ASSERT_EQ(FOwner.Steps.back(), 0);
  B->SetZoomValue(FOwner.Steps.back());  // the panel's answer: stays at 100 %
  EXPECT_EQ(B->ZoomValue(), 1);
  EXPECT_FLOAT_EQ(B->DrawCanvas()->Scale(), 1.0f);
}

TEST_F(Board, ACanvasResetByThePanelResetsTheStep) {
  std::vector<int> zooms;
  B->DrawCanvas()->Callback_DrawMsg = [&](const TMsgData& m) {
    if (m.Msg == dmZoom) zooms.push_back(+m.Data);
  };
  B->SetZoomValue(3);
  // The panel hands a still shot straight to the canvas: back at 100 %.
  B->DrawCanvas()->SetBackGround(Pattern(400, 300), true);
  EXPECT_EQ(B->ZoomValue(), 1);
  zooms.clear();
  B->SetZoomValue(B->ZoomValue() - 1);  // the zoom-out button stays at 100 %
  EXPECT_FLOAT_EQ(B->DrawCanvas()->Scale(), 1.0f);
  B->SetZoomValue(1);  // the current step: the canvas is not asked
  EXPECT_TRUE(zooms == std::vector<int>{100});
  QWheelEvent up(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(B.get(), &up);
  QCoreApplication::processEvents();
  ASSERT_FALSE(FOwner.Steps.empty());
  EXPECT_EQ(FOwner.Steps.back(), 2);
}

TEST_F(Board, PicturesFitTheBoard) {
  ASSERT_TRUE(B->LoadPicture(Picture("small.png", Pattern(400, 300))));
  QImage out;
  B->DrawCanvas()->GetBackGround(&out);
  const int cw = B->DrawCanvas()->CanvasWidth(), ch = B->DrawCanvas()->CanvasHeight();
  // Unscaled and centred.
  EXPECT_EQ(out.pixel((cw - 400) / 2 + 10, (ch - 300) / 2 + 20), Pattern(400, 300).pixel(10, 20));
  // Larger than the 800 x 800 board: shrunk to fit, aspect kept, sizes
  // rounded to the nearest pixel; the canvas keeps its screen size.
  B->resize(800, 800);
  struct Case {
    QSize picture, fitted;
  };
  const Case cases[] = {
      {{4000, 3000}, {800, 600}},  // wider: full width, 800 x 3/4
      {{1000, 4000}, {200, 800}},  // taller: full height, 800 / 4
      {{2400, 1700}, {800, 567}},  // 800 x 17/24 = 566.67
      {{900, 820}, {800, 729}},    // only a little too wide: 800 x 82/90 = 728.89
      {{1600, 1600}, {800, 800}},  // square: the whole board
  };
  // The previous picture shows around a smaller one: each its own colour.
  QImage big;
  int shade = 0;
  for (const Case& c : cases) {
    const QRgb colour = qRgb(0, 200, shade += 40);
    QImage flat(c.picture, QImage::Format_RGB32);
    flat.fill(colour);
    ASSERT_TRUE(B->LoadPicture(Picture("big.png", flat)));
    B->DrawCanvas()->GetBackGround(&big);
    EXPECT_EQ(big.size(), QSize(cw, ch));
    int n = 0;
    for (int y = 0; y < big.height(); ++y)
      for (int x = 0; x < big.width(); ++x) n += big.pixel(x, y) == colour;
    EXPECT_EQ(n, c.fitted.width() * c.fitted.height()) << c.picture.width() << "x" << c.picture.height();
  }

  // Unreadable or missing: a message, nothing changes.
  FSave.Write("broken.png", "not a picture");
  EXPECT_FALSE(B->LoadPicture(FSave.File("broken.png")));
  EXPECT_EQ(FMessages.size(), 1);
  EXPECT_FALSE(B->LoadPicture(FSave.File("missing.png")));
  QImage after;
  B->DrawCanvas()->GetBackGround(&after);
  EXPECT_EQ(after, big);
}

TEST_F(Board, SaveSequenceWritesTheWholeBoardPixelForPixel) {
  ASSERT_TRUE(B->LoadPicture(Picture("small.png", Pattern(400, 300))));
  B->SetZoomValue(2);
  FSaveAnswer = FSave.File("board.png");
  B->SaveSequence();
  QImage expected;
  B->DrawCanvas()->SendToBitmap(&expected);
  const QImage written(FSaveAnswer);
  ASSERT_FALSE(written.isNull());
  EXPECT_EQ(written.size(), QSize(B->DrawCanvas()->CanvasWidth(), B->DrawCanvas()->CanvasHeight()));
  EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
  // Cancelled: nothing written. No area save yet: no filter, ".jpg" by default.
  FSaveAnswer.clear();
  B->SaveSequence();
  EXPECT_EQ(SavedFiles("board*").size(), 1);
  EXPECT_EQ(FDialog.Requests.back().Filter, "");
  EXPECT_EQ(FDialog.Requests.back().DefaultExt, "jpg");
  EXPECT_EQ(FDialog.Requests.back().InitialDir, FSave.Path());
}

TEST_F(Board, AreaModeShowsTheSubToolAndItsCommandsWork) {
  ASSERT_TRUE(B->LoadPicture(Picture("small.png", Pattern(400, 300))));
  B->DrawCanvas()->SetPenTool(ptLine);
  B->SetAreaMode(true);
  EXPECT_EQ(B->DrawCanvas()->PenTool(), ptArea);
  B->AreaSelected(TRect{100, 80, 160, 120});
  EXPECT_TRUE(B->IsAreaSelected());
  EXPECT_TRUE(B->GetSubTool()->isVisible());
  EXPECT_TRUE(B->DrawCanvas()->FlagArea);
  auto* bar = dynamic_cast<TFormBoardSubLDesk*>(B->GetSubTool());
  ASSERT_NE(bar, nullptr);
  // Beside the area, one pixel away, not over it.
  const QRect area(B->DrawCanvas()->mapToGlobal(QPoint(100, 80)), QSize(60, 40));
  const QRect placed = bar->frameGeometry();
  EXPECT_FALSE(placed.intersects(area));
  const int gapX = std::max(placed.left() - area.right(), area.left() - placed.right());
  const int gapY = std::max(placed.top() - area.bottom(), area.top() - placed.bottom());
  EXPECT_EQ(std::max(gapX, gapY), 2) << placed.x() << "," << placed.y();  // QRect's right is inclusive

  FSaveAnswer = FSave.File("area.bmp");
  bar->vxBtnSave->OnClick(bar->vxBtnSave);
  EXPECT_EQ(QImage(FSaveAnswer).size(), QSize(60, 40));
  EXPECT_EQ(FDialog.Requests.back().DefaultExt, "jpg");
  EXPECT_EQ(FDialog.Requests.back().InitialDir, FSave.Path());
  FSaveAnswer = FSave.File("no such folder/area.png");  // cannot be written: said, nothing left
  bar->vxBtnSave->OnClick(bar->vxBtnSave);
  EXPECT_FALSE(QFile::exists(FSaveAnswer));
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages[0].startsWith("!"));

  bar->vxBtnCopy->OnClick(bar->vxBtnCopy);
  ASSERT_EQ(FClipboard.size(), 1u);
  EXPECT_EQ(FClipboard[0].size(), QSize(60, 40));
  QImage whole;
  B->DrawCanvas()->SendToBitmap(&whole);
  EXPECT_EQ(FClipboard[0], whole.copy(100, 80, 60, 40));

  bar->vxBtnOCR->OnClick(bar->vxBtnOCR);
  EXPECT_TRUE(FormBlackboardSubOCR->isVisible());
  bar->vxBtnEscape->OnClick(bar->vxBtnEscape);
  EXPECT_FALSE(B->AreaMode());
  EXPECT_FALSE(B->GetSubTool()->isVisible());
  EXPECT_FALSE(FormBlackboardSubOCR->isVisible());
  EXPECT_EQ(B->DrawCanvas()->PenTool(), ptLine);
  // Tags without a command do nothing.
  TvxObject none;
  for (int tag : {0, 13, 23, 24, 31}) {
    none.SetTag(tag);
    B->SubCommandClick(&none);
  }
  EXPECT_FALSE(B->AreaMode());
}

TEST_F(Board, ACopyTheClipboardRefusesIsSaidInKorean) {
  testsupport::TFakeClipboard busy;  // over the fixture's clipboard for this test
  busy.Refuse = true;
  B->SetAreaMode(true);
  B->AreaSelected(TRect{100, 80, 160, 120});
  auto* bar = dynamic_cast<TFormBoardSubLDesk*>(B->GetSubTool());
  ASSERT_NE(bar, nullptr);
  bar->vxBtnCopy->OnClick(bar->vxBtnCopy);
  EXPECT_EQ(busy.SetCount, 0);
  ASSERT_EQ(FMessages.size(), 1);
  // Headed by the application's title, as every box of the program is.
  ASSERT_TRUE(FMessages[0].startsWith(QString::fromUtf8("!루미데스크: "))) << FMessages[0].toStdString();
  // The English reason goes to the log; the box says it in the user's words.
  const QString said = FMessages[0].mid(8);
  EXPECT_TRUE(said.contains(QRegularExpression(QStringLiteral("[\\x{AC00}-\\x{D7A3}]")))) << said.toStdString();
  EXPECT_FALSE(said.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << said.toStdString();
  EXPECT_TRUE(B->AreaMode());
}

TEST_F(Board, AnEmptyAreaDoesNothingOnEveryCommand) {
  InstallReader();
  ASSERT_TRUE(B->LoadPicture(Picture("small.png", Pattern(400, 300))));
  QImage before;
  B->DrawCanvas()->SendToBitmap(&before);
  const QSize canvas(B->DrawCanvas()->CanvasWidth(), B->DrawCanvas()->CanvasHeight());
  auto* bar = dynamic_cast<TFormBoardSubLDesk*>(B->GetSubTool());
  ASSERT_NE(bar, nullptr);
  QStringList opened;
  const auto old = platform::SetShellOpenHandler([&](const QString& path, const QStringList&, const QString&) {
    opened << path;
    return true;
  });
  FSaveAnswer = FSave.File("area.png");
  B->SetAreaMode(true);
  // A click, and drags with no width or no height, in either direction.
  for (const TRect& a : {TRect{120, 90, 120, 90}, TRect{120, 90, 220, 90}, TRect{120, 90, 120, 190},
                         TRect{220, 90, 120, 90}, TRect{120, 190, 120, 90}}) {
    B->AreaSelected(a);
    bar->vxBtnSave->OnClick(bar->vxBtnSave);
    bar->vxBtnCopy->OnClick(bar->vxBtnCopy);
    bar->vxBtnExplorer->OnClick(bar->vxBtnExplorer);
    B->OCRCommand(ocrText);
    bar->vxBtnCut->OnClick(bar->vxBtnCut);
    EXPECT_TRUE(B->AreaMode()) << a.Left << "," << a.Top << "," << a.Right << "," << a.Bottom;
  }
  platform::SetShellOpenHandler(old);
  EXPECT_TRUE(FDialog.Requests.empty());
  EXPECT_TRUE(FClipboard.empty());
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join("; ").toStdString();
  EXPECT_EQ(SavedFiles("*.png"), QStringList{"small.png"});
  EXPECT_TRUE(SavedFiles("*.jpg").isEmpty());
  EXPECT_TRUE(B->SelectorList().isEmpty());
  EXPECT_TRUE(B->CanvasObject()->Visible());
  // Nothing lost: the same picture at the same size.
  QImage after;
  B->DrawCanvas()->SendToBitmap(&after);
  EXPECT_EQ(QSize(B->DrawCanvas()->CanvasWidth(), B->DrawCanvas()->CanvasHeight()), canvas);
  EXPECT_EQ(after, before);
}

TEST_F(Board, AZoomChangeForgetsTheSelectedArea) {
  ASSERT_TRUE(B->LoadPicture(Picture("small.png", Pattern(400, 300))));
  B->SetAreaMode(true);
  B->AreaSelected(TRect{100, 80, 300, 180});
  ASSERT_TRUE(B->GetSubTool()->isVisible());
  B->SetZoomValue(2);
  // The mark and the bar go with the area; a command then acts on nothing.
  EXPECT_FALSE(B->IsAreaSelected());
  EXPECT_FALSE(B->GetSubTool()->isVisible());
  EXPECT_FALSE(B->DrawCanvas()->FlagArea);
  EXPECT_TRUE(B->AreaMode());
  B->CopyArea();
  EXPECT_TRUE(FClipboard.empty());
  // An area selected at the new zoom is what was selected there: from where
  // it was selected, at its size on the screen.
  B->AreaSelected(TRect{100, 80, 300, 180});
  B->CopyArea();
  ASSERT_EQ(FClipboard.size(), 1u);
  QImage whole;
  B->DrawCanvas()->SendToBitmap(&whole);
  EXPECT_EQ(FClipboard[0], whole.copy(50, 40, 100, 50).scaled(200, 100));
  // The current step again is no change: the area stays.
  B->SetZoomValue(2);
  EXPECT_TRUE(B->IsAreaSelected());
}

TEST_F(Board, AZoomBeyondTheMemoryBudgetIsSaidNotSkipped) {
  // A still shot larger than the screen makes the canvas larger too.
  B->DrawCanvas()->SetBackGround(Pattern(4000, 3000), true);
  B->SetZoomValue(2);
  EXPECT_EQ(B->ZoomValue(), 2);
  EXPECT_TRUE(FMessages.isEmpty());
  B->SetZoomValue(3);  // 12000 x 9000 pixels would be needed
  EXPECT_EQ(B->ZoomValue(), 2);
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages[0].startsWith("!"));
}

TEST_F(Board, APictureThatWouldFitToLessThanAPixelIsRefused) {
  ASSERT_TRUE(B->LoadPicture(Picture("small.png", Pattern(400, 300))));
  B->DrawCanvas()->SetPenColor(0x0000FF);
  B->DrawCanvas()->SetDrawEvent(ptLine, 0x0000FF, 3, TRealPoint{100, 100, 3}, TRealPoint{300, 100, 3});
  B->DrawCanvas()->WaitForPump();
  QImage before;
  B->DrawCanvas()->SendToBitmap(&before);
  int n = 0;
  for (const QSize& size : {QSize(60000, 1), QSize(1, 60000)}) {
    QImage thin(size, QImage::Format_RGB32);
    thin.fill(Qt::black);
    EXPECT_FALSE(B->LoadPicture(Picture(QString("thin%1.png").arg(n++), thin))) << size.width();
    QImage after;
    B->DrawCanvas()->SendToBitmap(&after);
    EXPECT_EQ(after, before) << size.width();
    EXPECT_EQ(B->DrawCanvas()->DrawEvents().size(), 1u);
  }
  ASSERT_EQ(FMessages.size(), 2);
  EXPECT_TRUE(FMessages[0].startsWith("!"));
  // Thin but still a pixel high once fitted: opened.
  QImage strip(B->width() * 2, 2, QImage::Format_RGB32);
  strip.fill(Qt::black);
  EXPECT_TRUE(B->LoadPicture(Picture("strip.png", strip)));
}

TEST_F(Board, OCRLeavesThePictureAndTheResultAndShowsItsPath) {
  InstallReader();
  ASSERT_TRUE(B->LoadPicture(Picture("small.png", Pattern(400, 300))));
  B->SetAreaMode(true);
  B->AreaSelected(TRect{10, 10, 110, 60});
  FormBlackboardSubOCR->vxBtnWord->OnClick(FormBlackboardSubOCR->vxBtnWord);  // before the menu is opened
  EXPECT_TRUE(FMessages.isEmpty());
  auto* bar = dynamic_cast<TFormBoardSubLDesk*>(B->GetSubTool());
  bar->vxBtnOCR->OnClick(bar->vxBtnOCR);
  FormBlackboardSubOCR->vxBtnWord->OnClick(FormBlackboardSubOCR->vxBtnWord);
  const QStringList jpgs = SavedFiles("*.jpg"), rtfs = SavedFiles("*.rtf");
  ASSERT_EQ(jpgs.size(), 1);
  ASSERT_EQ(rtfs.size(), 1);
  EXPECT_EQ(QFileInfo(jpgs[0]).completeBaseName(), QFileInfo(rtfs[0]).completeBaseName());
  const QImage shot(FSave.File(jpgs[0]));
  EXPECT_EQ(shot.size(), QSize(100, 50));
  EXPECT_EQ(shot.dotsPerMeterX(), 11811);  // 300 dpi
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_EQ(FMessages[0], QString("OCR: Saved As \"%1\"").arg(FSave.File(rtfs[0])));

  // A failing reader is shown as a failure; a second area never overwrites the first.
  qputenv("FAKE_READER_MODE", "none");  // FMode restores it
  FormBlackboardSubOCR->vxBtnText->OnClick(FormBlackboardSubOCR->vxBtnText);
  ASSERT_EQ(FMessages.size(), 2);
  ASSERT_TRUE(FMessages[1].startsWith("!OCR: "));
  // What the user reads is Korean, as in the live view: no English words.
  const QString said = FMessages[1].mid(6);
  EXPECT_TRUE(said.contains(QRegularExpression(QStringLiteral("[\\x{AC00}-\\x{D7A3}]")))) << said.toStdString();
  EXPECT_FALSE(said.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << said.toStdString();
  EXPECT_EQ(SavedFiles("*.jpg").size(), 2);
}

TEST_F(Board, OCRWithTheRealReader) {
  EnvGuard pf("LUMIDESK_PROGRAM_FILES", BUILD_PROGRAM_FILES);
  ASSERT_TRUE(OCRReaderExists());
  QImage page(800, 300, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter p(&page);
  p.setPen(Qt::black);
  p.setFont(QFont(QStringLiteral("DejaVu Sans"), 40, QFont::Bold));
  p.drawText(QRect(0, 0, 800, 300), Qt::AlignCenter, QStringLiteral("HELLO BOARD"));
  p.end();
  Config->DefaultConfig.OCRLanguage = ocrEnglish;
  ASSERT_TRUE(B->LoadPicture(Picture("page.png", page)));
  const QPoint at((B->DrawCanvas()->CanvasWidth() - 800) / 2, (B->DrawCanvas()->CanvasHeight() - 300) / 2);
  B->SetAreaMode(true);
  B->AreaSelected(TRect{at.x() + 50, at.y() + 75, at.x() + 750, at.y() + 225});
  B->OCRCommand(ocrText);
  const QStringList jpgs = SavedFiles("*.jpg"), txts = SavedFiles("*.txt");
  ASSERT_EQ(jpgs.size(), 1);
  ASSERT_EQ(txts.size(), 1);
  EXPECT_EQ(QImage(FSave.File(jpgs[0])).dotsPerMeterX(), 11811);
  EXPECT_TRUE(QString::fromUtf8(FSave.Read(txts[0])).contains("HELLO")) << FSave.Read(txts[0]).toStdString();
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_EQ(FMessages[0], QString("OCR: Saved As \"%1\"").arg(FSave.File(txts[0])));

  // Korean asked for without its engine data: not read as English, and the box names what is missing.
  const QString eng = QDir("/usr/share/tesseract-ocr").entryList({"*"}, QDir::Dirs | QDir::NoDotAndDotDot).value(0);
  ASSERT_TRUE(QDir().mkpath(FSave.File("tessdata")));
  ASSERT_TRUE(QFile::link("/usr/share/tesseract-ocr/" + eng + "/tessdata/eng.traineddata",
                          FSave.File("tessdata/eng.traineddata")));
  EnvGuard data("TESSDATA_PREFIX", FSave.File("tessdata").toUtf8());
  Config->DefaultConfig.OCRLanguage = ocrKorean;
  B->OCRCommand(ocrText);
  ASSERT_EQ(FMessages.size(), 2);
  EXPECT_TRUE(FMessages[1].startsWith("!OCR")) << FMessages[1].toStdString();
  EXPECT_TRUE(FMessages[1].contains(QStringLiteral("한국어"))) << FMessages[1].toStdString();
  EXPECT_EQ(SavedFiles("*.txt").size(), 1);
}

TEST_F(Board, WebSearchOpensTheEncodedAddressAndRemovesTheText) {
  InstallReader();
  QStringList opened;
  const auto old = platform::SetShellOpenHandler([&](const QString& path, const QStringList&, const QString&) {
    opened << path;
    return true;
  });
  Config->DefaultConfig.SearchSiteIndex = 2;
  B->SetAreaMode(true);
  B->AreaSelected(TRect{10, 10, 110, 60});
  auto* bar = dynamic_cast<TFormBoardSubLDesk*>(B->GetSubTool());
  bar->vxBtnExplorer->OnClick(bar->vxBtnExplorer);
  platform::SetShellOpenHandler(old);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], "http://search.daum.net/search?w=tot&t__nil_searchbox=btn&q=recognised%20text");
  EXPECT_TRUE(FMessages.isEmpty());
  EXPECT_TRUE(SavedFiles("*.txt").isEmpty());
  EXPECT_EQ(SavedFiles("*.jpg").size(), 1);
}

TEST_F(Board, CutFloatsTheAreaAndPasteMakesItTheBackground) {
  ASSERT_TRUE(B->LoadPicture(Picture("small.png", Pattern(400, 300))));
  B->SetZoomValue(2);
  B->SetAreaMode(true);
  B->AreaSelected(TRect{0, 0, 0, 50});  // empty: ignored
  auto* bar = dynamic_cast<TFormBoardSubLDesk*>(B->GetSubTool());
  bar->vxBtnCut->OnClick(bar->vxBtnCut);
  EXPECT_TRUE(B->SelectorList().isEmpty());
  EXPECT_TRUE(B->AreaMode());

  // The picture sits centred on the 100 % canvas; its pixel (100, 100) is at
  // canvas (px, py), at 200 % twice that. 100 x 60 there is 50 x 30 of it,
  // each pixel twice over.
  const int cw = B->DrawCanvas()->CanvasWidth(), ch = B->DrawCanvas()->CanvasHeight();
  const int px = (cw - 400) / 2 + 100, py = (ch - 300) / 2 + 100;
  B->AreaSelected(TRect{2 * px, 2 * py, 2 * px + 100, 2 * py + 60});
  bar->vxBtnCut->OnClick(bar->vxBtnCut);
  EXPECT_FALSE(B->AreaMode());
  ASSERT_EQ(B->SelectorList().size(), 1);
  EXPECT_FALSE(B->CanvasObject()->Visible());
  EXPECT_EQ(B->ZoomValue(), 1);
  TObjectSelector* frame = B->SelectorList()[0].Object;
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->SelectorSize().CX, 100.0f);  // what was selected on the screen
  EXPECT_EQ(frame->SelectorSize().CY, 60.0f);

  frame->SetSelectorPosition(TexPoint{120, 90});  // dragged somewhere
  TvxObject* parent = nullptr;
  B->PasteSelector(parent, frame);
  EXPECT_TRUE(B->CanvasObject()->Visible());
  EXPECT_FALSE(frame->Visible());
  EXPECT_EQ(B->ZoomValue(), 1);
  // The new background: the cut pixels where the frame was left (board point
  // p is canvas pixel p - canvas position), the cleared grey everywhere else.
  QImage bg;
  B->DrawCanvas()->GetBackGround(&bg);
  ASSERT_EQ(bg.size(), QSize(cw, ch));
  const QPoint at = QPoint(120, 90) - B->DrawCanvas()->mapTo(B.get(), QPoint(0, 0));
  ASSERT_TRUE(QRect(0, 0, cw, ch).contains(QRect(at, QSize(100, 60))));
  const QImage pattern = Pattern(400, 300);
  int grey = 0, wrong = 0;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      const QPoint in = QPoint(x, y) - at;
      const bool cut = in.x() >= 0 && in.x() < 100 && in.y() >= 0 && in.y() < 60;
      const QRgb want = cut ? pattern.pixel(100 + in.x() / 2, 100 + in.y() / 2) : qRgb(0x66, 0x66, 0x66);
      wrong += (bg.pixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF);
      grey += !cut;
    }
  EXPECT_EQ(wrong, 0) << "of " << cw * ch << " pixels, " << grey << " of them grey";
}

// Colours at the ends of the scale come back from a cut and paste as they
// were, also when the piece was left between whole pixels.
TEST_F(Board, APastedPieceKeepsItsExactColours) {
  QImage picture(301, 201, QImage::Format_RGB32);
  for (int y = 0; y < 201; ++y)
    for (int x = 0; x < 301; ++x) picture.setPixel(x, y, (x / 30 + y / 20) % 2 ? qRgb(255, 20, 0) : qRgb(1, 255, 254));
  ASSERT_TRUE(B->LoadPicture(Picture("ends.png", picture)));
  const int cw = B->DrawCanvas()->CanvasWidth(), ch = B->DrawCanvas()->CanvasHeight();
  const int px = (cw - 301) / 2, py = (ch - 201) / 2;
  B->SetAreaMode(true);
  B->AreaSelected(TRect{px, py, px + 301, py + 201});
  auto* bar = dynamic_cast<TFormBoardSubLDesk*>(B->GetSubTool());
  bar->vxBtnCut->OnClick(bar->vxBtnCut);
  ASSERT_EQ(B->SelectorList().size(), 1);
  TObjectSelector* frame = B->SelectorList()[0].Object;
  ASSERT_EQ(B->width() % 2, 0);
  frame->SetSelectorPosition(TexPoint{123.4f, 77.7f});  // dragged by the mouse, in scene units
  TvxObject* parent = nullptr;
  B->PasteSelector(parent, frame);
  const TexPoint where = frame->SelectorPosition();
  QImage bg;
  B->DrawCanvas()->GetBackGround(&bg);
  // At the device pixel nearest to where it was left (board units times the
  // desktop's ratio, which is 2 in the run at scale 2).
  const int r = B->DrawCanvas()->Ratio();
  const QPoint at = QPoint(qRound(where.X * r), qRound(where.Y * r)) - B->DrawCanvas()->mapTo(B.get(), QPoint(0, 0)) * r;
  int wrong = 0;
  for (int y = 0; y < 201; ++y)
    for (int x = 0; x < 301; ++x) wrong += (bg.pixel(at.x() + x, at.y() + y) & 0xFFFFFF) != (picture.pixel(x, y) & 0xFFFFFF);
  EXPECT_EQ(wrong, 0) << "at " << where.X << ", " << where.Y << ": " << std::hex << bg.pixel(at.x() + 5, at.y() + 25);
}

TEST_F(Board, APastedPictureStaysWhereItWasLeft) {
  // A board shorter than its canvas, as over a work area with a taskbar.
  const int cw = B->DrawCanvas()->CanvasWidth(), ch = B->DrawCanvas()->CanvasHeight();
  // The canvas counts in device pixels, the board in window pixels (the
  // desktop's ratio apart, 2 in the run at scale 2).
  const int r = B->DrawCanvas()->Ratio();
  B->setGeometry(0, 0, cw / r, (ch - 40) / r);
  B->show();
  TvxBitmap piece(30, 20);
  piece.Clear(0xFF00FF00u);
  B->TakeThisImage(piece);
  TObjectSelector* frame = B->SelectorList()[0].Object;
  // A piece of screen pixels floats at its size on the screen.
  EXPECT_EQ(frame->SelectorSize().CX * r, 30.0f);
  EXPECT_EQ(frame->SelectorSize().CY * r, 20.0f);
  frame->SetSelectorPosition(TexPoint{100, 100});
  TvxObject* parent = nullptr;
  B->PasteSelector(parent, frame);
  QImage out;
  B->DrawCanvas()->SendToBitmap(&out);
  ASSERT_EQ(out.size(), QSize(cw, ch));
  // Board point p shows canvas pixel (p - canvas position) times the ratio;
  // dx, dy count device pixels from there.
  const QPoint at = B->DrawCanvas()->mapTo(B.get(), QPoint(0, 0));
  auto shown = [&](int x, int y, int dx = 0, int dy = 0) {
    return out.pixel((x - at.x()) * r + dx, (y - at.y()) * r + dy) & 0xFFFFFFu;
  };
  EXPECT_EQ(shown(100, 100), 0x00FF00u);
  EXPECT_EQ(shown(100, 100, 29, 19), 0x00FF00u);
  EXPECT_EQ(shown(100, 100, -1, 0), 0x666666u);
  EXPECT_EQ(shown(100, 100, 30, 0), 0x666666u);
  EXPECT_EQ(shown(100, 100, 0, 20), 0x666666u);
  B->hide();
}

// A picture opened while a cut piece floats is the board's new background at
// once, seen under the piece; the piece is then pasted onto it.
TEST_F(Board, APictureOpenedWhileAPieceFloatsIsSeenAndTakesThePaste) {
  B->show();
  TvxBitmap piece(30, 20);
  piece.Clear(0xFF00FF00u);
  B->TakeThisImage(piece);
  ASSERT_FALSE(B->CanvasObject()->Visible());
  ASSERT_TRUE(B->LoadPicture(Picture("opened.png", Pattern(400, 300))));
  QImage opened;
  B->DrawCanvas()->SendToBitmap(&opened);
  const int cw = B->DrawCanvas()->CanvasWidth(), ch = B->DrawCanvas()->CanvasHeight();
  const QPoint origin = B->DrawCanvas()->mapTo(B.get(), QPoint(0, 0));
  // The picture's pixel (10, 10) on the board, away from the centred piece.
  const QPoint seen = origin + QPoint((cw - 400) / 2 + 10, (ch - 300) / 2 + 10);
  const QImage screen = B->grab().toImage();
  EXPECT_EQ(screen.pixel(seen) & 0xFFFFFFu, Pattern(400, 300).pixel(10, 10) & 0xFFFFFFu);

  TObjectSelector* frame = B->SelectorList()[0].Object;
  frame->SetSelectorPosition(TexPoint{float(seen.x() + 50), float(seen.y() + 40)});
  TvxObject* parent = nullptr;
  B->PasteSelector(parent, frame);
  QImage bg;
  B->DrawCanvas()->GetBackGround(&bg);
  ASSERT_EQ(bg.size(), opened.size());
  const QRect pieceAt(seen + QPoint(50, 40) - B->DrawCanvas()->mapTo(B.get(), QPoint(0, 0)), QSize(30, 20));
  int wrong = 0;
  for (int y = 0; y < bg.height(); ++y)
    for (int x = 0; x < bg.width(); ++x) {
      const QRgb want = pieceAt.contains(x, y) ? qRgb(0, 255, 0) : opened.pixel(x, y);
      wrong += (bg.pixel(x, y) & 0xFFFFFFu) != (want & 0xFFFFFFu);
    }
  EXPECT_EQ(wrong, 0) << "of " << bg.width() * bg.height();
  // The next cut floats over grey again.
  B->TakeThisImage(piece);
  EXPECT_EQ(B->grab().toImage().pixel(seen) & 0xFFFFFFu, 0x666666u);
  B->hide();
}

// A piece turned, or stretched along one side, is pasted as it is shown: its
// drawn size on the board, not the size it was cut at.
TEST_F(Board, ATurnedOrStretchedPieceIsPastedAsShown) {
  struct Case {
    const char* what;
    float angle;
    TexSize size;
    QSize covers;  // of the pasted green
  };
  const Case cases[] = {
      {"turned a quarter", 90, {40, 20}, {20, 40}},
      {"wider only", 0, {80, 20}, {80, 20}},
      {"taller only", 0, {40, 50}, {40, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TvxBitmap piece(40, 20);
    piece.Clear(0xFF00FF00u);
    B->TakeThisImage(piece);
    TObjectSelector* frame = B->SelectorList().back().Object;
    frame->SetSelectorSize(c.size);
    frame->SetRotationAngle(c.angle);
    frame->SetSelectorPosition(TexPoint{200, 150});
    TvxObject* parent = nullptr;
    B->PasteSelector(parent, frame);
    QImage bg;
    B->DrawCanvas()->GetBackGround(&bg);
    // Green where the piece went; its edges may blend with the grey.
    QRect green;
    for (int y = 0; y < bg.height(); ++y)
      for (int x = 0; x < bg.width(); ++x)
        if ((bg.pixel(x, y) & 0xFFFFFFu) == 0x00FF00u) green |= QRect(x, y, 1, 1);
    EXPECT_LE(std::abs(green.width() - c.covers.width()), 2) << green.width() << " x " << green.height();
    EXPECT_LE(std::abs(green.height() - c.covers.height()), 2) << green.width() << " x " << green.height();
  }
}

// An area reaching beyond the canvas on any side keeps its own size; what
// lies outside is the canvas's background colour, the rest its pixels.
TEST_F(Board, AnAreaBeyondTheCanvasKeepsItsPixelsInPlace) {
  const int cw = B->DrawCanvas()->CanvasWidth(), ch = B->DrawCanvas()->CanvasHeight();
  ASSERT_TRUE(B->LoadPicture(Picture("whole.png", Pattern(cw, ch))));
  QImage canvas;
  B->DrawCanvas()->SendToBitmap(&canvas);
  const TColor bgr = B->DrawCanvas()->BGColor();  // $00BBGGRR
  const QRgb beyond = qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF) & 0xFFFFFFu;
  const TRect areas[] = {
      {-10, -5, 30, 25},              // left of and above it
      {-7, 40, 20, 60},               // left only
      {50, -9, 90, 12},               // above only
      {cw - 20, ch - 10, cw + 5, ch + 6},  // right of and below it
  };
  auto* bar = dynamic_cast<TFormBoardSubLDesk*>(B->GetSubTool());
  for (const TRect& a : areas) {
    SCOPED_TRACE(testing::Message() << a.Left << ", " << a.Top << " - " << a.Right << ", " << a.Bottom);
    B->SetAreaMode(true);
    B->AreaSelected(a);
    FClipboard.clear();
    bar->vxBtnCopy->OnClick(bar->vxBtnCopy);
    ASSERT_EQ(FClipboard.size(), 1u);
    const QImage copied = FClipboard[0];
    ASSERT_EQ(copied.size(), QSize(a.Right - a.Left, a.Bottom - a.Top));
    int wrong = 0;
    for (int y = 0; y < copied.height(); ++y)
      for (int x = 0; x < copied.width(); ++x) {
        const QPoint on(a.Left + x, a.Top + y);
        const QRgb want = QRect(0, 0, cw, ch).contains(on) ? canvas.pixel(on) & 0xFFFFFFu : beyond;
        wrong += (copied.pixel(x, y) & 0xFFFFFFu) != want;
      }
    EXPECT_EQ(wrong, 0);
    B->SetAreaMode(false);
  }
}

TEST_F(Board, ACutClosedWithoutPastingShowsTheCanvasAtTheNextOpening) {
  TvxBitmap piece(30, 20);
  piece.Clear(0xFF00FF00u);
  B->TakeThisImage(piece);
  EXPECT_FALSE(B->CanvasObject()->Visible());
  B->close();
  B->show();
  EXPECT_TRUE(B->CanvasObject()->Visible());
  B->hide();
}

// A picture opened under a floating piece is shown as the scene's background
// until the paste; closing the board without pasting drops it, or it would
// show under the next cut.
TEST_F(Board, ClosingDropsThePictureShownUnderAFloatingPiece) {
  TvxBitmap piece(30, 20);
  piece.Clear(0xFF00FF00u);
  B->TakeThisImage(piece);
  ASSERT_TRUE(B->LoadPicture(Picture("under.png", Pattern(300, 200))));
  ASSERT_EQ(B->Root1->Fill().Kind, vbkBitmap);
  B->close();
  EXPECT_EQ(B->Root1->Fill().Kind, vbkSolid);
  B->show();
  TvxBitmap next(10, 10);
  next.Clear(0xFFFF0000u);
  B->TakeThisImage(next);
  EXPECT_EQ(B->Root1->Fill().Kind, vbkSolid);
  EXPECT_EQ(B->Root1->Fill().Color, 0xFF666666u);
  B->hide();
}

TEST_F(Board, LoadSequenceOpensThePickedPicture) {
  const QString file = Picture("picked.png", Pattern(300, 200));
  FSaveAnswer.clear();
  B->LoadSequence();  // cancelled: nothing
  QImage before;
  B->DrawCanvas()->GetBackGround(&before);
  FSaveAnswer = file;
  B->LoadSequence();
  EXPECT_EQ(FDialog.Requests.back().InitialDir, FSave.Path());
  // Decoded off the window's thread: the picture comes with the events after the click, the wait shown
  // until then.
  QImage after;
  B->DrawCanvas()->GetBackGround(&after);
  EXPECT_EQ(after, before) << "decoded before the window could go on";
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr) << "the wait is not shown";
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    B->DrawCanvas()->GetBackGround(&after);
    return after != before;
  }, 20000));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  const int cw = B->DrawCanvas()->CanvasWidth(), ch = B->DrawCanvas()->CanvasHeight();
  EXPECT_EQ(after.pixel((cw - 300) / 2 + 7, (ch - 200) / 2 + 9), Pattern(300, 200).pixel(7, 9));
}

TEST_F(Board, TheOtherEditionSpeaksTheArea) {
  B.reset();
  const int32_t old = ProductVariant;
  ProductVariant = 1;
  B = std::make_unique<TFormBlackboardCanvas>();
  ProductVariant = old;
  TempDir tts;
  Config->DefaultConfig.TTSEnglishPath = tts.Path();
  QStringList spoken;
  B->TTSCallBack = [&](QObject*, const QString& f) { spoken << f; };
  B->SetAreaMode(true);
  B->AreaSelected(TRect{10, 10, 50, 30});
  auto* bar = dynamic_cast<TFormBoardSubPagewell*>(B->GetSubTool());
  ASSERT_NE(bar, nullptr);
  bar->vxBtnTTS->OnClick(bar->vxBtnTTS);
  ASSERT_EQ(spoken.size(), 1);
  EXPECT_TRUE(spoken[0].startsWith(tts.Path() + "/"));
  EXPECT_EQ(QImage(spoken[0]).size(), QSize(40, 20));
  bar->vxBtnEscape->OnClick(bar->vxBtnEscape);
  EXPECT_FALSE(B->AreaMode());
}

TEST_F(Board, AnEmptyBoardFolderMeansTheDocumentsFolder) {
  Config->DefaultConfig.BoardSavePath.clear();
  EXPECT_EQ(TFormBlackboardCanvas::BoardFolder(), WorkTool->GetMyDocuments());
  EXPECT_NE(TFormBlackboardCanvas::BoardFolder(), "/");
}

}  // namespace
