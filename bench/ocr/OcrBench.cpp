// The OCR engine's stand-ins against the libraries they wrap:
// - Reader.exe (text, PDF) against the engine's own command-line program on
//   the same 300 dpi page and languages, run alternately so both see the
//   same machine load;
// - OCRAssist.ImageProcess (picture -> JPEG file -> library -> JPEG file ->
//   picture) against the same Leptonica steps on a picture in memory, and
//   against one JPEG write and read alone.
#include "bench/Goals.h"
#include "common/u_common.h"
#include "platform/process/Process.h"
#include "ocr/unitOCRAssist.h"
#include "ocr/unitOCRReader.h"

#include <leptonica/allheaders.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>

namespace {

QTemporaryDir* gDir = nullptr;
QString gPage;      // A4 at 300 dpi, English and Korean text
QImage gSmallPage;  // 1600 x 1200, for the pre-processing

double Seconds(const std::function<void()>& AWork) {
  const auto t0 = std::chrono::steady_clock::now();
  AWork();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// CPU seconds (user + system) of the children that ended so far: on a
// machine shared with compilers, wall time says more about the load.
double ChildrenCpu() {
  rusage u{};
  ::getrusage(RUSAGE_CHILDREN, &u);
  auto s = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

QImage DrawPage(QSize ASize, int APixelSize, int ALines) {
  QImage page(ASize, QImage::Format_RGB32);
  page.fill(Qt::white);
  page.setDotsPerMeterX(11811);
  page.setDotsPerMeterY(11811);
  QPainter p(&page);
  QFont font("NanumGothic");
  font.setPixelSize(APixelSize);
  p.setFont(font);
  p.setPen(Qt::black);
  const int step = APixelSize * 9 / 5;
  for (int i = 0; i < ALines; ++i)
    p.drawText(200, 300 + i * step,
               i % 2 ? QString("대한민국 서울특별시 종로구 세종대로 문서 카메라 %1쪽").arg(i)
                     : QString("The quick brown fox jumps over the lazy dog, line %1 of the page.").arg(i));
  p.fillRect(150, 300 + ALines * step, ASize.width() - 300, 4, Qt::black);
  return page;
}

void ReaderAgainstEngine(benchmark::State& state) {
  const TOCRType kind = static_cast<TOCRType>(state.range(0));
  const bool limitEngine = state.range(1) != 0;
  const char* format = kind == ocrPDF ? "pdf" : "txt";
  double reader = 0, engine = 0, readerCpu = 0, engineCpu = 0;
  for (auto _ : state) {
    const double c0 = ChildrenCpu();
    TOCRReaderJob job;
    job.Source = gPage;
    job.Output = gDir->filePath(QString("reader.") + format);
    job.Kind = kind;
    job.Language = ocrKorean;
    reader += Seconds([&] {
      if (!RunOCRReader(job).Ok()) state.SkipWithError("Reader.exe failed");
    });
    const double c1 = ChildrenCpu();
    readerCpu += c1 - c0;
    // The engine's own program, same page, languages and output, reading the
    // page as one block (its automatic layout drops Korean lines).
    if (limitEngine) qputenv("OMP_THREAD_LIMIT", "1");
    engine += Seconds([&] {
      int code = -1;
      platform::LaunchArgv({"tesseract", gPage, gDir->filePath("engine"), "--psm", "6", "-l", "kor+eng", format}, true, &code);
      if (code != 0) state.SkipWithError("tesseract failed");
    });
    qunsetenv("OMP_THREAD_LIMIT");
    engineCpu += ChildrenCpu() - c1;
  }
  state.counters["reader_s"] = reader / state.iterations();
  state.counters["engine_s"] = engine / state.iterations();
  state.counters["ratio"] = reader / engine;
  state.counters["reader_cpu_s"] = readerCpu / state.iterations();
  state.counters["engine_cpu_s"] = engineCpu / state.iterations();
  state.counters["cpu_ratio"] = readerCpu / engineCpu;
}
BENCHMARK(ReaderAgainstEngine)
    // The engine's program with its own OpenMP threads (argument 0) takes
    // minutes a page on a busy machine; add {1, 0} here to time it when idle.
    ->ArgsProduct({{ocrText, ocrPDF}, {1}})
    ->ArgNames({"kind", "engine_one_thread"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The steps ImageProcess runs with these options: greyscale, deskew, lines, specks, dilate.
Pix* ProcessInMemory(Pix* APix) {
  Pix* grey = pixConvertRGBToLuminance(APix);
  Pix* ink = pixThresholdToBinary(grey, 130);
  l_float32 angle = 0, conf = 0;
  pixFindSkew(ink, &angle, &conf);
  Pix* straight = std::fabs(angle) >= 0.1f && conf >= 2.0f
                      ? pixRotate(grey, angle * 3.14159265f / 180, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0)
                      : pixClone(grey);
  pixDestroy(&ink);
  ink = pixThresholdToBinary(straight, 130);
  Pix* h = pixOpenBrick(nullptr, ink, std::max(40, pixGetWidth(ink) / 8), 1);
  Pix* v = pixOpenBrick(nullptr, ink, 1, std::max(40, pixGetHeight(ink) / 8));
  Pix* lines = pixOr(nullptr, h, v);
  Pix* mask = pixDilateBrick(nullptr, lines, 3, 3);
  Pix* noLines = pixCopy(nullptr, straight);
  pixSetMasked(noLines, mask, 0xffffffff);
  Pix* ink2 = pixThresholdToBinary(noLines, 130);
  l_int32 changed = 0;
  Pix* specks = pixSelectByArea(ink2, 5, 8, L_SELECT_IF_LT, &changed);
  pixSetMasked(noLines, specks, 0xffffffff);
  Pix* out = pixErodeGray(noLines, 3, 3);
  for (Pix* p : {grey, ink, straight, h, v, lines, mask, noLines, ink2, specks}) pixDestroy(&p);
  return out;
}

void PreprocessInMemory(benchmark::State& state) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  gSmallPage.save(&buffer, "JPG");
  Pix* page = pixReadMem(reinterpret_cast<const l_uint8*>(jpeg.constData()), jpeg.size());
  for (auto _ : state) {
    Pix* out = ProcessInMemory(page);
    pixDestroy(&out);
  }
  pixDestroy(&page);
}
BENCHMARK(PreprocessInMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void PreprocessThroughTheBinding(benchmark::State& state) {
  TvxBitmap pic;
  for (auto _ : state) {
    state.PauseTiming();
    pic.FromImage(gSmallPage);
    state.ResumeTiming();
    OCRAssist->ImageProcess(pic, pic, true, true, true, 5, 2, 0);
  }
}
BENCHMARK(PreprocessThroughTheBinding)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// What the file round trip adds at least: the binding writes and reads one
// JPEG, the library reads and writes one.
void JpegRoundTrip(benchmark::State& state) {
  const QString file = gDir->filePath("round.jpg");
  TvxBitmap pic;
  pic.FromImage(gSmallPage);
  for (auto _ : state) {
    pic.View().save(file, "JPG");
    Pix* p = pixRead(file.toUtf8().constData());
    l_uint8* data = nullptr;
    size_t size = 0;
    pixWriteMemJpeg(&data, &size, p, 90, 0);
    QFile::remove(file);
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    out.close();
    lept_free(data);
    pixDestroy(&p);
    QImage back(file);
    pic.FromImage(back);
  }
}
BENCHMARK(JpegRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("LUMIDESK_PROGRAM_FILES", PROGRAM_FILES_DIR);
  QApplication app(argc, argv);
  QTemporaryDir dir;
  gDir = &dir;
  gPage = dir.filePath("page.jpg");
  DrawPage(QSize(2480, 3508), 42, 40).save(gPage, "JPG", 90);
  gSmallPage = DrawPage(QSize(1600, 1200), 28, 20);
  AppPath = dir.path() + "/";
  unitOCRAssist_Init();
  if (!OCRAssist->Loaded() || !OCRReaderExists()) {
    std::fprintf(stderr, "The OCR engine's stand-ins are not built under %s\n", PROGRAM_FILES_DIR);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  TCounterReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  benchmark::Shutdown();
  unitOCRAssist_Fini();
  std::printf("\n");
  // The reader lays out columns and reads a noisy page again turned, where the
  // engine's single-block mode reads once: 1.3 of it is the goal.
  constexpr double kGoal = 1.3;
  for (const auto& [kind, label] : {std::pair{int(ocrText), "text"}, std::pair{int(ocrPDF), "PDF"}}) {
    const std::string run = "ReaderAgainstEngine/kind:" + std::to_string(kind) + "/";
    if (const double v = r.Counter(run, "ratio"); v > 0) {
      ReportAtMost(std::string("ocr: Reader.exe / tesseract, A4 page, ") + label + ", wall", v, kGoal);
      ReportAtMost(std::string("ocr: Reader.exe / tesseract, A4 page, ") + label + ", CPU", r.Counter(run, "cpu_ratio"),
                   kGoal);
    }
  }
  std::printf("\nratio = Reader.exe / tesseract per page in wall time, cpu_ratio in CPU time of the child;\n"
              "ImageProcess: compare PreprocessThroughTheBinding with PreprocessInMemory + JpegRoundTrip\n");
  return 0;
}
