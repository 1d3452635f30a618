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
#include <tesseract/renderer.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// Decodes one UTF-8 sequence at s[i]; advances i. Broken bytes give U+FFFD.
char32_t NextCodePoint(const std::string& s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t cp = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

void AppendUnicodeEscape(std::string& out, uint16_t unit) {
  // RTF's \u takes a signed 16-bit number; "?" is the fallback for readers without Unicode.
  out += "\\u" + std::to_string(static_cast<int16_t>(unit)) + "?";
}

// Plain text pages as an RTF document: control characters escaped, every
// character outside ASCII as a Unicode escape, one paragraph per line.
std::string MakeRtf(const std::vector<std::string>& pages) {
  std::string out =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 NanumGothic;}}\n\\f0\\fs22 ";
  for (size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) out += "\\page\n";
    const std::string& text = pages[p];
    for (size_t i = 0; i < text.size();) {
      const char32_t c = NextCodePoint(text, i);
      if (c == '\\' || c == '{' || c == '}') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c == '\n') {
        out += "\\par\n";
      } else if (c == '\t') {
        out += "\\tab ";
      } else if (c < 0x20 || c == 0x7F) {
        // other control characters carry nothing readable
      } else if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x10000) {
        AppendUnicodeEscape(out, static_cast<uint16_t>(c));
      } else {
        const char32_t v = c - 0x10000;
        AppendUnicodeEscape(out, static_cast<uint16_t>(0xD800 + (v >> 10)));
        AppendUnicodeEscape(out, static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
      }
    }
  }
  out += "}\n";
  return out;
}

// Columns of a page, as x ranges, split at white gutters that run down the
// whole page. The engine's own page layout breaks Korean lines into pieces
// and drops most of them, so each column is read as one block of lines.
struct TColumn {
  int X, W;
};

std::vector<TColumn> FindColumns(Pix* APix) {
  const int width = pixGetWidth(APix);
  std::vector<TColumn> columns{{0, width}};
  constexpr int kReduce = 4;
  Pix* grey = pixConvertTo8(APix, 0);
  Pix* small = grey ? pixScaleGrayMinMax(grey, kReduce, kReduce, L_CHOOSE_MIN) : nullptr;
  Pix* ink = small ? pixThresholdToBinary(small, 128) : nullptr;
  Numa* counts = ink ? pixCountPixelsByColumn(ink) : nullptr;
  if (counts) {
    const int n = numaGetCount(counts);
    // Word gaps never line up down a page; a gutter is wider than any of them.
    const int gutter = std::max(8, n / 40), narrowest = n / 8;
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
  pixDestroy(&ink);
  pixDestroy(&small);
  pixDestroy(&grey);
  return columns;
}

// Reads the page set with SetImage, column by column; empty text with AConf 0
// when nothing was read. False when the engine failed.
bool ReadColumns(tesseract::TessBaseAPI& api, Pix* APix, std::string& AText, int& AConf) {
  AText.clear();
  AConf = 0;
  const std::vector<TColumn> columns = FindColumns(APix);
  long long weighted = 0, letters = 0;
  for (const TColumn& c : columns) {
    api.SetRectangle(c.X, 0, c.W, pixGetHeight(APix));
    if (api.Recognize(nullptr) != 0) return false;
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    if (!text) return false;
    long long n = 0;
    for (const char* t = text.get(); *t; ++t) n += !std::isspace(static_cast<unsigned char>(*t));
    weighted += n * api.MeanTextConf();
    letters += n;
    AText += text.get();
  }
  AConf = letters > 0 ? static_cast<int>(weighted / letters) : 0;
  return true;
}

// Below this mean word confidence a reading is taken for noise.
constexpr int kSure = 60;

// A page that reads as little or as noise may lie on its side: the quarter
// turns are read too and the surest reading kept.
bool ReadPage(tesseract::TessBaseAPI& api, Pix* APix, std::string& AText) {
  int conf = 0;
  api.SetImage(APix);
  if (!ReadColumns(api, APix, AText, conf)) return false;
  if (conf >= kSure) return true;
  for (const int quads : {1, 3}) {
    Pix* turned = pixRotateOrth(APix, quads);
    if (!turned) continue;
    std::string text;
    int turnedConf = 0;
    api.SetImage(turned);
    const bool read = ReadColumns(api, turned, text, turnedConf);
    pixDestroy(&turned);
    if (read && turnedConf > conf + 10) {
      AText = text;
      conf = turnedConf;
    }
  }
  return true;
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
    const bool read = ReadPage(api, pix, text);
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

// The text layer needs one reading of the whole page in the picture's own
// place. One column of lines reads Korean whole, where the engine's own
// layout drops most of it; a page that reads as noise gets the engine's own
// layout, which finds lines running down a page turned on its side.
bool ReadPdfPage(tesseract::TessBaseAPI& api) {
  api.SetPageSegMode(tesseract::PSM_SINGLE_COLUMN);
  if (api.Recognize(nullptr) != 0) return false;
  const int column = api.MeanTextConf();
  if (column >= kSure) return true;
  api.SetPageSegMode(tesseract::PSM_AUTO);
  const bool layout = api.Recognize(nullptr) == 0 && api.MeanTextConf() > column;
  api.SetPageSegMode(tesseract::PSM_SINGLE_COLUMN);
  return layout || api.Recognize(nullptr) == 0;
}

// The PDF renderer writes to standard output when its base name is "-";
// standard output is pointed at the pending file meanwhile.
int RenderPdf(tesseract::TessBaseAPI& api, const std::vector<std::string>& pages, int fd, const std::string& title,
              std::string& ASubject) {
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  if (saved < 0 || ::dup2(fd, STDOUT_FILENO) < 0) {
    if (saved >= 0) ::close(saved);
    return exWrite;
  }
  int code = exOk;
  {
    tesseract::TessPDFRenderer renderer("-", api.GetDatapath(), false);
    if (!renderer.BeginDocument(title.c_str())) code = exWrite;
    for (size_t i = 0; code == exOk && i < pages.size(); ++i) {
      Pix* pix = pixRead(pages[i].c_str());
      if (!pix) {
        ASubject = pages[i];
        code = exPage;
        break;
      }
      // With the file name the renderer embeds a JPEG page as it is, without encoding it again.
      api.SetInputName(pages[i].c_str());
      api.SetImage(pix);
      if (!ReadPdfPage(api) || !renderer.AddImage(&api)) {
        ASubject = pages[i];
        code = exRecognise;
      }
      pixDestroy(&pix);
    }
    if (!renderer.EndDocument() || !renderer.happy()) code = code == exOk ? exWrite : code;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) code = code == exOk ? exWrite : code;
  std::clearerr(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  return code;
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
    const int code = RenderPdf(api, pages, pending.Fd(), TitleOf(source), subject);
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
