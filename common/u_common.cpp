/*
 * Keeps the program folder and decides from it where settings and captures live. It also gathers
 * settings files that could not be written and reports each one once, records the install folder
 * in the registry, writes a JPEG's density in place and passes shell and process calls to the
 * platform layer. u_common_Init must run before anything that reads AppPath, since SettingsPath,
 * DefaultSavePath and RecordInstallPath all start from it. Failed writes wait in a pending list
 * until TellSettingsNotSaved logs them, moves their names to a told list and empties the pending
 * one.
 */
#include "u_common.h"

#include "common/unitDefine.h"
#include "platform/folders/Folders.h"
#include "platform/ini/FileReplace.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/vcl/Application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

QString AppPath;
std::array<QString, 3> TtsVoiceNames;

QString ExecutableFolder() {
  const QString exe = platform::ProcessExePath(::getpid());
  QString dir = QFileInfo(exe).absolutePath();
  // The slash lets callers append a name directly, as in AppPath + "save".
  if (!dir.endsWith(u'/')) dir += u'/';
  return dir;
}

namespace {
// The install layout. Who can write it (an install into ~/.local, root's
// own install) does not matter: an installed copy is shared by its users.
bool InstalledCopy() {
  return AppPath.endsWith(QStringLiteral("/lib/lumidesk/")) && QFileInfo(AppPath + QStringLiteral("programfiles")).isDir();
}
}  // namespace

bool ProgramFolderHoldsUserData() {
  // Before u_common_Init has set AppPath this is false, so settings go to the user's config
  // folder; access tests write permission on the folder itself.
  return !AppPath.isEmpty() && !InstalledCopy() && ::access(QFile::encodeName(AppPath).constData(), W_OK) == 0;
}

namespace {
struct NotSaved {
  QString file;
  int error;
};
// Files reported but not yet told, in the order of their first report.
QList<NotSaved> gNotSaved;
// Files already told during this run; later reports of them are ignored, so one file is never
// listed twice.
QStringList gToldNotSaved;
const QString kMsgSettingsNotSaved = QStringLiteral("설정을 저장하지 못했습니다.\n%1");

// Why, as the user reads it in the box.
QString UserReason(int error) {
  // 0 gives an empty reason, so the message line holds only the file name.
  switch (error) {
    case 0: return QString();
    case ENOSPC:
    case EDQUOT: return QStringLiteral("디스크 공간이 부족합니다");
    case EACCES:
    case EPERM: return QStringLiteral("권한이 없습니다");
    case EROFS: return QStringLiteral("읽기 전용 디스크입니다");
    case platform::kReadOnlyFile: return QStringLiteral("읽기 전용 파일입니다");
    case platform::kNotRegularFile: return QStringLiteral("파일이 아닙니다");
    case platform::kOtherOwner: return QStringLiteral("다른 사용자의 파일입니다");
    default: return QStringLiteral("쓰기 오류: %1").arg(QString::fromStdString(platform::FileErrorText(error)));
  }
}
}  // namespace

QString SettingsPath() {
  if (ProgramFolderHoldsUserData()) return AppPath;
  const QString folder = platform::ConfigFolder() + QStringLiteral("/Lumidesk/");
  // A link to a folder not made yet: the folder it names is made.
  QDir().mkpath(platform::FollowLinks(folder.chopped(1)));
  return folder;
}

QString DefaultSavePath() {
  return ProgramFolderHoldsUserData() ? AppPath + QStringLiteral("save")
                                 : platform::PicturesFolder() + QStringLiteral("/Lumidesk");
}

void SettingsNotSaved(const QString& AFileName, int AError) {
  if (gToldNotSaved.contains(AFileName)) return;
  for (NotSaved& n : gNotSaved)
    if (n.file == AFileName) {
      // A repeated report only fills in a reason that is still unknown; the first known error is
      // kept.
      if (n.error == 0) n.error = AError;
      return;
    }
  gNotSaved.append({AFileName, AError});
}

bool TellSettingsNotSaved(bool ABox) {
  if (gNotSaved.isEmpty()) return false;
  QStringList lines;
  for (const NotSaved& n : gNotSaved) {
    std::fprintf(stderr, "Lumidesk: settings NOT written: %s: %s\n", qPrintable(n.file),
                 n.error ? platform::FileErrorText(n.error).c_str() : "unknown reason");
    const QString why = UserReason(n.error);
    lines << (why.isEmpty() ? n.file : n.file + QStringLiteral(" (") + why + u')');
    // Marked as told even when no box follows, so a later call does not repeat it.
    gToldNotSaved << n.file;
  }
  std::fflush(stderr);
  gNotSaved.clear();
  if (ABox)
    platform::MessageBox(nullptr, kMsgSettingsNotSaved.arg(lines.join(u'\n')), ApplicationTitle(),
                         platform::mbOK | platform::mbIconError);
  // True only when something was pending and ABox asked for the box.
  return ABox;
}

QStringList UnwritableFiles(const QStringList& AFileNames) {
  QStringList out;
  for (const QString& f : AFileNames)
    if (!platform::CanReplaceFile(f)) out << f;
  return out;
}

bool RecordInstallPath() {
  QString folder = AppPath;
  while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
  platform::Registry reg;
  if (!reg.OpenKey(QStringLiteral("\\software\\Quorin\\Lumidesk"), true)) return false;
  const QString recorded = reg.ReadString(QStringLiteral("PATH"));
  const QString program = QFileInfo(platform::ProcessExePath(::getpid())).fileName();
  // A recorded folder that still holds a file with this executable's name is left alone, even when
  // it is another folder.
  if (recorded == folder || (!recorded.isEmpty() && QFileInfo(recorded + u'/' + program).isFile())) return true;
  return reg.WriteString(QStringLiteral("PATH"), folder);
}

void SetJpegDensity(const QString& AFileName, int AXDpi, int AYDpi) {
  QFile f(AFileName);
  if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
    throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2")
                                 .arg(AFileName, f.errorString())
                                 .toStdString());
  const QByteArray head = f.read(50);
  // In a JFIF header two version bytes follow "JFIF\0", then the units byte at j+7 and the
  // big-endian X and Y densities at j+8 and j+10.
  const int j = head.indexOf(QByteArray("JFIF\0", 5));
  // The density ends at j+11; a tag that close to the end of the file is left
  // alone so the file never grows.
  if (j < 0 || j + 12 > f.size()) return;
  const auto x = static_cast<uint16_t>(AXDpi), y = static_cast<uint16_t>(AYDpi);
  // Units 1 means dots per inch; 300 dpi is written as the two bytes 0x01 0x2C.
  const char fields[5] = {1, static_cast<char>(x >> 8), static_cast<char>(x & 0xFF), static_cast<char>(y >> 8),
                          static_cast<char>(y & 0xFF)};
  // A density that did not reach the file is an error, not a silent success.
  if (!f.seek(j + 7) || f.write(fields, 5) != 5 || !f.flush())
    throw std::runtime_error(QStringLiteral("Cannot write file \"%1\". %2")
                                 .arg(AFileName, f.errorString())
                                 .toStdString());
}

void ShellOpen(const QString& APath) { platform::ShellOpen(APath); }

bool LaunchProcess(const QString& ACommandLine, bool AHide, bool AWait) {
  return platform::LaunchProcess(ACommandLine, AHide, AWait);
}

void u_common_Init() {
  AppPath = ExecutableFolder();
  TtsVoiceNames = {QStringLiteral("한국어 남"), QStringLiteral("한국어 여"), QStringLiteral("영어 여")};
}

void u_common_Fini() {
  AppPath.clear();
  // The names are emptied rather than removed, so the array keeps its three slots.
  for (QString& s : TtsVoiceNames) s.clear();
}
