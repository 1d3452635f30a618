// Stroke streams of arbitrary bytes: reading never crashes or hangs, a
// stream of whole records replays every record, and writing it out again
// gives the same records (their tick counts aside).
#include "canvas/u_EDrawCanvas.h"

#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
QWidget* Viewport() {
  static QWidget* viewport = [] {
    if (!QCoreApplication::instance()) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      static int argc = 1;
      static char name[] = "pbf_fuzz";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
    u_ECanvasDefine_Init();
    auto* w = new QWidget;
    w->resize(160, 120);
    return w;
  }();
  return viewport;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TDrawCanvas canvas(Viewport(), 120, 90, true, QImage::Format_ARGB32, false);
  TMemoryStream in;
  in.Data = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const size_t whole = size / sizeof(RDrawData);
  bool raised = false;
  try {
    canvas.LoadPBFFromStream(&in);
  } catch (const EReadError&) {
    raised = true;
  }
  if (raised != (size % sizeof(RDrawData) != 0)) std::abort();
  canvas.WaitForPump();
  if (canvas.DrawEvents().size() != whole) std::abort();

  TMemoryStream out;
  if (canvas.SendPBFToStream(&out) != static_cast<int>(whole)) std::abort();
  if (static_cast<size_t>(out.Size()) != whole * sizeof(RDrawData)) std::abort();
  for (size_t i = 0; i < whole; ++i) {
    RDrawData a, b;
    std::memcpy(&a, data + i * sizeof a, sizeof a);
    std::memcpy(&b, out.Data.constData() + i * sizeof b, sizeof b);
    a.Time = b.Time = 0;
    if (std::memcmp(&a, &b, sizeof a) != 0) std::abort();
  }
  return 0;
}
