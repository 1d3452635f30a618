#pragma once
// The process-wide utility object: special folders, monitor size, file
// lists, colour text, button pictures from the resources, folder operations,
// the shutter-sound path and the floating-point masking around the loop.
#include "platform/gr32/Bitmap32.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <stdexcept>
#include <utility>

class QObject;
class QWidget;
class TvxBitmapStateButton;
class TvxObject;

// Raised by the special-folder lookups when the system has no such folder.
class EWorkToolError : public std::runtime_error {
public:
  explicit EWorkToolError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Raised by LoadRes when the program holds no picture of that name.
class EResNotFound : public std::runtime_error {
public:
  explicit EResNotFound(const QString& name);
  QString Name;
};

// A string list whose entries may carry an owned object.
using TStringObjectList = QList<std::pair<QString, QObject*>>;

// Decodes the named picture resource (name without regard to case); false,
// and the bitmap untouched, when there is none. Needs no utility object.
bool LoadResPicture(const QString& AName, QImage& ABitmap);
bool LoadResPicture(const QString& AName, platform::Bitmap32& ABitmap);

class TWorkTool {
public:
  TWorkTool();
  virtual ~TWorkTool();
  TWorkTool(const TWorkTool&) = delete;
  TWorkTool& operator=(const TWorkTool&) = delete;

  // Appends the sorted font family names to a combo box's items.
  void vgMakeFontList(QStringList& AItems);
  // Windows version code; -1 ("anything else") on this system.
  int GetOSVer();
  // Largest monitor width and, separately, largest height; 0 by 0 without monitors.
  QSize GetMaxMonitorSize();

  // Special folders, each with a trailing "/". GetMyDocuments and
  // GetProgramFiles raise EWorkToolError when the folder is unknown.
  QString GetMyDocuments();
  QString GetWindowsDir();
  QString GetProgramFiles();

  // Bare names of AFolder's entries, in the order the file system gives them.
  void GetFolderList(QStringList& AList, const QString& AFolder);
  void GetFileList(QStringList& AList, const QString& AFolder, const QString& AExts);
  void GetFileListLike(QStringList& AList, const QString& AFolder, const QString& ALike, const QString& AExts);

  // Whole-folder operations without questions; true on success.
  bool DirDelete(const QString& APath);
  bool DirCopy(const QString& APathFrom, const QString& APathTo);
  bool DirMove(const QString& APathFrom, const QString& APathTo);
  bool DirRename(const QString& APathFrom, const QString& APathTo);

  // Colour text: "#AARRGGBB".
  QString ByteToHex(uint8_t AValue);
  uint8_t HexToByte(const QString& AValue);
  uint8_t AlphaOf(const QString& AColor);
  QString ColorWithAlpha(const QString& AColor, uint8_t AAlpha);

  // Decodes the named picture resource (name without regard to case).
  void LoadRes(const QString& AName, QImage& ABitmap);
  void LoadRes(const QString& AName, platform::Bitmap32& ABitmap);

  void StringObjectListClear(TStringObjectList& AList, bool AFree);
  void ObjectListClear(QList<QObject*>& AList, bool Afree);
  // Takes every child out of a scene object, always the first one; frees none.
  void vgRemoveChildren(TvxObject* AObject);

  // Keyed, reversible scrambling of 8-bit text into upper-case hex and back.
  QByteArray EncodeStr(const QByteArray& S, uint16_t Key);
  QByteArray DecodeStr(const QByteArray& S, uint16_t Key);

  // Starts this program at log-in: its path as the value "My App" of the
  // machine's Run key, which must exist already.
  bool RegisterToStartProgram();

  // Shuts the machine down (or restarts it) after ATimeOut seconds.
  bool ShutdownComputer(uint32_t ATimeOut, bool AForceClose, bool AReboot);

  // Pressed picture from the hover picture: same size, cleared, the hover
  // picture drawn one pixel right and down.
  void ConvertDownBmp(const platform::Bitmap32& AHover, platform::Bitmap32& ADown);
  void ConvertDownBmp(TvxBitmapStateButton* AButton);

  // Mask every floating-point exception for the life of the application, and undo it.
  void Disable8087();
  void Enable8087();

  // The whole primary screen; the bitmap stays owned by this object.
  const platform::Bitmap32& DesktopScreenShot() { return GetDesktopScreenShot(); }
  const platform::Bitmap32& GetDesktopScreenShot();

  QString BinaryFolder;   // the executable's folder, ending with "/"
  QString ShutterSound;   // BinaryFolder + "Shutter.wav"
  QWidget* ModalDialog = nullptr;

private:
  bool FSaved8087CW = false;  // the environment itself is kept by platform/fpu
  platform::Bitmap32 FScreenShot;
};

extern TWorkTool* WorkTool;

void unitTools_Init();
void unitTools_Fini();
