// The board on a picture, for trying it by hand or with xdotool. Keys:
// A area mode on/off, P pen, B brush, K marker, L line, R rectangle,
// C circle, F filled rectangle, E eraser, X rectangle eraser, M move,
// G figure, T accent; 1/2/3 board zoom step, U undo, W erase all,
// S save the board (to the file given as the first argument), Escape quits.
// The wheel asks for zoom steps, answered here as the panel answers them.
#include "canvas/unitBlackboardCanvas.h"

#include "common/u_Config.h"
#include "common/u_common.h"
#include "common/unitTools.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPainter>
#include <cstdio>

namespace {

class TPanelStandIn : public QObject {
public:
  TFormBlackboardCanvas* Board = nullptr;
  bool event(QEvent* e) override {
    if (e->type() == WM_BOARDZOOM && Board) {
      Board->SetZoomValue(static_cast<TBoardZoomEvent*>(e)->WParam);
      std::printf("zoom step %d\n", Board->ZoomValue());
      std::fflush(stdout);
      return true;
    }
    return QObject::event(e);
  }
};

class TKeys : public QObject {
public:
  TFormBlackboardCanvas* Board = nullptr;
  QString Out;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    switch (static_cast<QKeyEvent*>(e)->key()) {
      case Qt::Key_A: Board->SetAreaMode(!Board->AreaMode()); return true;
      case Qt::Key_P: Board->DrawCanvas()->SetPenTool(ptPen); return true;
      case Qt::Key_L: Board->DrawCanvas()->SetPenTool(ptLine); return true;
      case Qt::Key_R: Board->DrawCanvas()->SetPenTool(ptRectangle); return true;
      case Qt::Key_B: Board->DrawCanvas()->SetPenTool(ptBrush); return true;
      case Qt::Key_K: Board->DrawCanvas()->SetPenTool(ptMarker); return true;
      case Qt::Key_C: Board->DrawCanvas()->SetPenTool(ptCircle); return true;
      case Qt::Key_F: Board->DrawCanvas()->SetPenTool(ptFillrect); return true;
      case Qt::Key_E: Board->DrawCanvas()->SetPenTool(ptEraser); return true;
      case Qt::Key_X: Board->DrawCanvas()->SetPenTool(ptEraserRect); return true;
      case Qt::Key_M: Board->DrawCanvas()->SetPenTool(ptMove); return true;
      case Qt::Key_G: Board->DrawCanvas()->SetPenTool(ptAdjustFigure); return true;
      case Qt::Key_T: Board->DrawCanvas()->SetPenTool(ptAccent); return true;
      case Qt::Key_1: Board->SetZoomValue(1); return true;
      case Qt::Key_2: Board->SetZoomValue(2); return true;
      case Qt::Key_3: Board->SetZoomValue(3); return true;
      case Qt::Key_U: Board->DrawCanvas()->Undo(); return true;
      case Qt::Key_W: Board->DrawCanvas()->EraserAll(); return true;
      case Qt::Key_S: {
        QImage img;
        Board->DrawCanvas()->SendToBitmap(&img);
        std::printf("saved %d\n", int(img.save(Out)));
        std::fflush(stdout);
        return true;
      }
      case Qt::Key_Escape: QCoreApplication::exit(0); return true;
      default: return false;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  AppPath = QDir::tempPath() + QStringLiteral("/board-harness/");
  QDir().mkpath(AppPath);
  Config = new TConfig;
  Config->DefaultConfig.BoardSavePath = AppPath;
  WorkTool = new TWorkTool;
  u_ECanvasDefine_Init();
  FormBlackboardSubOCR = new TFormBlackboardSubOCR;
  int rc;
  {
    TFormBlackboardCanvas board;
    TPanelStandIn panel;
    panel.Board = &board;
    board.hWndOwner = &panel;
    TKeys keys;
    keys.Board = &board;
    keys.Out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/board-harness.png");
    app.installEventFilter(&keys);
    QImage pic(900, 600, QImage::Format_RGB32);
    pic.fill(QColor(250, 250, 240));
    QPainter p(&pic);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 28));
    p.drawText(QRect(0, 0, 900, 600), Qt::AlignCenter, QStringLiteral("A page on the board\nsecond line"));
    p.end();
    const QString file = AppPath + QStringLiteral("page.png");
    pic.save(file);
    board.show();
    board.LoadPicture(file);
    rc = app.exec();
  }
  delete FormBlackboardSubOCR;
  u_ECanvasDefine_Fini();
  delete WorkTool;
  delete Config;
  return rc;
}
