// Reader.exe: the OCR engine's command-line reader.
//
//   Reader.exe <language> <kind> <source> <output>
//
// language: 48 Korean with English, 0 English. kind: 0 RTF, 1 PDF (text over
// the picture), 2 UTF-8 text. source: one picture file, or "<folder>/*.jpg"
// for every JPEG file of that folder in name order, one page each.
// The output appears only when everything worked, whole: it is written as an
// unnamed file in its folder and given its name at the end. Any failure ends
// with a non-zero status and no output file.
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/codecs/PixelBudget.h"
#include "ReplaceFile.h"

#include "Layout.h"
#include "Orientation.h"
#include "Paper.h"
#include "Reading.h"
#include "RtfText.h"
#include "TextPdf.h"

namespace {

enum TExit {
  exOk = 0,
  exUsage = 2,
  exSource = 3,
  exEngine = 4,
  exRecognise = 5,
  exWrite = 6,
  exNothingRead = 7,  // text or RTF asked for, and no page held any text
  exLanguage = 8,     // a requested language's data did not load; subject: its code
  exPage = 9,         // a page could not be decoded; subject: its path
};

// ASubject goes last, on a line of its own, so the caller can name it to the
// user whatever characters it holds: a backslash and a line break in it are
// written "\\" and "\n", and the line stays one line.
int Fail(int code, const std::string& message, const std::string& subject = std::string()) {
  std::fprintf(stderr, "Reader.exe: %s\n", message.c_str());
  if (subject.empty()) return code;
  std::string line;
  for (const char c : subject) line += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
  std::fprintf(stderr, "Reader.exe: subject: %s\n", line.c_str());
  return code;
}

// Debian's engine runs OpenMP threads; several readers at once then starve
// each other. The thread limit is read when the OpenMP runtime loads, before
// main, so it is set and the program started again.
void LimitOpenMPThreads(char** argv) {
  const char* limit = std::getenv("OMP_THREAD_LIMIT");
  if (limit && std::strcmp(limit, "1") == 0) return;
  ::setenv("OMP_THREAD_LIMIT", "1", 1);
  ::execv("/proc/self/exe", argv);  // on failure carry on with the runtime's own threads
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && ::strncasecmp(s.c_str() + s.size() - n, tail, n) == 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The pages of the source: the file itself, or the JPEG files a "*.jpg" pattern names, in name order.
std::vector<std::string> ExpandSource(const std::string& source) {
  std::vector<std::string> pages;
  if (::strcasecmp(NameOf(source).c_str(), "*.jpg") != 0) {
    if (IsRegularFile(source)) pages.push_back(source);
    return pages;
  }
  const std::string folder = FolderOf(source);
  DIR* d = ::opendir(folder.c_str());
  if (!d) return pages;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name[0] != '.' && (EndsWithNoCase(name, ".jpg") || EndsWithNoCase(name, ".jpeg"))) names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
    if (IsRegularFile(path)) pages.push_back(path);
  }
  return pages;
}


// Lines of print lower than this many pixels are enlarged before reading.
constexpr int kSmallLine = 14;

// How a picture becomes the page that is read: the paper cut out of the desk,
// turned upright and straightened. The same steps apply to the picture in
// colour for the PDF and to the grey one that is read.
struct TPageGeometry {
  bool Paper = false;     // cut out Outer (or Slant's sheet made square), straighten, cut out Inner
  TRect Outer{}, Inner{};
  bool Slanted = false;   // the sheet's corners Slant are drawn out to a Outer.w x Outer.h rectangle
  TCorners Slant{};
  int Quads = 0;          // quarter turns clockwise, after Outer
  float Angle = 0;        // degrees, after the quarter turns
  int Scale = 1;          // last: enlarged this many times
  bool Changed() const { return Paper || Quads != 0 || Angle != 0 || Scale != 1; }
};

// Paper on a desk is turned in dark, as the desk, so that the paper is found
// again; anything else is all page and turned in white.
TPix Straighten(Pix* APix, float AAngle, bool AOnDesk) {
  if (AAngle == 0) return TPix(pixClone(APix));
  return TPix(pixRotate(APix, AAngle * 3.14159265f / 180, L_ROTATE_AREA_MAP,
                        AOnDesk ? L_BRING_IN_BLACK : L_BRING_IN_WHITE, 0, 0));
}

TPix ApplyGeometry(Pix* APix, const TPageGeometry& AGeo) {
  TPix page = AGeo.Slanted ? Unslant(APix, AGeo.Slant, AGeo.Outer.w, AGeo.Outer.h)
              : AGeo.Paper ? Clip(APix, AGeo.Outer)
                           : TPix(pixClone(APix));
  if (page && AGeo.Quads) page = TPix(pixRotateOrth(page.P, AGeo.Quads));
  if (page && AGeo.Angle != 0) page = Straighten(page.P, AGeo.Angle, AGeo.Paper);
  if (page && AGeo.Paper) page = Clip(page.P, AGeo.Inner);
  if (page && AGeo.Scale != 1) page = TPix(pixScale(page.P, AGeo.Scale, AGeo.Scale));
  return page;
}

// The page's resolution: the picture's own, or where it has none one that
// gives a page a viewer and a printer expect: paper cut out of a desk is
// taken to be A4 long; anything else 300 dpi (the still shots' own), raised
// just so far that it fits on A4 either way round.
int ResolutionOf(Pix* APicture, Pix* APage, bool APaper) {
  const int res = pixGetYRes(APicture);
  if (res >= 70 && res <= 2400) return res;
  constexpr double kA4Long = 297 / 25.4, kA4Short = 210 / 25.4;
  const int longer = std::max(pixGetWidth(APage), pixGetHeight(APage));
  const int shorter = std::min(pixGetWidth(APage), pixGetHeight(APage));
  if (APaper) return std::max(70, static_cast<int>(std::lround(longer / kA4Long)));
  return std::max(300, static_cast<int>(std::ceil(std::max(longer / kA4Long, shorter / kA4Short))));
}

// A page as read: grey and flat on white, cut out of the desk, upright and
// straight; the geometry says how to make the same page of the picture.
struct TPreparedPage {
  TPix Page, Ink;
  TPageGeometry Geo;
  std::vector<TColumn> Columns;
  int Dpi = 300;
  bool Line = false;      // a line or a word alone
  bool Sideways = false;  // the line runs down the picture
  TPix Plain;             // of a lone line: the page not flattened
  bool Blank = false;     // no print: nothing to read
  int Fold = -1;          // x of an open book's fold on the page before enlarging; -1 for one page
  bool Read = false;      // read already, while telling which way up it lies: Text, Words
  std::string Text;
  std::vector<TTextWord> Words;
};

// A page of print as prepared (not a lone line): its columns, or the
// engine's layout. AGiveUpBelow as for ReadPageLayout.
bool ReadPrintedPage(tesseract::TessBaseAPI& api, TPreparedPage& APrepared, std::string& AText, int& AConf,
                     std::vector<TTextWord>* AWords, int AGiveUpBelow = 0) {
  if (APrepared.Fold >= 0)
    return ReadColumns(api, APrepared.Page.P, APrepared.Dpi, APrepared.Columns, AText, AConf, AWords, AGiveUpBelow);
  return ReadPageLayout(api, APrepared.Page.P, APrepared.Ink.P, APrepared.Dpi, APrepared.Columns, AText, AConf, AWords,
                        AGiveUpBelow);
}

// Light falling evenly on light paper: the lightest of each cell of the page
// hardly varies. The engine reads such a page best as it is; flattening the
// light there thins the strokes of serif print.
bool EvenlyLit(Pix* AGrey) {
  TPix cells(pixScaleGrayMinMax(AGrey, 32, 32, L_CHOOSE_MAX));
  Numa* histo = cells ? pixGetGrayHistogram(cells.P, 1) : nullptr;
  if (!histo) return false;
  double h[256] = {}, total = 0;
  for (int i = 0; i < 256; ++i) {
    l_float32 v = 0;
    numaGetFValue(histo, i, &v);
    h[i] = v;
    total += v;
  }
  numaDestroy(&histo);
  auto level = [&](double AShare) {
    double sum = 0;
    for (int i = 0; i < 256; ++i)
      if ((sum += h[i]) >= AShare * total) return i;
    return 255;
  };
  return total > 0 && level(0.5) >= 200 && level(0.95) - level(0.05) <= 12;
}

// A sheet's corners are found on a picture reduced four times: a strip
// narrower than this has no corners to trust, and is cut out as it lies.
constexpr double kLeastCornered = 100;
// Skew in degrees from which a sheet is straightened by its corners: the
// skew search over its lines reaches 7 degrees, and its measure fails
// before that on a page of few lines.
constexpr double kFarSkew = 5;

// Whether a sheet cut out of the desk holds one line alone, across it or
// down it; looked at inside its edges, at half size, so it costs little.
bool HoldsLoneLine(Pix* ASheet) {
  const int w = pixGetWidth(ASheet), h = pixGetHeight(ASheet), inset = std::max(w, h) / 25;
  TPix inner(Clip(ASheet, TRect{inset, inset, w - 2 * inset, h - 2 * inset}));
  TPix half(inner ? pixScaleAreaMap2(inner.P) : nullptr);
  TPix flat(half ? Flatten(half.P) : TPix());
  TPix down(flat ? pixRotateOrth(flat.P, 1) : nullptr);
  TLoneLine line;
  return down && (FindLoneLine(flat.P, line) || FindLoneLine(down.P, line));
}

// The rest of a page's preparation once which way up it lies is known
// (AOut.Geo's turn and skew): turned, straightened, cut out again, its light
// evened, its ink, rules and columns found. APaper: the grey page as cut out
// of the desk, not turned.
bool FinishPage(Pix* APix, Pix* APaper, TPreparedPage& AOut) {
  TPageGeometry& geo = AOut.Geo;
  TPix page(pixClone(APaper));
  if (geo.Quads) page = TPix(pixRotateOrth(page.P, geo.Quads));
  if (page && geo.Angle != 0) page = Straighten(page.P, geo.Angle, geo.Paper);
  if (page && geo.Paper) {
    // Once straight, the paper is cut again, tightly and a little inside its edge.
    TRect again{0, 0, pixGetWidth(page.P), pixGetHeight(page.P)};
    int fold = -1;
    FindPaper(page.P, again, true, &fold);
    const int inset = std::max(again.w, again.h) / 100;
    geo.Inner = TRect{again.x + inset, again.y + inset, again.w - 2 * inset, again.h - 2 * inset};
    if (geo.Inner.w <= 0 || geo.Inner.h <= 0) geo.Inner = TRect{0, 0, pixGetWidth(page.P), pixGetHeight(page.P)};
    else if (fold > geo.Inner.x && fold < geo.Inner.x + geo.Inner.w) AOut.Fold = fold - geo.Inner.x;
    page = Clip(page.P, geo.Inner);
    if (page && AOut.Fold < 0) AOut.Fold = FindFold(page.P);
  }
  if (!page) return false;
  AOut.Dpi = ResolutionOf(APix, page.P, geo.Paper);
  // A clean, evenly lit page is read as it is, as the engine reads it. A lone
  // line is read flattened, and where that reads below clear as it is too
  // (Plain): either reading garbles some lines the other reads right.
  AOut.Page = !AOut.Line && EvenlyLit(page.P) ? TPix(pixCopy(nullptr, page.P)) : Flatten(page.P, geo.Paper);
  if (!AOut.Page) return false;
  TLoneLine lone;
  if (AOut.Line && FindLoneLine(AOut.Page.P, lone)) {
    AOut.Ink = LoneLineInk(AOut.Page.P, lone);
    AOut.Plain = TPix(pixCopy(nullptr, page.P));
    if (AOut.Plain) LoneLineInk(AOut.Plain.P, lone);
  } else {
    AOut.Ink = InkOf(AOut.Page.P);
  }
  if (!AOut.Ink) return false;
  AOut.Blank = !HoldsPrint(AOut.Page.P);
  RemoveRules(AOut.Page.P, AOut.Ink.P);
  // The engine reads lines of print best some 20 to 40 pixels high; a frame
  // from further away is enlarged.
  const int line = LineHeight(AOut.Ink.P);
  if (line > 0 && line < kSmallLine) {
    geo.Scale = 2;
    AOut.Page = TPix(pixScaleGrayLI(AOut.Page.P, 2, 2));
    if (AOut.Plain) AOut.Plain = TPix(pixScaleGrayLI(AOut.Plain.P, 2, 2));
    AOut.Ink = !AOut.Page ? TPix() : AOut.Line ? MarksOf(AOut.Page.P) : InkOf(AOut.Page.P);
    if (!AOut.Ink) return false;
    AOut.Dpi *= 2;
  }
  if (AOut.Fold < 0) {
    AOut.Columns = FindColumns(AOut.Ink.P);
    return true;
  }
  // An open book: the fold whitened (its darkest line reads as a column of
  // bars, and the grain of a shaded gutter, raised with its light, as specks
  // of junk), then the left page's columns and the right page's.
  const int fold = AOut.Fold * geo.Scale, ph = pixGetHeight(AOut.Page.P), pw = pixGetWidth(AOut.Page.P);
  const int half = std::max(4, pw / 40);
  const int from = std::max(0, fold - half), to = std::min(pw, fold + half);
  Box* seam = boxCreate(from, 0, to - from, ph);
  pixSetInRectArbitrary(AOut.Page.P, seam, 255);
  pixClearInRect(AOut.Ink.P, seam);
  boxDestroy(&seam);
  for (const TRect side : {TRect{0, 0, fold, ph}, TRect{fold, 0, pw - fold, ph}}) {
    TPix ink(Clip(AOut.Ink.P, side));
    if (!ink) return false;
    for (const TColumn& c : FindColumns(ink.P)) AOut.Columns.push_back({c.X + side.x, c.W});
  }
  return true;
}

bool PreparePageForReading(tesseract::TessBaseAPI& api, Pix* APix, TPreparedPage& AOut) {
  TPageGeometry& geo = AOut.Geo;
  TPix page(pixConvertTo8(APix, 0));
  if (!page) return false;
  TRect paper{};
  TCorners corners;
  bool oneSheet = false;
  if (FindPaper(page.P, paper, false, nullptr, &corners, &oneSheet)) {
    geo.Paper = true;
    geo.Outer = paper;
    auto side = [&](int a, int b) { return std::hypot(corners.X[a] - corners.X[b], corners.Y[a] - corners.Y[b]); };
    // How far a side leans off the picture's axes, in degrees.
    auto lean = [&](int a, int b) {
      double d = std::atan2(corners.Y[b] - corners.Y[a], corners.X[b] - corners.X[a]) * 180 / 3.14159265358979;
      while (d > 45) d -= 90;
      while (d < -45) d += 90;
      return std::fabs(d);
    };
    const bool cornered = oneSheet && std::min({side(0, 1), side(3, 2), side(0, 3), side(1, 2)}) >= kLeastCornered;
    const bool far = cornered && (IsKeystoned(corners) || std::max(lean(0, 1), lean(3, 2)) >= kFarSkew);
    TPix clipped = far ? TPix() : Clip(page.P, paper);
    if (far || (cornered && clipped && HoldsLoneLine(clipped.P))) {
      // Drawn out to the rectangle it is, the size of its longer sides: its
      // corners give skew and slant at once, at any angle; its edges,
      // slanted, would read as a column of bars. A sheet lying nearly
      // straight is straightened by its lines, which tell its skew finer;
      // but one line alone tells it poorly, and the desk left in the
      // corners of its box would stand beside it as lines of their own.
      geo.Slanted = true;
      geo.Slant = corners;
      geo.Outer = TRect{0, 0, int(std::lround(std::max(side(0, 1), side(3, 2)))),
                        int(std::lround(std::max(side(0, 3), side(1, 2))))};
      page = Unslant(page.P, corners, geo.Outer.w, geo.Outer.h);
    } else {
      page = std::move(clipped);
    }
    if (!page) return false;
  }
  // A strip cut tightly round one line of heavy print can pass for paper on
  // a desk: where the whole picture is a lone line, it is all page.
  const int w = pixGetWidth(APix), h = pixGetHeight(APix);
  if (geo.Paper && (w >= 3 * h || h >= 3 * w)) {
    TPix whole(pixConvertTo8(APix, 0));
    TPix flat(whole ? Flatten(whole.P) : TPix());
    TPix across(flat && h > w ? pixRotateOrth(flat.P, 1) : flat ? pixClone(flat.P) : nullptr);
    TLoneLine line;
    if (across && FindLoneLine(across.P, line)) {
      geo = TPageGeometry{};
      page = std::move(whole);
    }
  }
  AOut.Dpi = ResolutionOf(APix, page.P, geo.Paper);
  {
    TPix flat = Flatten(page.P);
    TLoneLine line;
    AOut.Line = FindLoneLine(flat.P, line);
    // An area taller than wide, or a sheet on the desk, holding one line
    // running down it: the line is read along its length, turned a quarter.
    if (!AOut.Line && (geo.Paper || pixGetHeight(flat.P) > pixGetWidth(flat.P))) {
      TPix side(pixRotateOrth(flat.P, 1));
      AOut.Line = AOut.Sideways = side && FindLoneLine(side.P, line);
      if (AOut.Line) geo.Quads = 1;
    }
    // A lone line is read along its length first (ReadLoneLine) and not
    // straightened: the skew of one line is measured poorly, and the engine
    // follows a line's slant itself.
    // Blank paper is not turned: read every way round, grain reads as "|".
    if (!AOut.Line && HoldsPrint(flat.P)) {
      TPix ink = InkOf(flat.P, false);
      if (!ink) return false;
      // The page itself is read upright first: read clear, no band need be
      // read to tell which way up it lies. The pages made on the way are
      // kept, read or not, for the way round found.
      std::vector<TPreparedPage> made;
      const TReadTurnedPage readTurned = [&](int AQuads, float AAngle, int AGiveUpBelow) {
        TPreparedPage turned;
        turned.Geo = geo;
        turned.Geo.Quads = AQuads, turned.Geo.Angle = AAngle;
        if (!FinishPage(APix, page.P, turned)) return -2;
        int conf = -2;
        // Print small enough to be enlarged reads below clear any way round.
        if (!turned.Blank && turned.Geo.Scale == 1) {
          if (!ReadPrintedPage(api, turned, turned.Text, conf, &turned.Words, AGiveUpBelow) || conf < AGiveUpBelow) {
            conf = -1;
            turned.Text.clear(), turned.Words.clear();
          }
          turned.Read = conf >= 0;
        }
        made.push_back(std::move(turned));
        return conf;
      };
      FindTurnAndSkew(api, flat.P, ink.P, AOut.Dpi, geo.Quads, geo.Angle, readTurned);
      for (TPreparedPage& m : made)
        if (m.Geo.Quads == geo.Quads && m.Geo.Angle == geo.Angle) {
          AOut = std::move(m);
          return true;
        }
    }
  }
  return FinishPage(APix, page.P, AOut);
}

// A lone line read along its length: as it lies, flattened and where that reads
// below clear as it is too, the surer kept; upside down or a quarter turn
// only where upright reads poorly and the turned reading is clearly better.
// A turn taken is kept in APrepared's geometry and page.
bool ReadLoneLine(tesseract::TessBaseAPI& api, TPreparedPage& APrepared, std::string& AText,
                  std::vector<TTextWord>* AWords) {
  auto read = [&](Pix* APage, std::string& AOutText, int& AConf, std::vector<TTextWord>& AOutWords) {
    const TRect all{0, 0, pixGetWidth(APage), pixGetHeight(APage)};
    return ReadRectangle(api, APage, APrepared.Dpi, all, tesseract::PSM_SINGLE_BLOCK, AOutText, AConf,
                         AWords ? &AOutWords : nullptr);
  };
  // Latin print read upside down can read as surely as print the right way
  // up: a line whose own shape says it hangs upside down is turned first.
  const int stands = LineStands(APrepared.Ink.P);
  if (stands < 0) {
    for (TPix* pix : {&APrepared.Page, &APrepared.Plain, &APrepared.Ink})
      if (*pix) *pix = TPix(pixRotateOrth(pix->P, 2));
    if (!APrepared.Page) return false;
    APrepared.Geo.Quads = (APrepared.Geo.Quads + 2) % 4;
  }
  std::vector<TTextWord> words;
  int conf = 0;
  if (!read(APrepared.Page.P, AText, conf, words)) return false;
  if (conf < kClear && APrepared.Plain) {
    std::string text;
    std::vector<TTextWord> other;
    int c = 0;
    if (read(APrepared.Plain.P, text, c, other) && c > conf) AText = std::move(text), conf = c, words = std::move(other);
  }
  for (const int quads : {2, 1, 3}) {
    // A line running down an area reads one way along it or the other: both
    // are read, unless the line's shape told.
    const bool bothWays = APrepared.Sideways && quads == 2 && stands == 0;
    if (conf >= kPrint && !bothWays) break;
    TPix turned(pixRotateOrth(APrepared.Page.P, quads));
    std::string text;
    std::vector<TTextWord> other;
    int c = 0;
    if (!turned || !read(turned.P, text, c, other)) continue;
    if (bothWays ? c <= conf : c < kPrint || c <= conf + (quads % 2 ? 20 : 10)) continue;
    AText = std::move(text), conf = c, words = std::move(other);
    APrepared.Geo.Quads = (APrepared.Geo.Quads + quads) % 4;
    APrepared.Page = std::move(turned);
  }
  if (AWords) AWords->insert(AWords->end(), words.begin(), words.end());
  return true;
}

// With LUMIDESK_READER_READINGS naming a file, each page's number of
// readings is added to it, a line a page: how a page was read is otherwise
// seen only in the time it took.
void NoteReadings(int ACount) {
  const char* file = std::getenv("LUMIDESK_READER_READINGS");
  if (!file || !*file) return;
  if (FILE* f = std::fopen(file, "a")) {
    std::fprintf(f, "%d\n", ACount);
    std::fclose(f);
  }
}

// Reads one picture as APrepared; empty text when nothing was read. False
// when the engine failed. With AWords, the words read too.
bool ReadPreparedPage(tesseract::TessBaseAPI& api, Pix* APix, TPreparedPage& APrepared, std::string& AText,
                      std::vector<TTextWord>* AWords) {
  int conf = 0;
  if (!PreparePageForReading(api, APix, APrepared)) return false;
  if (APrepared.Blank) {
    AText.clear();
    return true;
  }
  if (APrepared.Line) return ReadLoneLine(api, APrepared, AText, AWords);
  if (APrepared.Read) {
    AText = std::move(APrepared.Text);
    if (AWords) AWords->insert(AWords->end(), APrepared.Words.begin(), APrepared.Words.end());
    return true;
  }
  return ReadPrintedPage(api, APrepared, AText, conf, AWords);
}

bool ReadPage(tesseract::TessBaseAPI& api, Pix* APix, TPreparedPage& APrepared, std::string& AText,
              std::vector<TTextWord>* AWords = nullptr) {
  const int before = GReadings;
  const bool read = ReadPreparedPage(api, APix, APrepared, AText, AWords);
  NoteReadings(GReadings - before);
  return read;
}

// A page's picture, its size judged from its header before it is decoded:
// a few kilobytes may declare gigabytes of pixels. Null with the reason in
// AWhy when it cannot be read or is too large.
TPix LoadPicture(const std::string& APath, std::string& AWhy) {
  l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
  if (pixReadHeader(APath.c_str(), &format, &w, &h, &bps, &spp, &cmap) != 0) {
    AWhy = "cannot read the picture " + APath;
    return TPix();
  }
  if (!platform::WithinPixelBudget(w, h)) {
    AWhy = "the picture " + APath + " declares " + std::to_string(w) + " x " + std::to_string(h) +
           " pixels; a picture may have at least one and at most " +
           std::to_string(platform::kMaxPicturePixels / 1000000) + " million";
    return TPix();
  }
  TPix pix(pixRead(APath.c_str()));
  if (!pix) AWhy = "cannot read the picture " + APath;
  return pix;
}

// Every page's text; on failure the exit code, with the page as ASubject.
int RecognisePages(tesseract::TessBaseAPI& api, const std::vector<std::string>& pages, std::vector<std::string>& texts,
                   std::string& ASubject, std::string& AWhy) {
  for (const std::string& page : pages) {
    TPix pix = LoadPicture(page, AWhy);
    if (!pix) {
      ASubject = page;
      return exPage;
    }
    api.SetInputName(page.c_str());
    std::string text;
    TPreparedPage prepared;
    const bool read = ReadPage(api, pix.P, prepared, text);
    if (!read) {
      ASubject = page;
      return exRecognise;
    }
    texts.push_back(std::move(text));
  }
  return exOk;
}

bool HoldsText(const std::vector<std::string>& texts) {
  for (const std::string& t : texts)
    for (const char c : t)
      if (!std::isspace(static_cast<unsigned char>(c))) return true;
  return false;
}

// A PDF of the pages: each page's picture as it was read (cut out of the
// desk, upright and straight, at its own scale) with the words read laid
// over it where they stand. A picture that needed none of that is embedded as
// it is. The text layer is the very reading the text kind gives.
int RenderPdf(tesseract::TessBaseAPI& api, const std::vector<std::string>& pages, platform::FileReplacement& AOut,
              const std::string& title, std::string& ASubject, std::string& AWhy) {
  std::string font = api.GetDatapath();
  if (!font.empty() && font.back() != '/') font += '/';
  TTextPdf pdf([&AOut](const std::string& ABytes) { return AOut.Write(ABytes.data(), ABytes.size()); }, font + "pdf.ttf");
  if (!pdf.Begin()) return exWrite;
  for (const std::string& path : pages) {
    TPix pix = LoadPicture(path, AWhy);
    if (!pix) {
      ASubject = path;
      return exPage;
    }
    api.SetInputName(path.c_str());
    TPreparedPage prepared;
    std::vector<TTextWord> words;
    std::string text;
    bool read = ReadPage(api, pix.P, prepared, text, &words);
    TPageGeometry geo = prepared.Geo;
    const int scale = geo.Scale;
    geo.Scale = 1;
    TPix shown = read && geo.Changed() ? ApplyGeometry(pix.P, geo) : TPix(pixClone(pix.P));
    read = read && shown && pixGetWidth(shown.P) * scale == pixGetWidth(prepared.Page.P) &&
           pixGetHeight(shown.P) * scale == pixGetHeight(prepared.Page.P);
    if (!read) {
      ASubject = path;
      return exRecognise;
    }
    if (scale != 1) {
      for (TTextWord& w : words) w.Left /= scale, w.Top /= scale, w.Right /= scale, w.Bottom /= scale;
    }
    TPdfPicture picture;
    if (!MakePdfPicture(shown.P, geo.Changed() ? std::string() : path, pixGetInputFormat(pix.P) == IFF_JFIF_JPEG,
                        picture) ||
        !pdf.AddPage(picture, double(prepared.Dpi) / scale, words))
      return exWrite;
  }
  return pdf.End(title) ? exOk : exWrite;
}

// The document's title: the book's folder for a folder of pages, else the picture's name.
std::string TitleOf(const std::string& source) {
  const bool pattern = ::strcasecmp(NameOf(source).c_str(), "*.jpg") == 0;
  std::string name = NameOf(pattern ? FolderOf(source) : source);
  if (!pattern) {
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
  }
  return name;
}

// The first requested language ("kor+eng") the engine did not load; empty when all did.
std::string MissingLanguage(tesseract::TessBaseAPI& api, const std::string& languages) {
  std::vector<std::string> loaded;
  api.GetLoadedLanguagesAsVector(&loaded);
  size_t from = 0;
  while (from <= languages.size()) {
    size_t plus = languages.find('+', from);
    if (plus == std::string::npos) plus = languages.size();
    const std::string one = languages.substr(from, plus - from);
    if (!one.empty() && std::find(loaded.begin(), loaded.end(), one) == loaded.end()) return one;
    from = plus + 1;
  }
  return std::string();
}

void Quiet(const char*) {}

}  // namespace

int main(int argc, char** argv) {
  LimitOpenMPThreads(argv);
  if (argc != 5) return Fail(exUsage, "usage: Reader.exe <48|0> <0|1|2> <source> <output>");
  const std::string language = argv[1], kind = argv[2], source = argv[3], output = argv[4];
  const char* languages = language == "48" ? "kor+eng" : language == "0" ? "eng" : nullptr;
  if (!languages) return Fail(exUsage, "unknown language code " + language);
  if (kind != "0" && kind != "1" && kind != "2") return Fail(exUsage, "unknown output kind " + kind);
  if (output.empty() || NameOf(output).empty()) return Fail(exUsage, "no output file");

  setMsgSeverity(L_SEVERITY_NONE);
  leptSetStderrHandler(Quiet);
  const std::vector<std::string> pages = ExpandSource(source);
  if (pages.empty()) return Fail(exSource, "no picture at " + source);
  struct stat out {};
  if (::stat(output.c_str(), &out) == 0) {
    for (const std::string& page : pages) {
      struct stat in {};
      if (::stat(page.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        return Fail(exUsage, "the output would replace the source " + page);
    }
  }

  tesseract::TessBaseAPI api;
  // The engine carries on with the languages it found; a missing one would read as another.
  const int init = api.Init(nullptr, languages, tesseract::OEM_DEFAULT);
  const std::string missing = MissingLanguage(api, languages);
  if (!missing.empty()) return Fail(exLanguage, "no engine data for language " + missing, missing);
  if (init != 0) return Fail(exEngine, "no engine data for " + std::string(languages));
  api.SetVariable("debug_file", "/dev/null");
  api.SetPageSegMode(tesseract::PSM_SINGLE_COLUMN);

  // Written unnamed and named only whole: a killed reader leaves nothing, and
  // the caller never takes a half-written result for this run's.
  platform::ReplacePolicy policy;
  policy.mode = platform::ReplacePolicy::Mode::Kept;
  policy.keepOwner = false;
  policy.unnamed = true;
  platform::FileReplacement pending(AT_FDCWD, output, policy);
  if (pending.Fd() < 0)
    return Fail(exWrite, "cannot write in the folder of " + output + ": " + platform::FileErrorText(pending.Error()));
  std::string subject, why;
  if (kind == "1") {
    const int code = RenderPdf(api, pages, pending, TitleOf(source), subject, why);
    if (code == exPage) return Fail(code, why, subject);
    if (code != exOk) return Fail(code, "PDF not made");
  } else {
    std::vector<std::string> texts;
    const int code = RecognisePages(api, pages, texts, subject, why);
    if (code == exPage) return Fail(code, why, subject);
    if (code != exOk) return Fail(code, "a page could not be read: " + subject);
    if (!HoldsText(texts)) return Fail(exNothingRead, "no text found");
    std::string bytes;
    if (kind == "0") {
      bytes = MakeRtf(texts);
    } else {
      for (size_t i = 0; i < texts.size(); ++i) bytes += (i ? "\f" : "") + texts[i];
    }
    pending.Write(bytes.data(), bytes.size());
  }
  if (!pending.Commit()) return Fail(exWrite, "cannot write " + output + ": " + platform::FileErrorText(pending.Error()));
  return exOk;
}
