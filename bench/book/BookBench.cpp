// Book scanning against its yardsticks, each pair timed back to back in the
// same iteration so other processes' load hits both alike; ratios come from
// the fastest time of each.
//   page shot: crop + encode + write + thumbnail reload of a 1280x1440 page
//              against TurboJPEG compressing the same crop in memory, then one write;
//   folder scan: 100 pages of 2048x1536 listed, until the last thumbnail is on the list, against a
//              1/8-scale TurboJPEG decode of the same files;
//   PDF: the reader over 8 pages against the engine's own command line
//        (tesseract ... pdf) on the same pages, and the PDF's size against the pages'.
#include "bench/Goals.h"
#include "common/u_Config.h"
#include "common/u_Language.h"
#include "common/u_common.h"
#include "common/unitTools.h"
#include "platform/codecs/Codecs.h"
#include "platform/scene/vxShapes.h"
#include "tools/unitEBookObjects.h"
#include "ocr/unitOCRReader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <turbojpeg.h>

namespace {

QString gFolder;
using Clock = std::chrono::steady_clock;

// A printed page: paper with lines of text, so encoders and the reader see real detail.
QImage PrintedPage(int W, int H, int ANumber) {
  // A printed page is 30 lines of 36-pixel-high text on paper coloured pixels, in the 32-bit
  // layout that the TurboJPEG yardsticks read as BGRX.
  QImage img(W, H, QImage::Format_RGB32);
  img.fill(QColor(0xF4, 0xF1, 0xEA));
  QPainter p(&img);
  QFont f("DejaVu Sans");
  // The glyph size scales with the page height, with 12 pixels as the floor. For H = 1440 the
  // glyphs are 36 px and the line pitch is H / 36 = 40 px. The lines start at H / 10 = 144, so the
  // last one sits at 144 + 29 * 40 = 1304, inside the page.
  f.setPixelSize(std::max(12, H / 40));
  p.setFont(f);
  p.setPen(QColor(0x20, 0x20, 0x20));
  for (int line = 0; line < 30; ++line)
    p.drawText(W / 12, H / 10 + line * (H / 36),
               QStringLiteral("Page %1 line %2: the quick brown fox jumps over the lazy dog").arg(ANumber).arg(line));
  return img;
}

// Wall time since t0 on the steady clock, as fractional seconds.
double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// CPU seconds (user + system) of the children that ended so far: on a
// machine shared with other work, wall time says more about the load.
double ChildrenCpu() {
  rusage u{};
  ::getrusage(RUSAGE_CHILDREN, &u);
  // Turns a timeval into seconds, for example 2 s and 500000 µs into 2.5.
  auto s = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// The view is a layout root holding an image with a 2560x1440 page, a left book area as wide as
// half the view, and a list box, all wired into a book manager that writes to the shot folder.
// Each iteration times the shot and then the TurboJPEG yardstick, keeping the fastest of each.
void BM_PageShot(benchmark::State& state) {
  const QString folder = gFolder + "/shot/";
  QDir().mkpath(folder);
  TvxLayout root;
  auto* image = new TvxImage(&root);
  root.AddObject(image);
  image->SetBounds(0, 0, 1280, 720);  // the view shows the 2560x1440 frame at half size
  image->Bitmap().FromImage(PrintedPage(2560, 1440, 1));
  auto* area = new TEBookArea(nullptr, &root, eapLeft);
  area->SetBounds(0, 0, 640, 720);
  auto* list = new TvxListBox(&root);
  root.AddObject(list);
  TEBookManager manager;
  manager.Set_ListBox(list);
  manager.Set_LeftArea(area);
  manager.SetWorkTitle("Bench");
  manager.SetWorkFolder(folder);

  // The yardstick's input is copied once, before timing: the left 1280 columns of every row, the
  // same pixels the shot is expected to crop.
  TvxBitmap crop(1280, 1440);
  for (int y = 0; y < 1440; ++y) std::copy_n(image->Bitmap().ScanLine(y), 1280, crop.ScanLine(y));
  tjhandle tj = tjInitCompress();
  const QByteArray tjName = QFile::encodeName(folder + "yardstick.jpg");
  // The best times start at 1e30, so the first round replaces them: index 0 is the shot, index 1
  // is the yardstick.
  double best[2] = {1e30, 1e30};
  for (auto _ : state) {
    auto t0 = Clock::now();
    // Resetting the last page before every shot keeps each round writing the same page file, which
    // is removed untimed below, instead of adding a new page each round.
    manager.SetLastPage(0);
    manager.ShotLeft(image);
    best[0] = std::min(best[0], Seconds(t0));
    // Clearing the list and deleting the file happen between the two timed spans, so neither the
    // list nor the folder grows across rounds.
    list->Clear();
    QFile::remove(folder + "Bench_00000.jpg");

    t0 = Clock::now();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // The stride comes from the bitmap, so any row padding is honoured. The settings are 4:2:0
    // subsampling at the program's default JPEG quality.
    tjCompress2(tj, reinterpret_cast<const unsigned char*>(crop.Bits()), 1280, crop.StrideBytes(), 1440, TJPF_BGRX,
                &jpeg, &size, TJSAMP_420, platform::kDefaultJpegQuality, 0);
    // The yardstick also pays for one file write, like the shot. The file is deleted after its
    // time is taken.
    FILE* f = std::fopen(tjName.constData(), "wb");
    std::fwrite(jpeg, 1, size, f);
    std::fclose(f);
    tjFree(jpeg);
    best[1] = std::min(best[1], Seconds(t0));
    std::remove(tjName.constData());
  }
  tjDestroy(tj);
  // Checked once after the loop: a shot of any size other than 1280x1440 marks the run as failed,
  // and TCounterReporter then keeps none of its counters, so main prints no row for it.
  if (manager.ShotBitmap().Width() != 1280 || manager.ShotBitmap().Height() != 1440) state.SkipWithError("crop size");
  delete area;
  state.counters["shot_ms"] = best[0] * 1e3;
  state.counters["yardstick_ms"] = best[1] * 1e3;
  // A ratio above 1 means the shot is slower than the yardstick; main holds it to 1.3.
  state.counters["ratio"] = best[0] / best[1];
}
BENCHMARK(BM_PageShot)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The 100 pages are only generated when the folder is missing, so later runs of the benchmark
// reuse them and generation is never timed. The "Atlas_" prefix matches the work title that the
// scan sets.
QString ScanFolder() {
  const QString folder = gFolder + "/scan/";
  if (QDir(folder).exists()) return folder;
  QDir().mkpath(folder);
  for (int i = 0; i < 100; ++i)
    platform::SavePicture(PrintedPage(2048, 1536, i), folder + QString::asprintf("Atlas_%.5d.jpg", i));
  return folder;
}

void BM_FolderScan(benchmark::State& state) {
  const QString folder = ScanFolder();
  // The file names are listed once, sorted, outside timing, for the yardstick's decode loop.
  const QStringList names = QDir(folder).entryList({"*.jpg"}, QDir::Files, QDir::Name);
  TvxListBox list;
  TEBookManager manager;
  manager.Set_ListBox(&list);
  manager.SetWorkFolder(folder);
  tjhandle tj = tjInitDecompress();
  std::vector<unsigned char> pixels;
  double best[2] = {1e30, 1e30};
  for (auto _ : state) {
    auto t0 = Clock::now();
    // Setting the title is what starts the scan, and timing runs from here. A list or page count
    // other than 100 ends the benchmark with an error.
    manager.SetWorkTitle("Atlas");
    if (list.Count() != 100 || manager.LastPage() != 100) {
      state.SkipWithError("scan");
      break;
    }
    // Thumbnails are made on a worker: the scan is done when the last one is on the list.
    auto* last = dynamic_cast<TEBookListBoxItem*>(list.ListItems(99));
    // The loop pumps events in slices of up to 5 ms, so results the worker posts to this thread
    // get delivered. It stops once the 100th item has an image or 60 s have passed.
    while (last && last->ItemImage().Empty() && Seconds(t0) < 60)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    best[0] = std::min(best[0], Seconds(t0));
    if (!last || last->ItemImage().Empty()) {
      state.SkipWithError("thumbnails");
      break;
    }

    t0 = Clock::now();
    for (const QString& n : names) {
      QFile f(folder + n);
      f.open(QIODevice::ReadOnly);
      const QByteArray data = f.readAll();
      int w = 0, h = 0, sub = 0, cs = 0;
      tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(data.constData()), data.size(), &w, &h, &sub,
                          &cs);
      // Asking for the size rounded up to an eighth makes TurboJPEG pick its 1/8 scale, so
      // 2048x1536 decodes to 256x192 at 4 bytes a pixel. A pitch of 0 means tightly packed rows,
      // and resize reuses the buffer after the first file.
      const int sw = (w + 7) / 8, sh = (h + 7) / 8;
      pixels.resize(size_t(sw) * sh * 4);
      tjDecompress2(tj, reinterpret_cast<const unsigned char*>(data.constData()), data.size(), pixels.data(), sw, 0,
                    sh, TJPF_BGRX, 0);
    }
    best[1] = std::min(best[1], Seconds(t0));
  }
  tjDestroy(tj);
  state.counters["scan_ms"] = best[0] * 1e3;
  state.counters["yardstick_ms"] = best[1] * 1e3;
  // The scan's ratio to the decode yardstick; main holds it to 1.5.
  state.counters["ratio"] = best[0] / best[1];
}
BENCHMARK(BM_FolderScan)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Eight 1280x1440 pages are created only if missing, and their sizes are summed for the size
// ratio. pages.txt lists their full paths one per line, the list form the tesseract command line
// takes as input.
void BM_PDF(benchmark::State& state) {
  const QString folder = gFolder + "/pdf/";
  QDir().mkpath(folder);
  qint64 pageBytes = 0;
  QStringList list;
  for (int i = 0; i < 8; ++i) {
    const QString name = folder + QString::asprintf("Atlas_%.5d.jpg", i);
    if (!QFileInfo::exists(name)) platform::SavePicture(PrintedPage(1280, 1440, i), name);
    pageBytes += QFileInfo(name).size();
    list << name;
  }
  QFile listFile(gFolder + "/pages.txt");
  listFile.open(QIODevice::WriteOnly);
  listFile.write(list.join('\n').toUtf8() + "\n");
  listFile.close();
  // Both the wall and CPU bests start at 1e30 and keep the minimum over the iterations. Index 0 is
  // the reader, index 1 is tesseract.
  double best[2] = {1e30, 1e30}, cpu[2] = {1e30, 1e30};
  qint64 pdfBytes = 0;
  for (auto _ : state) {
    // The difference from this baseline counts only the CPU of child processes that ended and were
    // reaped during the reader's run.
    double c0 = ChildrenCpu();
    TOCRReaderJob job;
    job.Source = folder + "*.jpg";
    job.Output = gFolder + "/book.pdf";
    job.Kind = ocrPDF;
    job.Language = ocrKorean;
    job.TimeoutMs = OCRReaderTimeoutForPages(8);
    auto t0 = Clock::now();
    const TOCRReaderResult r = RunOCRReader(job);
    best[0] = std::min(best[0], Seconds(t0));
    cpu[0] = std::min(cpu[0], ChildrenCpu() - c0);
    // A failure marks the run but the loop goes on. The PDF size is taken from the last
    // iteration's output.
    if (!r.Ok()) state.SkipWithError("reader");
    pdfBytes = QFileInfo(job.Output).size();

    QProcess engine;
    engine.setWorkingDirectory(folder);
    auto env = QProcessEnvironment::systemEnvironment();
    // OMP_THREAD_LIMIT caps the engine's OpenMP threads at one for this child only.
    env.insert("OMP_THREAD_LIMIT", "1");
    engine.setProcessEnvironment(env);
    t0 = Clock::now();
    c0 = ChildrenCpu();
    // tesseract appends .pdf to the output base it is given. waitForFinished(-1) waits without a
    // time limit.
    engine.start("tesseract", {gFolder + "/pages.txt", gFolder + "/engine", "-l", "kor+eng", "pdf"});
    engine.waitForFinished(-1);
    best[1] = std::min(best[1], Seconds(t0));
    cpu[1] = std::min(cpu[1], ChildrenCpu() - c0);
    if (engine.exitCode() != 0) state.SkipWithError("tesseract");
  }
  state.counters["reader_s"] = best[0];
  state.counters["engine_s"] = best[1];
  state.counters["ratio"] = best[0] / best[1];
  state.counters["reader_cpu_s"] = cpu[0];
  state.counters["engine_cpu_s"] = cpu[1];
  state.counters["cpu_ratio"] = cpu[0] / cpu[1];
  // PDF bytes over the summed page bytes: 1.02 means the PDF is 2 % larger than the JPEGs, against
  // a goal of 1.05.
  state.counters["size_ratio"] = double(pdfBytes) / double(pageBytes);
}
// The count is fixed at two iterations, since each one runs OCR over eight pages twice.
BENCHMARK(BM_PDF)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is set before QApplication is built, so the benchmarks run without a
  // display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("LUMIDESK_PROGRAM_FILES", LUMIDESK_BENCH_PROGRAM_FILES);
  QApplication app(argc, argv);
  // The temporary directory lives until main returns. Every benchmark folder, and AppPath, point
  // inside it.
  QTemporaryDir dir;
  gFolder = dir.path();
  AppPath = gFolder + "/";
  // The tool and config modules are set up before any benchmark runs and torn down after the last
  // one.
  unitTools_Init();
  u_Config_Init();
  benchmark::Initialize(&argc, argv);
  TCounterReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  benchmark::Shutdown();
  u_Config_Fini();
  unitTools_Fini();
  std::printf("\n");
  // Counter returns 0 for a run that was filtered out or failed, so the v > 0 guard prints rows
  // only for runs that produced figures.
  if (const double v = r.Counter("BM_PageShot", "ratio"); v > 0)
    ReportAtMost("book: page shot / TurboJPEG of the crop + one write", v, 1.3);
  if (const double v = r.Counter("BM_FolderScan", "ratio"); v > 0)
    ReportAtMost("book: scan of 100 pages / 1/8-scale TurboJPEG decode", v, 1.5);
  if (const double v = r.Counter("BM_PDF", "ratio"); v > 0) {
    ReportAtMost("book: PDF of 8 pages, reader / tesseract pdf, wall", v, 1.1);
    ReportAtMost("book: PDF of 8 pages, reader / tesseract pdf, CPU", r.Counter("BM_PDF", "cpu_ratio"), 1.1);
    ReportAtMost("book: PDF size / size of the page files", r.Counter("BM_PDF", "size_ratio"), 1.05);
  }
  return 0;
}
