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
#include <memory>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Paper.h"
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

// ASubject goes on a line of its own, so the caller can name it to the user
// whatever characters it holds.
int Fail(int code, const std::string& message, const std::string& subject = std::string()) {
  std::fprintf(stderr, "Reader.exe: %s\n", message.c_str());
  if (!subject.empty()) std::fprintf(stderr, "Reader.exe: subject: %s\n", subject.c_str());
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

// The output under construction: an unnamed file in the output's folder
// (a killed reader leaves nothing), or a hidden named one where the file
// system has no unnamed files. Commit gives it the output's name.
class TPendingOutput {
public:
  explicit TPendingOutput(std::string output) : FOutput(std::move(output)), FFolder(FolderOf(FOutput)) {
    FFd = ::open(FFolder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (FFd >= 0) return;
    FTempName = FFolder + "/." + NameOf(FOutput) + ".XXXXXX";
    FFd = ::mkostemp(FTempName.data(), O_CLOEXEC);
    if (FFd < 0) FTempName.clear();
    else ::fchmod(FFd, 0644);
  }
  ~TPendingOutput() {
    if (FFd >= 0) ::close(FFd);
    if (!FTempName.empty()) ::unlink(FTempName.c_str());
  }
  TPendingOutput(const TPendingOutput&) = delete;
  TPendingOutput& operator=(const TPendingOutput&) = delete;

  int Fd() const { return FFd; }

  bool Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(FFd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  bool Commit() {
    if (FFd < 0) return false;
    if (FTempName.empty()) {
      // Name the unnamed file under a hidden name first: linkat cannot replace.
      const std::string proc = "/proc/self/fd/" + std::to_string(FFd);
      for (int i = 0; i < 100 && FTempName.empty(); ++i) {
        std::string name = FFolder + "/." + NameOf(FOutput) + "." + std::to_string(::getpid()) + "." +
                           std::to_string(i);
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) FTempName = name;
        else if (errno != EEXIST) return false;
      }
      if (FTempName.empty()) return false;
    }
    if (::close(FFd) != 0) {
      FFd = -1;
      return false;
    }
    FFd = -1;
    if (::rename(FTempName.c_str(), FOutput.c_str()) != 0) return false;
    FTempName.clear();
    return true;
  }

private:
  std::string FOutput;
  std::string FFolder;
  std::string FTempName;
  int FFd = -1;
};

// A reading with at least this mean word confidence is print read the right
// way: it is taken without trying another mode or another way round.
constexpr int kClear = 75;

// Print read the wrong way up reads below this; blurred or Korean print the
// right way up often reads above it without reaching kClear.
constexpr int kPrint = 60;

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

// The usual height of a line of print in the ink of a straight page: the
// middle one of the runs of inked rows. 0 without lines.
int LineHeight(Pix* AInk) {
  Numa* rows = pixCountPixelsByRow(AInk, nullptr);
  if (!rows) return 0;
  const int n = numaGetCount(rows), quiet = std::max(1, pixGetWidth(AInk) / 200);
  std::vector<int> runs;
  int run = 0;
  for (int y = 0; y <= n; ++y) {
    l_int32 v = 0;
    if (y < n) numaGetIValue(rows, y, &v);
    if (y < n && v > quiet) {
      ++run;
    } else if (run > 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  numaDestroy(&rows);
  if (runs.empty()) return 0;
  std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
  return runs[runs.size() / 2];
}

// Columns of a page, as x ranges, split at white gutters that run down the
// whole page. The engine's own page layout breaks Korean lines into pieces
// and drops most of them, so each column is read as one block of lines.
struct TColumn {
  int X, W;
};

std::vector<TColumn> FindColumns(Pix* AInk) {
  const int width = pixGetWidth(AInk);
  std::vector<TColumn> columns{{0, width}};
  constexpr int kReduce = 4;
  // Any ink in a 4x4 cell inks the cell.
  TPix small(pixReduceRankBinaryCascade(AInk, 1, 1, 0, 0));
  Numa* counts = small ? pixCountPixelsByColumn(small.P) : nullptr;
  if (counts) {
    const int n = numaGetCount(counts);
    // Word gaps never line up down a page; a gutter is wider than any of them,
    // and wider than a line of print is high (a word gap is a third of that).
    const int gutter = std::max({3, n / 40, LineHeight(AInk) / kReduce}), narrowest = n / 8;
    std::vector<std::pair<int, int>> runs;  // inked runs [from, to)
    int x = 0;
    while (x < n) {
      l_int32 c = 0;
      numaGetIValue(counts, x, &c);
      if (c == 0) {
        ++x;
        continue;
      }
      int end = x, blank = 0;
      for (int k = x; k < n && blank < gutter; ++k) {
        numaGetIValue(counts, k, &c);
        if (c == 0) ++blank;
        else {
          blank = 0;
          end = k + 1;
        }
      }
      runs.emplace_back(x, end);
      x = end + blank;
    }
    bool split = runs.size() > 1 && runs.size() <= 4;
    for (const auto& r : runs) split = split && r.second - r.first >= narrowest;
    if (split) {
      columns.clear();
      for (size_t i = 0; i < runs.size(); ++i) {
        // Each column reaches half way into the gutters beside it.
        const int from = i == 0 ? 0 : (runs[i - 1].second + runs[i].first) / 2 * kReduce;
        const int to = i + 1 == runs.size() ? width : (runs[i].second + runs[i + 1].first) / 2 * kReduce;
        columns.push_back({from, std::min(to, width) - from});
      }
    }
    numaDestroy(&counts);
  }
  return columns;
}

int LettersOf(const char* AText) {
  int n = 0;
  for (const char* t = AText; *t; ++t) n += !std::isspace(static_cast<unsigned char>(*t));
  return n;
}

// A line of a page whose skew was not found (faint print on grey paper)
// slopes: its end stands as high as the next line's start, and a viewer
// interleaves the two lines' words. Every word of a line stands on the
// line's middle baseline, within its own box.
void KeepLineToItsWords(std::vector<TTextWord>& ALine) {
  if (ALine.empty()) return;
  std::vector<int> bases;
  for (const TTextWord& w : ALine) bases.push_back(w.Baseline);
  std::nth_element(bases.begin(), bases.begin() + bases.size() / 2, bases.end());
  for (TTextWord& w : ALine) w.Baseline = std::clamp(bases[bases.size() / 2], w.Top, w.Bottom);
}

// Lays out one line's words for the PDF: each word reaches to where the
// next begins, so a viewer keeps a line whose words stand far apart (a
// table's row) one line; the engine's boxes of words in a line of Korean can
// reach over the words after them, so none reaches further. A space follows
// a word only where the engine read one.
void PlaceLineWords(std::vector<TTextWord>& ALine, const std::vector<int>& ABlanksBefore,
                    std::vector<TTextWord>& AWords) {
  KeepLineToItsWords(ALine);
  for (size_t i = 0; i < ALine.size(); ++i) {
    TTextWord& w = ALine[i];
    if (i > 0) w.Left = std::max(w.Left, ALine[i - 1].Right);
    if (i + 1 < ALine.size()) {
      w.Right = std::max(w.Left + 1, ALine[i + 1].Left);
      w.SpaceAfter = ABlanksBefore[i + 1] > 0;
    }
    w.Right = std::max(w.Right, w.Left + 1);
    AWords.push_back(std::move(w));
  }
  ALine.clear();
}

// The text's size: a line's own height, or more where lines stand far apart.
// A viewer takes lines further apart than about one and a half times their
// size for separate blocks, and then puts their words out of order. At
// least AOf/APer of the usual distance between lines.
void SizeText(std::vector<TTextWord>& AWords, size_t AFrom, int AOf = 4, int APer = 5) {
  // Lines start where the words go back to the left; the usual distance
  // between lines is taken from one line's start to the next.
  std::vector<std::pair<size_t, int>> lines;  // first word, baseline
  for (size_t i = AFrom; i < AWords.size(); ++i)
    if (i == AFrom || AWords[i].Left < AWords[i - 1].Left) lines.emplace_back(i, AWords[i].Baseline);
  std::vector<int> pitches;
  for (size_t l = 1; l < lines.size(); ++l) {
    const int pitch = lines[l].second - lines[l - 1].second;
    if (pitch > 0 && pitch < 3 * std::max(1, AWords[lines[l].first].Size)) pitches.push_back(pitch);
  }
  if (pitches.empty()) return;
  std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
  const int least = (pitches[pitches.size() / 2] * AOf + APer - 1) / APer;
  // No larger than the distance to the nearer line beside it: a line whose
  // box the engine drew over its neighbours (noise on grey paper) would be
  // taken by a viewer for one line with them, their words interleaved. An
  // open book's pages are sized larger on purpose (AOf > APer).
  for (size_t l = 0; l < lines.size(); ++l) {
    int nearest = INT32_MAX;
    if (l > 0 && lines[l].second > lines[l - 1].second) nearest = lines[l].second - lines[l - 1].second;
    if (l + 1 < lines.size() && lines[l + 1].second > lines[l].second)
      nearest = std::min(nearest, lines[l + 1].second - lines[l].second);
    const int floor = AOf > APer ? least : std::min(least, nearest);
    const size_t end = l + 1 < lines.size() ? lines[l + 1].first : AWords.size();
    for (size_t i = lines[l].first; i < end; ++i)
      AWords[i].Size = std::max({1, floor, std::min(AWords[i].Size, nearest)});
  }
}

// The words of the engine's last reading, moved by (ADx, ADy) onto the page.
void CollectWords(tesseract::TessBaseAPI& api, int ADx, int ADy, std::vector<TTextWord>& AWords) {
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return;
  const size_t first = AWords.size();
  std::vector<TTextWord> line;
  std::vector<int> blanks;
  int top = 0, bottom = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  do {
    if (it->Empty(tesseract::RIL_WORD)) continue;
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      PlaceLineWords(line, blanks, AWords);
      blanks.clear();
      int left = 0, right = 0;
      it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
      if (!it->Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2)) x1 = left, x2 = right, y1 = y2 = bottom;
    }
    std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
    if (!text || !text[0]) continue;
    TTextWord w;
    w.Text = text.get();
    it->BoundingBox(tesseract::RIL_WORD, &w.Left, &w.Top, &w.Right, &w.Bottom);
    const int middle = (w.Left + w.Right) / 2;
    w.Baseline = x2 != x1 ? y1 + (y2 - y1) * (middle - x1) / (x2 - x1) : y1;
    w.Size = bottom - top;
    w.Left += ADx, w.Right += ADx, w.Top += ADy, w.Bottom += ADy, w.Baseline += ADy;
    line.push_back(std::move(w));
    blanks.push_back(it->BlanksBeforeWord());
  } while (it->Next(tesseract::RIL_WORD));
  PlaceLineWords(line, blanks, AWords);
  SizeText(AWords, first);
}

// Reads a rectangle of a page in one mode; false when the engine failed.
// The rectangle is cut out rather than set with SetRectangle: the engine
// takes its lines from the whole picture whenever the rectangle is as wide
// as the picture, at the rectangle's own height. With AWords, the words
// read are added to it in the page's pixels.
bool ReadRectangle(tesseract::TessBaseAPI& api, Pix* APage, int ADpi, const TRect& ARect, tesseract::PageSegMode AMode,
                   std::string& AText, int& AConf, std::vector<TTextWord>* AWords = nullptr) {
  TPix part(Clip(APage, ARect));
  if (!part) return false;
  api.SetImage(part.P);
  api.SetSourceResolution(ADpi);
  api.SetPageSegMode(AMode);
  if (api.Recognize(nullptr) != 0) return false;
  std::unique_ptr<char[]> text(api.GetUTF8Text());
  if (!text) return false;
  AText = text.get();
  AConf = api.MeanTextConf();
  if (AWords) CollectWords(api, ARect.x, ARect.y, *AWords);
  return true;
}

// Each column as one block of lines; where that reads as noise (a picture, a
// heading, lines of many sizes) the single-column mode too, and the surer
// reading is kept. Empty text with AConf 0 when nothing was read. With
// AWords, the kept readings' words too, for the PDF's text.
bool ReadColumns(tesseract::TessBaseAPI& api, Pix* APage, int ADpi, const std::vector<TColumn>& AColumns,
                 std::string& AText, int& AConf, std::vector<TTextWord>* AWords = nullptr) {
  AText.clear();
  AConf = 0;
  long long weighted = 0, letters = 0;
  for (const TColumn& c : AColumns) {
    const TRect column{c.X, 0, c.W, pixGetHeight(APage)};
    std::string text;
    int conf = 0;
    std::vector<TTextWord> words, otherWords;
    if (!ReadRectangle(api, APage, ADpi, column, tesseract::PSM_SINGLE_BLOCK, text, conf, AWords ? &words : nullptr))
      return false;
    if (conf < kClear) {
      std::string other;
      int otherConf = 0;
      if (!ReadRectangle(api, APage, ADpi, column, tesseract::PSM_SINGLE_COLUMN, other, otherConf,
                         AWords ? &otherWords : nullptr))
        return false;
      if (otherConf > conf) text = std::move(other), conf = otherConf, words = std::move(otherWords);
    }
    const int n = LettersOf(text.c_str());
    weighted += static_cast<long long>(n) * conf;
    letters += n;
    AText += text;
    if (AWords) AWords->insert(AWords->end(), words.begin(), words.end());
  }
  AConf = letters > 0 ? static_cast<int>(weighted / letters) : 0;
  return true;
}

// The ink of a flattened page: 1 where printed. Dark parts touching the
// edge are the desk or the paper's edge, never print: they are whitened on
// the page too, so the engine never takes them for letters. A letter cut by
// the edge of an area (a descender) is kept for reading: it is no larger
// than a line of print, not flat, and stands beside the rest of its word.
// Not for telling which way up: a line cut through by the edge would join
// the line beside it and hide the gap between them.
TPix InkOf(Pix* AFlat, bool AKeepCutLetters = true) {
  TPix dark(pixThresholdToBinary(AFlat, 180));
  TPix ink(dark ? pixRemoveBorderConnComps(dark.P, 8) : nullptr);
  TPix border(ink ? pixXor(nullptr, dark.P, ink.P) : nullptr);
  if (!border) return ink;
  const int line = AKeepCutLetters ? LineHeight(ink.P) : 0;
  Pixa* parts = nullptr;
  Boxa* boxes = line > 0 ? pixConnComp(border.P, &parts, 8) : nullptr;
  for (int i = 0; boxes && i < boxaGetCount(boxes); ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
    // A rule or the paper's edge cut short by the area is flat; a letter is not.
    if (w > 2 * line || h > 2 * line || 3 * h < line) continue;
    const int near = std::max(2, line / 2);
    TPix around(Clip(ink.P, TRect{x - near, y - near, w + 2 * near, h + 2 * near}));
    l_int32 empty = 1;
    if (!around || pixZero(around.P, &empty) != 0 || empty) continue;
    // Back from the border's parts into the ink.
    Pix* part = pixaGetPix(parts, i, L_CLONE);
    pixRasterop(border.P, x, y, w, h, PIX_SRC ^ PIX_DST, part, 0, 0);
    pixRasterop(ink.P, x, y, w, h, PIX_SRC | PIX_DST, part, 0, 0);
    pixDestroy(&part);
  }
  boxaDestroy(&boxes);
  pixaDestroy(&parts);
  pixSetMasked(AFlat, border.P, 0xffffffff);
  return ink;
}

// Ruled lines (a table's, an underline across the page) read as strings of
// dashes and bars and join the rows of a table into one: they are whitened
// on the page and taken out of its ink. A rule runs an eighth of the page at
// least and four lines of print: the strokes of large letters are no rules.
void RemoveRules(Pix* AFlat, Pix* AInk) {
  const int w = pixGetWidth(AInk), h = pixGetHeight(AInk), line = LineHeight(AInk);
  if (line == 0) return;
  TPix across(pixOpenCompBrick(nullptr, AInk, std::max(4 * line, w / 8), 1));
  TPix down(pixOpenCompBrick(nullptr, AInk, 1, std::max(4 * line, h / 8)));
  if (!across || !down) return;
  TPix rules(pixOr(nullptr, across.P, down.P));
  TPix wide(rules ? pixDilateBrick(nullptr, rules.P, 3, 3) : nullptr);
  if (!wide) return;
  pixSetMasked(AFlat, wide.P, 0xffffffff);
  pixSubtract(AInk, AInk, wide.P);
}

// The band of lines, a sixteenth of the page high, where ink and paper
// alternate most often along the rows: print, not a picture.
TRect BusiestBand(Pix* AInk) {
  // At least 64 pixels: a small area may hold a single line of large print.
  const int w = pixGetWidth(AInk), h = pixGetHeight(AInk), band = std::max({1, h / 16, std::min(h, 64)});
  TRect out{0, 0, w, std::min(band, h)};
  const int wpl = pixGetWpl(AInk);
  const l_uint32* data = pixGetData(AInk);
  std::vector<int> changes(h, 0);
  for (int y = 0; y < h; ++y) {
    const l_uint32* line = data + static_cast<size_t>(y) * wpl;
    l_uint32 carry = 0;  // the last bit of the word before
    for (int i = 0; i < wpl; ++i) {
      const l_uint32 word = line[i];
      changes[y] += __builtin_popcount(word ^ ((word >> 1) | (carry << 31)));
      carry = word & 1;
    }
  }
  long long sum = 0, best = -1;
  for (int y = 0; y < h; ++y) {
    sum += changes[y];
    if (y >= band) sum -= changes[y - band];
    if (y + 1 >= band && sum > best) {
      best = sum;
      out.y = y + 1 - band;
    }
  }
  // Widened to the nearest rows without ink, so no line is cut through, and
  // then by a margin: the engine misreads print that touches the edge.
  int from = out.y, to = out.y + out.h;
  while (from > 0 && changes[from - 1] > 0 && out.y - from < band / 2) --from;
  while (to < h && changes[to] > 0 && to - out.y - out.h < band / 2) ++to;
  const int margin = band / 3;
  from = std::max(0, from - margin);
  to = std::min(h, to + margin);
  return TRect{0, from, w, to - from};
}

// Ink turned by AAngle degrees, so lines skewed by that much lie flat.
TPix StraightInk(Pix* AInk, float AAngle) {
  return TPix(AAngle == 0 ? pixClone(AInk)
                          : pixRotate(AInk, AAngle * 3.14159265f / 180, L_ROTATE_SHEAR, L_BRING_IN_WHITE, 0, 0));
}

// The share of rows without ink between the first and the last inked row of
// straight ink: the gaps between lines of print.
double GapShare(Pix* AStraight) {
  Numa* rows = pixCountPixelsByRow(AStraight, nullptr);
  if (!rows) return 0;
  const int n = numaGetCount(rows), quiet = std::max(1, pixGetWidth(AStraight) / 200);
  int first = -1, last = -1, gaps = 0;
  for (int y = 0; y < n; ++y) {
    l_int32 v = 0;
    numaGetIValue(rows, y, &v);
    if (v > quiet) {
      if (first < 0) first = y;
      last = y;
    }
  }
  for (int y = first; first >= 0 && y <= last; ++y) {
    l_int32 v = 0;
    numaGetIValue(rows, y, &v);
    gaps += v <= quiet;
  }
  numaDestroy(&rows);
  return first < 0 ? 0 : double(gaps) / (last - first + 1);
}

// Whether the rows of straight ink run at least eight times as long as they
// are high, as lines of print do.
bool LinesAreLong(Pix* AStraight) {
  Numa* columns = pixCountPixelsByColumn(AStraight);
  if (!columns) return false;
  int first = -1, last = -1;
  for (int x = 0; x < numaGetCount(columns); ++x) {
    l_int32 v = 0;
    numaGetIValue(columns, x, &v);
    if (v > 0) {
      if (first < 0) first = x;
      last = x;
    }
  }
  numaDestroy(&columns);
  const int line = LineHeight(AStraight);
  return line > 0 && first >= 0 && last - first + 1 >= 8 * line;
}

// Print of a flattened page, grain and specks left out: 1 where printed,
// the parts touching the edge included.
TPix MarksOf(Pix* AFlat) {
  TPix dark(pixThresholdToBinary(AFlat, 180));
  return TPix(dark ? pixSelectBySize(dark.P, 3, 3, 8, L_SELECT_IF_BOTH, L_SELECT_IF_GTE, nullptr) : nullptr);
}

// Whether a page holds any print: a mark that is neither grain nor a stretch
// of desk or paper edge reaching across it.
bool HoldsPrint(Pix* AFlat) {
  TPix marks(MarksOf(AFlat));
  Boxa* boxes = marks ? pixConnCompBB(marks.P, 8) : nullptr;
  if (!boxes) return false;
  const int w = pixGetWidth(AFlat), h = pixGetHeight(AFlat);
  bool print = false;
  for (int i = 0; i < boxaGetCount(boxes) && !print; ++i) {
    l_int32 bx, by, bw, bh;
    boxaGetBoxGeometry(boxes, i, &bx, &by, &bw, &bh);
    print = bw * 10 < w * 9 && bh * 10 < h * 9;
  }
  boxaDestroy(&boxes);
  return print;
}

// A line of print alone: rows [From, To) of the page. Above and below it
// may lie parts of lines the edge cut through (Above, Below: the rows up to
// which and from which they reach; 0 and the height where there are none).
struct TLoneLine {
  int From = 0, To = 0, Above = 0, Below = 0;
};

// An area or a page whose print lies in one band of rows, wider than high, is
// a line (or a word) read along its length; bands touching the top or the
// bottom edge beside it, lower than it, are lines the edge cut through.
bool FindLoneLine(Pix* AFlat, TLoneLine& ALine) {
  TPix marks(MarksOf(AFlat));
  Numa* rows = marks ? pixCountPixelsByRow(marks.P, nullptr) : nullptr;
  if (!rows) return false;
  const int h = numaGetCount(rows);
  std::vector<std::pair<int, int>> bands;  // [from, to), gaps of a row or two closed
  for (int y = 0; y < h; ++y) {
    l_int32 v = 0;
    numaGetIValue(rows, y, &v);
    if (v == 0) continue;
    if (!bands.empty() && y - bands.back().second <= 2) bands.back().second = y + 1;
    else bands.emplace_back(y, y + 1);
  }
  numaDestroy(&rows);
  std::vector<size_t> whole;
  for (size_t i = 0; i < bands.size(); ++i)
    if (bands.size() == 1 || (bands[i].first > 0) == (bands[i].second < h)) whole.push_back(i);
  if (whole.size() != 1) return false;
  const auto [from, to] = bands[whole[0]];
  const int height = to - from;
  if (height < 8) return false;
  TLoneLine line{from, to, 0, h};
  for (size_t i = 0; i < bands.size(); ++i) {
    if (i == whole[0]) continue;
    if ((bands[i].second - bands[i].first) * 5 >= height * 4) return false;  // a line of its own
    if (bands[i].second <= from) line.Above = bands[i].second;
    else line.Below = std::min(line.Below, bands[i].first);
  }
  TPix band(Clip(marks.P, TRect{0, from, pixGetWidth(marks.P), height}));
  Numa* columns = band ? pixCountPixelsByColumn(band.P) : nullptr;
  if (!columns) return false;
  int first = -1, last = -1;
  for (int x = 0; x < numaGetCount(columns); ++x) {
    l_int32 v = 0;
    numaGetIValue(columns, x, &v);
    if (v > 0) {
      if (first < 0) first = x;
      last = x;
    }
  }
  numaDestroy(&columns);
  if (first < 0 || last - first + 1 < 2 * height) return false;
  ALine = line;
  return true;
}

// The ink of a lone line: its own marks, letters the edge cut included;
// the parts of lines the edge cut through above and below are whitened.
TPix LoneLineInk(Pix* AFlat, const TLoneLine& ALine) {
  const int w = pixGetWidth(AFlat), h = pixGetHeight(AFlat);
  for (const TRect cut : {TRect{0, 0, w, ALine.Above}, TRect{0, ALine.Below, w, h - ALine.Below}}) {
    if (cut.h <= 0) continue;
    Box* box = boxCreate(cut.x, cut.y, cut.w, cut.h);
    pixSetInRectArbitrary(AFlat, box, 255);
    boxDestroy(&box);
  }
  return MarksOf(AFlat);
}

// Which way up the page lies, in quarter turns clockwise, and the skew of its
// lines once turned. Lines of print leave empty rows between them once
// straightened; letters standing in columns rarely leave empty columns. Where
// one direction shows far more such gaps than the other the lines run that
// way, and only upside down is left to tell. A band of lines is read each way
// still in doubt, the likelier first, until one reads as print: print read
// the wrong way up is noise.
void FindTurnAndSkew(tesseract::TessBaseAPI& api, Pix* AFlat, Pix* AInk, int ADpi, int& AQuads, float& AAngle) {
  AQuads = 0;
  AAngle = 0;
  // From the middle of the page, away from any desk left in its corners.
  const int w = pixGetWidth(AInk), h = pixGetHeight(AInk);
  TPix middle(Clip(AInk, TRect{w / 12, h / 12, w - w / 6, h - h / 6}));
  TPix middleDown(middle ? pixRotate90(middle.P, 1) : nullptr);
  if (!middleDown) return;
  l_float32 angle[2] = {}, conf[2] = {};
  pixFindSkew(middle.P, &angle[0], &conf[0]);
  pixFindSkew(middleDown.P, &angle[1], &conf[1]);
  const TPix straight[2] = {StraightInk(middle.P, angle[0]), StraightInk(middleDown.P, angle[1])};
  if (!straight[0] || !straight[1]) return;
  const double gaps[2] = {GapShare(straight[0].P), GapShare(straight[1].P)};
  // In doubt (lines so close that none leaves a gap, words lined up down
  // the page) upright comes first: pages mostly lie upright, and print read
  // on its side costs the engine the most.
  const int likely = gaps[1] > 2 * gaps[0] ? 1 : 0;
  // A single line leaves no gaps across, only between its letters down, and
  // those "lines" would be hardly longer than high: short of clear, long
  // lines one way and none the other, every way is tried.
  const bool longLines = LinesAreLong(straight[likely].P);
  const bool sure = gaps[likely] >= 0.3 && gaps[1 - likely] <= 0.1 && longLines;
  // Across the lines of two columns their gutter is a wide gap too: where
  // the lines leave twice the gaps, the quarter turns are read only when
  // neither way along the lines reads as print.
  const bool likelier = gaps[likely] >= 0.3 && gaps[likely] >= 2 * gaps[1 - likely] && longLines;
  std::vector<int> tries{likely, likely + 2};
  if (!sure) tries.insert(tries.end(), {1 - likely, 3 - likely});
  int bestConf = -1;
  for (size_t i = 0; i < tries.size(); ++i) {
    if (i == 2 && likelier && bestConf >= kPrint) break;
    const int quads = tries[i];
    TPix turned(pixRotateOrth(AFlat, quads)), turnedInk(pixRotateOrth(AInk, quads));
    if (!turned || !turnedInk) continue;
    std::string text;
    int c = 0;
    if (!ReadRectangle(api, turned.P, ADpi, BusiestBand(turnedInk.P), tesseract::PSM_SINGLE_BLOCK, text, c)) continue;
    // Another way round must read clearly better than the likeliest to be taken.
    if (bestConf < 0 || c > bestConf + 10) bestConf = c, AQuads = quads;
    if (c >= kClear) break;
  }
  const int axis = AQuads % 2;
  if (conf[axis] >= 1.5f && std::fabs(angle[axis]) >= 0.1f) AAngle = angle[axis];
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
};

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
    if (oneSheet && IsKeystoned(corners)) {
      // Drawn out to the rectangle it is, the size of its longer sides; its
      // edges, slanted, would read as a column of bars.
      auto side = [&](int a, int b) { return std::hypot(corners.X[a] - corners.X[b], corners.Y[a] - corners.Y[b]); };
      geo.Slanted = true;
      geo.Slant = corners;
      geo.Outer = TRect{0, 0, int(std::lround(std::max(side(0, 1), side(3, 2)))),
                        int(std::lround(std::max(side(0, 3), side(1, 2))))};
      page = Unslant(page.P, corners, geo.Outer.w, geo.Outer.h);
    } else {
      page = Clip(page.P, paper);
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
    AOut.Line = !geo.Paper && FindLoneLine(flat.P, line);
    // An area taller than wide holding one line running down it: the line
    // is read along its length, turned a quarter.
    if (!AOut.Line && !geo.Paper && pixGetHeight(flat.P) > pixGetWidth(flat.P)) {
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
      FindTurnAndSkew(api, flat.P, ink.P, AOut.Dpi, geo.Quads, geo.Angle);
    }
  }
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
  AOut.Page = !AOut.Line && EvenlyLit(page.P) ? TPix(pixCopy(nullptr, page.P)) : Flatten(page.P);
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
  // bars), then the left page's columns and the right page's.
  const int fold = AOut.Fold * geo.Scale, ph = pixGetHeight(AOut.Page.P), pw = pixGetWidth(AOut.Page.P);
  const int half = std::max(4, pw / 100);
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
    // A line running down an area reads one way along it or the other: both are read.
    const bool bothWays = APrepared.Sideways && quads == 2;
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

// Reads one picture as APrepared; empty text when nothing was read. False
// when the engine failed. With AWords, the words read too.
bool ReadPage(tesseract::TessBaseAPI& api, Pix* APix, TPreparedPage& APrepared, std::string& AText,
              std::vector<TTextWord>* AWords = nullptr) {
  int conf = 0;
  if (!PreparePageForReading(api, APix, APrepared)) return false;
  if (APrepared.Blank) {
    AText.clear();
    return true;
  }
  if (APrepared.Line) return ReadLoneLine(api, APrepared, AText, AWords);
  return ReadColumns(api, APrepared.Page.P, APrepared.Dpi, APrepared.Columns, AText, conf, AWords);
}

// Every page's text; on failure the exit code, with the page as ASubject.
int RecognisePages(tesseract::TessBaseAPI& api, const std::vector<std::string>& pages, std::vector<std::string>& texts,
                   std::string& ASubject) {
  for (const std::string& page : pages) {
    Pix* pix = pixRead(page.c_str());
    if (!pix) {
      ASubject = page;
      return exPage;
    }
    api.SetInputName(page.c_str());
    std::string text;
    TPreparedPage prepared;
    const bool read = ReadPage(api, pix, prepared, text);
    pixDestroy(&pix);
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
int RenderPdf(tesseract::TessBaseAPI& api, const std::vector<std::string>& pages, TPendingOutput& AOut,
              const std::string& title, std::string& ASubject) {
  std::string font = api.GetDatapath();
  if (!font.empty() && font.back() != '/') font += '/';
  TTextPdf pdf([&AOut](const std::string& ABytes) { return AOut.Write(ABytes); }, font + "pdf.ttf");
  if (!pdf.Begin()) return exWrite;
  for (const std::string& path : pages) {
    TPix pix(pixRead(path.c_str()));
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
    // Both pages of an open book have their paragraphs at the same heights:
    // a viewer would read them across, a paragraph from each in turn. With
    // the text as large as a blank line and a line together, each page's
    // column stays one block, and its lines stay apart.
    if (prepared.Fold >= 0) SizeText(words, 0, 10, 7);
    if (scale != 1) {
      for (TTextWord& w : words) {
        w.Left /= scale, w.Top /= scale, w.Right /= scale, w.Bottom /= scale;
        w.Baseline /= scale, w.Size /= scale;
      }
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

  TPendingOutput pending(output);
  if (pending.Fd() < 0) return Fail(exWrite, "cannot write in the folder of " + output);
  std::string subject;
  if (kind == "1") {
    const int code = RenderPdf(api, pages, pending, TitleOf(source), subject);
    if (code == exPage) return Fail(code, "cannot read the picture " + subject, subject);
    if (code != exOk) return Fail(code, "PDF not made");
  } else {
    std::vector<std::string> texts;
    const int code = RecognisePages(api, pages, texts, subject);
    if (code == exPage) return Fail(code, "cannot read the picture " + subject, subject);
    if (code != exOk) return Fail(code, "a page could not be read: " + subject);
    if (!HoldsText(texts)) return Fail(exNothingRead, "no text found");
    std::string bytes;
    if (kind == "0") {
      bytes = MakeRtf(texts);
    } else {
      for (size_t i = 0; i < texts.size(); ++i) bytes += (i ? "\f" : "") + texts[i];
    }
    if (!pending.Write(bytes)) return Fail(exWrite, "cannot write " + output);
  }
  if (!pending.Commit()) return Fail(exWrite, "cannot write " + output);
  return exOk;
}
