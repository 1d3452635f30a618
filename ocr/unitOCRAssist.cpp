/*
 * Loads the OCR engine's pre-processing library once at construction and looks up each of its
 * exports by name. Every image operation saves the source bitmap as a temporary 300 dpi JPEG,
 * passes the library that path and a freshly reserved result path, then loads the result back. A
 * missing library or export makes the operations concerned return without calling anything; the
 * angle operations then return NoAngle. Temporary pictures go to a folder chosen once at
 * construction, and are removed when each operation ends, however it ends.
 */
#include "ocr/unitOCRAssist.h"

#include "common/u_common.h"
#include "common/unitTools.h"
#include "platform/codecs/Codecs.h"
#include "platform/folders/Folders.h"
#include "platform/process/TickCount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

// Null until unitOCRAssist_Init succeeds, and reset to null by unitOCRAssist_Fini.
TOCRAssist* OCRAssist = nullptr;

namespace {

const QString kLibraryName = QStringLiteral("ocrassist.dll");
// The engine file whose path the library is told first.
const QString kInstallFile = QStringLiteral("Reader.exe");

// The lookup of WorkTool.GetProgramFiles, held here so the binding needs no utility object.
QString EngineFolder() {
  QString folder = platform::ProgramFilesFolder();
  // Thrown out of the constructor before any library is loaded, so the assignment in
  // unitOCRAssist_Init never happens.
  if (folder.isEmpty()) throw EWorkToolError(QStringLiteral("Could not find Program Files folder location."));
  if (!folder.endsWith(u'/')) folder += u'/';
  // A folder "X" becomes "X/Quorin/OCR", with no trailing slash.
  return folder + QStringLiteral("Quorin/OCR");
}

template <typename T>
T Export(platform::HMODULE AModule, const char* AName) {
  // A missing export is not an error here: each operation tests its pointer for null before
  // calling it.
  return reinterpret_cast<T>(platform::GetProcAddress(AModule, AName));
}

// The pointer lives only as long as AText; the call sites pass QStrings that outlive the library
// call.
const char16_t* Utf16(const QString& AText) { return reinterpret_cast<const char16_t*>(AText.utf16()); }

// A folder where files can really be created (permission bits alone say nothing to root).
bool UsableFolder(const QString& AFolder) {
  if (!QDir().mkpath(AFolder)) return false;
  // QTemporaryFile replaces the X's with a unique name and deletes the probe when it goes out of
  // scope.
  QTemporaryFile probe(AFolder + QStringLiteral("/probe-XXXXXX"));
  return probe.open();
}

// Removes its files on every way out, so no temporary picture outlives an operation.
class TTempFiles {
public:
  ~TTempFiles() {
    for (const QString& f : FFiles)
      if (!f.isEmpty()) QFile::remove(f);
  }
  // Callers copy the returned reference at once, since a later Add may reallocate the list.
  const QString& Add(const QString& AFile) { return FFiles.emplace_back(AFile); }

private:
  QStringList FFiles;
};

}  // namespace

TOCRAssist::TOCRAssist() {
  const QString engine = EngineFolder();
  const QString full = engine + u'/' + kLibraryName;
  // Loaded by full path, the library finds what it needs by its own run
  // path: the process's current folder is never changed (threads run).
  hDll = QFileInfo(full).isFile() ? platform::LoadLibrary(full) : platform::LoadLibrary(kLibraryName);
  // On failure FOCRPath and FTempPath stay empty and every pointer stays null, so each operation
  // returns at its null check.
  if (!hDll) return;
  FOCRPath = engine + u'/';
  Bind();
  FTempPath = MakeTempFolder();
}

TOCRAssist::~TOCRAssist() {
  if (hDll) platform::FreeLibrary(hDll);
}

void TOCRAssist::Bind() {
  FSetInitValue = Export<DllInitValue>(hDll, "SetInitValue");
  FGetSkewAngle = Export<DllGetSkewAngle>(hDll, "GetSkewAngle");
  FDeskewImage = Export<DllReadWriteFunction>(hDll, "DeskewImage");
  FRotateImage = Export<DllRotate>(hDll, "RotateImage");
  FDespeckleDilate = Export<DllDespeckle>(hDll, "DespeckleDilate");
  FGreyScale = Export<DllReadWriteProcedure>(hDll, "GreyScale");
  FRemoveLines = Export<DllReadWriteProcedure>(hDll, "RemoveLines");
  FImageProcess = Export<DllImageProcess>(hDll, "ImageProcess");
  if (FSetInitValue) {
    // UTF-8, whatever the locale: no legacy code page can spell every folder name.
    const QByteArray file = (FOCRPath + kInstallFile).toUtf8();
    // chopped(1) drops the "/" appended to FOCRPath in the constructor.
    const QByteArray folder = FOCRPath.chopped(1).toUtf8();
    FSetInitValue(file.constData(), folder.constData());
  }
}

QString TOCRAssist::MakeTempFolder() const {
  const QString inProgram = AppPath + QStringLiteral("temp");
  // The order is the program folder's "temp", then the per-user cache, then the system temporary
  // folder, which is used without a probe.
  if (ProgramFolderHoldsUserData() && UsableFolder(inProgram)) return inProgram + u'/';
  // An installed program folder holds no user's files.
  QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is ignored, as the XDG rules require.
  if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) cache = QDir::homePath() + QStringLiteral("/.cache");
  const QString perUser = cache + QStringLiteral("/Lumidesk/temp");
  if (UsableFolder(perUser)) return perUser + u'/';
  return QDir::tempPath() + u'/';
}

QString TOCRAssist::ReserveTempName(const QString& ASuffix) const {
  // Tick count and process id keep two running copies apart; creating the
  // file exclusively skips names left over from before a reboot.
  const QString base = FTempPath + QString::number(platform::GetTickCount64()) + u'-' + QString::number(::getpid());
  for (int n = 0; n < 1000; ++n) {
    // With base "T/5000-42" and suffix "_s", attempt 0 gives "T/5000-42_s.jpg" and attempt 2 gives
    // "T/5000-42-2_s.jpg".
    const QString name = base + (n ? u'-' + QString::number(n) : QString()) + ASuffix + QStringLiteral(".jpg");
    // O_EXCL makes the open fail with EEXIST when the name is taken, so the loop moves on to the
    // next number.
    const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    // Any other error, such as a missing folder or no permission, stops the search at once; 1000
    // collisions also end at the throw.
    if (errno != EEXIST) break;
  }
  // The exception leaves the operation, and TTempFiles removes any names already reserved.
  throw std::runtime_error("Cannot create a temporary picture in " + FTempPath.toStdString());
}

template <typename Call>
void TOCRAssist::RunFileToFile(const TvxBitmap& ASrc, TvxBitmap* ADest, Call ACall) {
  TTempFiles temps;
  const QString source = temps.Add(ReserveTempName(QStringLiteral("_s")));
  platform::TPictureWriteOptions options;
  options.JpegDensityDpi = 300;  // the bytes SetJpegDensity(source, 300, 300) would write
  // The source is written before ADest is touched, which is what lets source and destination be
  // the same bitmap.
  platform::SavePicture(ASrc, source, options);
  QString result;
  if (ADest) {
    result = temps.Add(ReserveTempName(QStringLiteral("_l")));
    // The name was only reserved: a file there now could pass for the library's result.
    QFile::remove(result);
  }
  ACall(source, result);
  // When the library wrote no result, ADest keeps its old picture.
  if (ADest && QFileInfo(result).isFile()) platform::LoadPicture(result, *ADest);
}

int32_t TOCRAssist::ClampMinPixel(int32_t AValue) { return std::clamp(AValue, 0, 100); }
int32_t TOCRAssist::ClampDilate(int32_t AValue) { return std::clamp(AValue, 1, 10); }
// 200 becomes 180 (200/90 = 2), -30 becomes 0 and 400 becomes 270.
int32_t TOCRAssist::ClampRotation(int32_t ADegrees) { return std::clamp(ADegrees, 0, 270) / 90 * 90; }
// A value of 5 is clamped to 3, giving 270.
int32_t TOCRAssist::RotationDegrees(int32_t ATurns) { return std::clamp(ATurns, 0, 3) * 90; }

double TOCRAssist::GetSkewAngle(const TvxBitmap& AImage) {
  double angle = NoAngle;
  if (!FGetSkewAngle || AImage.Empty()) return angle;
  // With no destination, no result name is reserved and the lambda gets an empty second name.
  RunFileToFile(AImage, nullptr, [&](const QString& s, const QString&) { angle = FGetSkewAngle(Utf16(s)); });
  return angle;
}

double TOCRAssist::DeskewImage(const TvxBitmap& ASrcImg, TvxBitmap& ADestImg) {
  double angle = NoAngle;
  if (!FDeskewImage || ASrcImg.Empty()) return angle;
  RunFileToFile(ASrcImg, &ADestImg,
                [&](const QString& s, const QString& d) { angle = FDeskewImage(Utf16(s), Utf16(d)); });
  return angle;
}

void TOCRAssist::RotateImage(const TvxBitmap& ASrcImg, TvxBitmap& ADestImg, int32_t AAngle) {
  if (!FRotateImage || ASrcImg.Empty()) return;
  // The clamped value is captured by reference; it stays valid until RunFileToFile returns.
  const int32_t angle = ClampRotation(AAngle);
  RunFileToFile(ASrcImg, &ADestImg, [&](const QString& s, const QString& d) { FRotateImage(Utf16(s), Utf16(d), angle); });
}

void TOCRAssist::DespeckleDilate(const TvxBitmap& ASrcImg, TvxBitmap& ADestImg, int32_t AMinPixel,
                                 int32_t ADilate) {
  if (!FDespeckleDilate || ASrcImg.Empty()) return;
  const int32_t minPixel = ClampMinPixel(AMinPixel), dilate = ClampDilate(ADilate);
  RunFileToFile(ASrcImg, &ADestImg,
                [&](const QString& s, const QString& d) { FDespeckleDilate(Utf16(s), Utf16(d), minPixel, dilate); });
}

void TOCRAssist::GreyScale(const TvxBitmap& ASrcImg, TvxBitmap& ADestImg) {
  if (!FGreyScale || ASrcImg.Empty()) return;
  RunFileToFile(ASrcImg, &ADestImg, [&](const QString& s, const QString& d) { FGreyScale(Utf16(s), Utf16(d)); });
}

void TOCRAssist::RemoveLines(const TvxBitmap& ASrcImg, TvxBitmap& ADestImg) {
  if (!FRemoveLines || ASrcImg.Empty()) return;
  RunFileToFile(ASrcImg, &ADestImg, [&](const QString& s, const QString& d) { FRemoveLines(Utf16(s), Utf16(d)); });
}

void TOCRAssist::ImageProcess(const TvxBitmap& ASrcImg, TvxBitmap& ADestImg, bool ADeskew, bool AGreyscale,
                              bool ARemoveLine, int32_t AMinPixel, int32_t ADilate, int32_t ARotation) {
  if (!FImageProcess || ASrcImg.Empty()) return;
  const int32_t minPixel = ClampMinPixel(AMinPixel), dilate = ClampDilate(ADilate),
                rotation = ClampRotation(ARotation);
  RunFileToFile(ASrcImg, &ADestImg, [&](const QString& s, const QString& d) {
    // The flags are passed as 0/1 integers to match the library's C signature.
    FImageProcess(Utf16(s), Utf16(d), ADeskew ? 1 : 0, AGreyscale ? 1 : 0, ARemoveLine ? 1 : 0, minPixel, dilate,
                  rotation);
  });
}

// If the constructor throws, OCRAssist keeps its previous value.
void unitOCRAssist_Init() { OCRAssist = new TOCRAssist(); }

void unitOCRAssist_Fini() {
  // The destructor releases the library handle, if one was loaded.
  delete OCRAssist;
  OCRAssist = nullptr;
}
