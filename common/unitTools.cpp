/*
 * Implements the process-wide TWorkTool object and the free resource-picture loaders.
 * unitTools_Init replaces the global WorkTool and fills in its executable-folder and shutter-sound
 * paths, so it must run before anything reads WorkTool. unitTools_Fini frees the object and leaves
 * the pointer null. The folder listings share one unsorted directory read without "." and "..".
 * The folder operations share trailing-slash trimming, the choice of destination and a containment
 * test, all through std::filesystem error codes, so they report failure as false instead of
 * throwing. The hex helpers serve both the "#AARRGGBB" colour text and the keyed scrambling.
 */
#include "unitTools.h"

#include "common/u_common.h"
#include "platform/folders/Folders.h"
#include "platform/fpu/Fpu.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/scene/vxControls.h"
#include "platform/scene/vxObject.h"
#include "resources/LumiResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QObject>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSvgRenderer>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Null until unitTools_Init and again after unitTools_Fini.
TWorkTool* WorkTool = nullptr;

// The message reads "Resource <name> not found", and Name keeps the requested name so a handler
// can report it.
EResNotFound::EResNotFound(const QString& name)
    : std::runtime_error(QStringLiteral("Resource %1 not found").arg(name).toStdString()), Name(name) {}

TWorkTool::TWorkTool() = default;

TWorkTool::~TWorkTool() = default;

// Duplicates are removed and the names sorted only among the families appended here. Entries
// already in AItems stay in front, and no check is made against them.
void TWorkTool::vgMakeFontList(QStringList& AItems) {
  QStringList families = QFontDatabase::families();
  families.removeDuplicates();
  families.sort();
  AItems += families;
}

int TWorkTool::GetOSVer() { return -1; }

// Fails without writing anything when the key cannot be opened. Otherwise the application's own
// path is written under the fixed value name.
bool TWorkTool::RegisterToStartProgram() {
  platform::Registry reg(platform::RootKey::LocalMachine);
  if (!reg.OpenKey(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run"), false)) return false;
  return reg.WriteString(QStringLiteral("My App"), QCoreApplication::applicationFilePath());
}

// Width and height maxima are taken independently: a 1920x1080 screen beside a 1080x1920 one gives
// 1920x1920. Sizes are in device pixels, so a 1280x720 geometry at ratio 1.5 counts as 1920x1080.
QSize TWorkTool::GetMaxMonitorSize() {
  int w = 0, h = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QSize px = screen->geometry().size() * screen->devicePixelRatio();
    w = std::max(w, px.width());
    h = std::max(h, px.height());
  }
  return QSize(w, h);
}

namespace {
// Adds "/" only when it is missing; an empty folder becomes "/". GetWindowsDir passes that on,
// while the other two lookups throw before they get here.
QString WithSlash(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }
}  // namespace

QString TWorkTool::GetMyDocuments() {
  const QString folder = platform::DocumentsFolder();
  if (folder.isEmpty()) throw EWorkToolError(QStringLiteral("Could not find MyDocuments folder location."));
  return WithSlash(folder);
}

QString TWorkTool::GetWindowsDir() { return WithSlash(platform::WindowsFolder()); }

QString TWorkTool::GetProgramFiles() {
  const QString folder = platform::ProgramFilesFolder();
  if (folder.isEmpty()) throw EWorkToolError(QStringLiteral("Could not find Program Files folder location."));
  return WithSlash(folder);
}

namespace {

// Entries of a folder in the order the file system reports them, without "." and "..".
QFileInfoList FolderEntries(const QString& folder) {
  // An empty name returns nothing instead of letting QDir("") list the current directory.
  if (folder.isEmpty()) return {};
  QDir dir(folder);
  // Hidden and system entries are fetched too; each caller decides what to drop.
  return dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

// The extension with its dot, in lower case; empty when the name has none.
QString LowerExtension(const QString& name) {
  // "archive.tar.gz" gives ".gz", ".hidden" gives ".hidden" (a dot at index 0 counts), and "name."
  // or "name" give empty.
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0 || dot == name.size() - 1) return QString();
  return name.mid(dot).toLower();
}

}  // namespace

// Keeps only real folders: symbolic links and hidden folders are left out, although FolderEntries
// returned them.
void TWorkTool::GetFolderList(QStringList& AList, const QString& AFolder) {
  AList.clear();
  for (const QFileInfo& fi : FolderEntries(AFolder))
    if (fi.isDir() && !fi.isSymLink() && !fi.isHidden()) AList << fi.fileName();
}

// Matching is a substring test. Each entry's lower-case extension must occur somewhere in the
// lower-cased AExts, so with "*.JPG;*.png" the name "a.Jpg" passes and "b.gif" does not. Names
// without an extension never pass. Folders with a dotted name are not excluded.
void TWorkTool::GetFileList(QStringList& AList, const QString& AFolder, const QString& AExts) {
  AList.clear();
  const QString exts = AExts.toLower();
  for (const QFileInfo& fi : FolderEntries(AFolder)) {
    const QString ext = LowerExtension(fi.fileName());
    if (!ext.isEmpty() && exts.contains(ext)) AList << fi.fileName();
  }
}

// Same extension filter as GetFileList, plus ALike as a case-sensitive substring of the whole
// name; an empty ALike lets every name through.
void TWorkTool::GetFileListLike(QStringList& AList, const QString& AFolder, const QString& ALike,
                                const QString& AExts) {
  AList.clear();
  const QString exts = AExts.toLower();
  for (const QFileInfo& fi : FolderEntries(AFolder)) {
    const QString name = fi.fileName();
    const QString ext = LowerExtension(name);
    if (!ext.isEmpty() && exts.contains(ext) && name.contains(ALike, Qt::CaseSensitive)) AList << name;
  }
}

namespace {

// A path without its trailing slashes; the root alone becomes empty, so no
// folder operation can ever be aimed at it.
fs::path OperandPath(const QString& path) {
  // "/a/b//" becomes "/a/b" and "/" becomes empty, which every caller rejects. Backslashes are not
  // trimmed.
  QString p = path;
  while (p.endsWith(u'/')) p.chop(1);
  return fs::path(p.toStdString());
}

// Where a copy or move of from lands: inside to when that folder exists, else at to.
fs::path Destination(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // With from "/x/photos", an existing "/y" gives "/y/photos", and a missing "/y/new" gives
  // "/y/new" itself. A failed check counts as not a folder.
  if (fs::is_directory(to, ec)) return to / from.filename();
  return to;
}

// True when target lies inside (or is) source; copying there would never end.
bool Inside(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  // weakly_canonical resolves links and ".." for the part that exists. Any error counts as inside,
  // so the caller refuses.
  const fs::path s = fs::weakly_canonical(source, ec);
  if (ec) return true;
  const fs::path t = fs::weakly_canonical(target, ec);
  if (ec) return true;
  // Compares component by component, so "/a/b" is not inside "/a/bc", although "/a/bc" begins with
  // the text "/a/b".
  auto si = s.begin();
  auto ti = t.begin();
  for (; si != s.end(); ++si, ++ti)
    if (ti == t.end() || *si != *ti) return false;
  return true;
}

bool CopyTree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // Errors while creating parents are ignored; fs::copy reports the real failure.
  if (to.has_parent_path()) fs::create_directories(to.parent_path(), ec);
  ec.clear();
  // Copies recursively, replaces existing files and copies links as links, not their targets.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks,
           ec);
  return !ec;
}

}  // namespace

bool TWorkTool::DirDelete(const QString& APath) {
  const fs::path p = OperandPath(APath);
  if (p.empty()) return false;
  std::error_code ec;
  // symlink_status makes a dangling link count as present. remove_all then removes the link
  // itself, not what it points to.
  if (!fs::exists(fs::symlink_status(p, ec))) return false;
  fs::remove_all(p, ec);
  return !ec;
}

bool TWorkTool::DirCopy(const QString& APathFrom, const QString& APathTo) {
  const fs::path from = OperandPath(APathFrom), to = OperandPath(APathTo);
  std::error_code ec;
  if (from.empty() || to.empty() || !fs::exists(from, ec)) return false;
  const fs::path target = Destination(from, to);
  // Copying "/a" into "/a/sub" would land at "/a/sub/a", inside the source, so it is refused.
  if (Inside(from, target)) return false;
  return CopyTree(from, target);
}

bool TWorkTool::DirMove(const QString& APathFrom, const QString& APathTo) {
  const fs::path from = OperandPath(APathFrom), to = OperandPath(APathTo);
  std::error_code ec;
  if (from.empty() || to.empty() || !fs::exists(from, ec)) return false;
  const fs::path target = Destination(from, to);
  if (Inside(from, target)) return false;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  ec.clear();
  fs::rename(from, target, ec);
  if (!ec) return true;
  // Any error other than a cross-device rename returns false with the source untouched.
  if (ec != std::errc::cross_device_link) return false;
  // Another file system: copy, and remove the source only when the copy is whole.
  if (!CopyTree(from, target)) return false;
  // Reached only after CopyTree succeeded, so the source is never removed while its copy is
  // partial.
  fs::remove_all(from, ec);
  return !ec;
}

bool TWorkTool::DirRename(const QString& APathFrom, const QString& APathTo) {
  const fs::path from = OperandPath(APathFrom), to = OperandPath(APathTo);
  std::error_code ec;
  // Refuses when to exists in any form, including a dangling link, so a rename never replaces
  // anything. Unlike DirCopy and DirMove, to is the exact new path, never a folder to move into.
  if (from.empty() || to.empty() || !fs::exists(from, ec) || fs::exists(fs::symlink_status(to, ec))) return false;
  fs::rename(from, to, ec);
  return !ec;
}

QString TWorkTool::ByteToHex(uint8_t AValue) {
  // Always two upper-case digits: 0xA7 gives "A7", 5 gives "05".
  static const char digits[] = "0123456789ABCDEF";
  return QString(QChar(digits[AValue >> 4])) + QChar(digits[AValue & 0x0F]);
}

namespace {
int HexDigit(QChar c) {
  // Upper-casing makes lower-case digits valid; anything outside 0-9 and A-F gives -1.
  const char16_t u = c.toUpper().unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}
}  // namespace

uint8_t TWorkTool::HexToByte(const QString& AValue) {
  // Text that does not begin with two hex digits gives 0.
  if (AValue.size() < 2) return 0;
  const int hi = HexDigit(AValue[0]), lo = HexDigit(AValue[1]);
  if (hi < 0 || lo < 0) return 0;
  // Only the first two characters count: "7fzz" gives 0x7F, "G1" gives 0.
  return static_cast<uint8_t>(hi * 16 + lo);
}

// Expects a leading "#": characters 1 and 2 are the alpha, so "#80FF0000" gives 0x80.
uint8_t TWorkTool::AlphaOf(const QString& AColor) { return HexToByte(AColor.mid(1, 2)); }

QString TWorkTool::ColorWithAlpha(const QString& AColor, uint8_t AAlpha) {
  // mid(3, 6) keeps the RRGGBB of "#AARRGGBB": "#80FF0000" with 0x40 gives "#40FF0000". Shorter
  // input yields fewer colour digits.
  return QStringLiteral("#") + ByteToHex(AAlpha) + AColor.mid(3, 6);
}

bool LoadResPicture(const QString& AName, QImage& ABitmap) {
  const QString path = resources::FindResource(AName);
  // An empty path means no resource of that name.
  if (path.isEmpty()) return false;
  QImage image;
  if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
    QSvgRenderer svg(path);
    // An SVG is drawn at its default size on a transparent canvas. An invalid or sizeless SVG
    // leaves the image null, so the call returns false.
    if (svg.isValid() && !svg.defaultSize().isEmpty()) {
      image = QImage(svg.defaultSize(), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      // The painter lives only in this block, so drawing has ended before the image is read below.
      QPainter painter(&image);
      svg.render(&painter);
    }
  } else {
    QImageReader reader(path);
    image = reader.read();
  }
  if (image.isNull()) return false;
  // ABitmap is assigned only here, so on any failure it keeps its old content. The result is
  // straight ARGB32, not premultiplied.
  ABitmap = image.convertToFormat(QImage::Format_ARGB32);
  return true;
}

bool LoadResPicture(const QString& AName, platform::Bitmap32& ABitmap) {
  QImage image;
  if (!LoadResPicture(AName, image)) return false;
  ABitmap.FromImage(image);
  return true;
}

void TWorkTool::LoadRes(const QString& AName, QImage& ABitmap) {
  // Also raised when the file exists but cannot be decoded.
  if (!LoadResPicture(AName, ABitmap)) throw EResNotFound(AName);
}

void TWorkTool::LoadRes(const QString& AName, platform::Bitmap32& ABitmap) {
  QImage image;
  // If LoadRes throws, ABitmap is never touched.
  LoadRes(AName, image);
  ABitmap.FromImage(image);
}

void TWorkTool::StringObjectListClear(TStringObjectList& AList, bool AFree) {
  // Each owned object is deleted and its slot nulled, last to first. With AFree false, only the
  // list is emptied and the objects stay alive.
  if (AFree)
    for (qsizetype i = AList.size() - 1; i >= 0; --i) {
      delete AList[i].second;
      AList[i].second = nullptr;
    }
  AList.clear();
}

void TWorkTool::ObjectListClear(QList<QObject*>& AList, bool Afree) {
  // With Afree false, the list is returned unchanged, not even emptied.
  if (!Afree) return;
  for (qsizetype i = AList.size() - 1; i >= 0; --i) delete AList[i];
  // Freed entries are not left behind as dangling pointers.
  AList.clear();
}

void TWorkTool::vgRemoveChildren(TvxObject* AObject) {
  if (!AObject) return;
  // Removes child 0 each time. The loop stops as soon as a removal fails to lower the count.
  while (AObject->ChildrenCount() > 0) {
    const int before = AObject->ChildrenCount();
    AObject->RemoveObject(AObject->Children(0));
    if (AObject->ChildrenCount() >= before) break;  // never spin on a child that will not go
  }
}

namespace {
constexpr uint16_t ScrambleMul = 40503;
constexpr uint16_t ScrambleAdd = 31321;

// The next key depends on the cipher byte, which both directions know, so EncodeStr and DecodeStr
// step through the same key sequence. The result is truncated to 16 bits.
uint16_t NextKey(uint8_t cipher, uint16_t key) {
  return static_cast<uint16_t>((cipher + key) * ScrambleMul + ScrambleAdd);
}
}  // namespace

QByteArray TWorkTool::EncodeStr(const QByteArray& S, uint16_t Key) {
  QByteArray out;
  out.reserve(S.size() * 2);
  for (char ch : S) {
    // Each plain byte is XORed with the high byte of the current key.
    const auto c = static_cast<uint8_t>(static_cast<uint8_t>(ch) ^ (Key >> 8));
    // Two hex characters per byte, so the output is twice as long; empty input gives empty output.
    out += ByteToHex(c).toLatin1();
    Key = NextKey(c, Key);
  }
  return out;
}

QByteArray TWorkTool::DecodeStr(const QByteArray& S, uint16_t Key) {
  // Anything that is not whole pairs of hex digits decodes to nothing.
  if (S.size() % 2 != 0) return QByteArray();
  QByteArray out;
  out.reserve(S.size() / 2);
  for (qsizetype i = 0; i < S.size(); i += 2) {
    // Lower-case hex is accepted as well.
    const int hi = HexDigit(QChar::fromLatin1(S[i])), lo = HexDigit(QChar::fromLatin1(S[i + 1]));
    if (hi < 0 || lo < 0) return QByteArray();
    const auto c = static_cast<uint8_t>(hi * 16 + lo);
    // The key is updated from the cipher byte c, mirroring EncodeStr step for step.
    out += static_cast<char>(c ^ (Key >> 8));
    Key = NextKey(c, Key);
  }
  return out;
}

bool TWorkTool::ShutdownComputer(uint32_t ATimeOut, bool AForceClose, bool AReboot) {
  // The system's shutdown command closes programs itself; there is no gentler mode.
  Q_UNUSED(AForceClose);
  // Seconds are rounded up to whole minutes: 90 gives "+2", 60 gives "+1" and 0 gives "now".
  const uint32_t minutes = ATimeOut / 60 + (ATimeOut % 60 ? 1 : 0);
  const QString when = minutes == 0 ? QStringLiteral("now") : QStringLiteral("+%1").arg(minutes);
  // Starts at -1, so an exit code that is never filled in counts as failure.
  int exitCode = -1;
  const bool started = platform::LaunchArgv(
      {QStringLiteral("shutdown"), AReboot ? QStringLiteral("-r") : QStringLiteral("-h"), when}, true, &exitCode);
  return started && exitCode == 0;
}

void TWorkTool::ConvertDownBmp(const platform::Bitmap32& AHover, platform::Bitmap32& ADown) {
  // ADown is resized and cleared first, so a picture narrower or shorter than 2 pixels comes out
  // all zero.
  const int w = AHover.Width(), h = AHover.Height();
  ADown.SetSize(w, h);
  ADown.Clear(0);
  if (w < 2 || h < 2) return;
  // Pixel (x, y) of the hover picture lands at (x+1, y+1). The last column and row drop off; the
  // top row and left column stay 0. In a 3x3 picture, (0,0) goes to (1,1) and (2,2) is lost.
  for (int y = 1; y < h; ++y) {
    const uint32_t* src = AHover.ScanLine(y - 1);
    uint32_t* dst = ADown.ScanLine(y);
    std::copy(src, src + (w - 1), dst + 1);
  }
}

void TWorkTool::ConvertDownBmp(TvxBitmapStateButton* AButton) {
  if (!AButton) return;
  // The hot picture is copied by value, so source and destination are separate bitmaps while the
  // down picture is resized and cleared.
  const platform::Bitmap32 hover = AButton->BitmapHot();
  ConvertDownBmp(hover, AButton->BitmapDown());
}

void TWorkTool::Disable8087() {
  platform::SaveFpuAndMaskAll();
  FSaved8087CW = true;
}

void TWorkTool::Enable8087() {
  // Restores only after Disable8087 has run, and only once, since the flag is cleared afterwards.
  if (!FSaved8087CW) return;
  platform::RestoreFpu();
  FSaved8087CW = false;
}

const platform::Bitmap32& TWorkTool::GetDesktopScreenShot() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    // Without a primary screen, the result is a 0 by 0 bitmap.
    FScreenShot.SetSize(0, 0);
    return FScreenShot;
  }
  const QSize px = screen->geometry().size() * screen->devicePixelRatio();
  const QImage shot = screen->grabWindow(0).toImage();
  // The grab is used directly only when its size matches exactly. Otherwise a black canvas of the
  // screen's size gets whatever was grabbed drawn at its top-left corner.
  if (shot.size() == px) {
    FScreenShot.FromImage(shot.convertToFormat(QImage::Format_ARGB32));
  } else {
    // Platforms that cannot read the screen give black, at the screen's size.
    FScreenShot.SetSize(px.width(), px.height());
    FScreenShot.Clear(0xFF000000u);
    if (!shot.isNull()) {
      QImage view = FScreenShot.MutableView();
      QPainter painter(&view);
      painter.drawImage(0, 0, shot);
    }
  }
  // The returned reference is overwritten by the next call.
  return FScreenShot;
}

void unitTools_Init() {
  // A second Init deletes the earlier object, so any pointer kept to it dangles, and ModalDialog
  // and the FPU flag start afresh.
  delete WorkTool;
  WorkTool = new TWorkTool();
  WorkTool->BinaryFolder = ExecutableFolder();
  WorkTool->ShutterSound = WorkTool->BinaryFolder + QStringLiteral("Shutter.wav");
}

void unitTools_Fini() {
  delete WorkTool;
  WorkTool = nullptr;
}
