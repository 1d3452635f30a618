#pragma once
// The program folder and small helpers shared by every unit.
#include <QString>
#include <array>

extern QString AppPath;  // folder of the running executable, ending with "/"
extern std::array<QString, 3> TtsVoiceNames;

// The folder of the running executable with a trailing "/".
QString ExecutableFolder();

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
// installer would; rewritten only when it names another folder, so the
// updater a program starts looks after that program's own folder. False when
// it could not be written.
bool RecordInstallPath();

void u_common_Init();
void u_common_Fini();
