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

#include "platform/codecs/PixelBudget.h"
#include "ReplaceFile.h"

#include "FindPage.h"
#include "Geometry.h"
#include "PageReading.h"
#include "PageRecord.h"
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

// One picture read through the chain of stages, each filling in the page
// record: the paper found, which way up, straightened, its light evened,
// read. Empty text when nothing was read; false when a stage failed. With
// AWords, the words read too.
bool ReadPage(tesseract::TessBaseAPI& api, Pix* APix, TPageRecord& ARecord, std::string& AText,
              std::vector<TTextWord>* AWords = nullptr) {
  const int before = GReadings;
  ARecord.Picture = APix;
  const bool read = FindPage(ARecord) && ReadFoundPage(api, ARecord, AText, AWords);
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
    TPageRecord record;
    const bool read = ReadPage(api, pix.P, record, text);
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
    TPageRecord record;
    std::vector<TTextWord> words;
    std::string text;
    bool read = ReadPage(api, pix.P, record, text, &words);
    TPageGeometry geo = record.Geo;
    const int scale = geo.Scale;
    geo.Scale = 1;
    TPix shown = read && geo.Changed() ? ApplyGeometry(pix.P, geo) : TPix(pixClone(pix.P));
    read = read && shown && pixGetWidth(shown.P) * scale == pixGetWidth(record.Page.P) &&
           pixGetHeight(shown.P) * scale == pixGetHeight(record.Page.P);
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
        !pdf.AddPage(picture, double(record.Dpi) / scale, words))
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
