// A window with a drawing canvas on a picture, for trying the canvas by
// hand or with xdotool. Keys: P pen, B brush, K marker, L line, R rectangle,
// C circle, F filled rectangle, E eraser, X rectangle eraser, A area, M move,
// G figure, T accent; 1/2/3 zoom 100/200/300 %, U undo, W erase all,
// S save the picture to the file given as the first argument.
#include "canvas/u_EDrawCanvas.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <cstdio>

namespace {

class THarness : public QWidget {
public:
  explicit THarness(QString out) : FOut(std::move(out)) {
    setWindowTitle(QStringLiteral("Canvas harness"));
    resize(1000, 700);
    FCanvas = new TDrawCanvas(this, 800, 560, true, QImage::Format_ARGB32, false);
    QImage pic(700, 500, QImage::Format_RGB32);
    QPainter p(&pic);
    QLinearGradient g(0, 0, 700, 500);
    g.setColorAt(0, QColor(230, 240, 255));
    g.setColorAt(1, QColor(255, 245, 220));
    p.fillRect(pic.rect(), g);
    p.setPen(Qt::darkGray);
    for (int y = 40; y < 500; y += 30) p.drawLine(30, y, 670, y);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
    p.drawText(40, 35, QStringLiteral("A page to draw on"));
    p.end();
    FCanvas->SetBackGround(pic, true);
    FCanvas->SetPenColor(0x0000FF);
    FCanvas->Callback_SelectRect = [this](TRect r) {
      FCanvas->FlagArea = true;
      std::printf("area %d %d %d %d\n", r.Left, r.Top, r.Right, r.Bottom);
      std::fflush(stdout);
    };
  }

protected:
  void resizeEvent(QResizeEvent*) override { FCanvas->MoveTo(FCanvas->pos()); }
  void keyPressEvent(QKeyEvent* e) override {
    struct Key {
      int key;
      TPenTool tool;
    };
    static const Key keys[] = {{Qt::Key_P, ptPen},      {Qt::Key_B, ptBrush},       {Qt::Key_K, ptMarker},
                               {Qt::Key_L, ptLine},     {Qt::Key_R, ptRectangle},   {Qt::Key_C, ptCircle},
                               {Qt::Key_F, ptFillrect}, {Qt::Key_E, ptEraser},      {Qt::Key_X, ptEraserRect},
                               {Qt::Key_A, ptArea},     {Qt::Key_M, ptMove},        {Qt::Key_G, ptAdjustFigure},
                               {Qt::Key_T, ptAccent}};
    for (const Key& k : keys)
      if (e->key() == k.key) {
        FCanvas->ClearArea();
        FCanvas->SetPenTool(k.tool);
        if (k.tool == ptEraser) FCanvas->SetPenWidth(15);
        else if (FCanvas->PenWidth() == 15) FCanvas->SetPenWidth(3);
        return;
      }
    switch (e->key()) {
      case Qt::Key_1: FCanvas->SetZoom(100); break;
      case Qt::Key_2: FCanvas->SetZoom(200); break;
      case Qt::Key_3: FCanvas->SetZoom(300); break;
      case Qt::Key_U: FCanvas->Undo(); break;
      case Qt::Key_W: FCanvas->EraserAll(); break;
      case Qt::Key_S: std::printf("saved %d\n", int(FCanvas->SendToFile(FOut))); std::fflush(stdout); break;
      default: QWidget::keyPressEvent(e);
    }
  }

private:
  QString FOut;
  TDrawCanvas* FCanvas;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  u_ECanvasDefine_Init();
  int rc;
  {
    THarness w(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/canvas-harness.bmp"));
    w.show();
    rc = app.exec();
  }
  u_ECanvasDefine_Fini();
  return rc;
}
