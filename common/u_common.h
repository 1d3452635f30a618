#pragma once
// The program folder and small helpers shared by every unit.
#include <QString>
#include <array>

extern QString AppPath;  // folder of the running executable, ending with "/"
extern std::array<QString, 3> TtsVoiceNames;

// The folder of the running executable with a trailing "/".
QString ExecutableFolder();

// Whether the user's settings and pictures live in the program folder: a
// writable one that is not an installed copy (a build tree, a portable copy).
// An installed copy (<prefix>/lib/lumidesk with its programfiles) never holds
// them, whoever can write it.
bool ProgramFolderHoldsUserData();
// Where the settings files live, ending with "/": the program folder where
// it holds user data, else the user's $XDG_CONFIG_HOME/Lumidesk/, created as
// needed.
QString SettingsPath();
// The capture folder when none is stored: "save" in a program folder that
// holds user data, else $XDG_PICTURES_DIR/Lumidesk.
QString DefaultSavePath();

// A settings file that could not be written (its writer logs it), with why
// (an errno value or a code of platform/files/ReadFile.h, 0 unknown): told
// by TellSettingsNotSaved(), which lists every such file not told before
// with its reason on stderr and, unless ABox is false (an ending signal must
// not wait for a click), in one message box. Returns whether a box was shown.
void SettingsNotSaved(const QString& AFileName, int AError = 0);
bool TellSettingsNotSaved(bool ABox = true);
// Those of AFileNames that the settings writers would leave alone now (not a
// file, read-only, or a folder that takes no new name).
QStringList UnwritableFiles(const QStringList& AFileNames);

// Writes a dots-per-inch density into the JFIF header of a JPEG file on disk.
// Files without "JFIF\0" in their first 50 bytes, or too short to hold the
// density fields, are left alone. Throws std::runtime_error when the file
// cannot be opened for reading and writing, or the density cannot be written.
void SetJpegDensity(const QString& AFileName, int AXDpi, int AYDpi);

// Shell "open" of a folder or file with its default handler.
void ShellOpen(const QString& APath);

// Starts a command line in the current folder, optionally waiting for it.
bool LaunchProcess(const QString& ACommandLine, bool AHide, bool AWait);

// Records the program folder as the install folder the updater reads (the
// current user's registry value "PATH" of "\software\Quorin\Lumidesk"), as an
// installer would: only when none is recorded or the recorded folder no
// longer holds this program, so a second copy (a build tree, a test) never
// takes the installed updater away from its install. False when it could
// not be written.
bool RecordInstallPath();

void u_common_Init();
void u_common_Fini();
