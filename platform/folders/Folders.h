#pragma once
// The special folders the programs ask the shell for, taken from the XDG
// user folders and a few fixed places. Results carry no trailing "/"; an
// empty result means the folder is not known.
#include <QString>
#include <QStringList>

namespace platform {

// The user's documents folder (XDG_DOCUMENTS_DIR); not created.
QString DocumentsFolder();
// The user's desktop folder (XDG_DESKTOP_DIR); not created.
QString DesktopFolder();
// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config.
QString ConfigFolder();
// The user's pictures folder: $XDG_PICTURES_DIR, else the one named in
// user-dirs.dirs, else ~/Pictures; not created.
QString PicturesFolder();
// "$LUMIDESK_PROGRAM_FILES" when set and not empty; else "programfiles"
// beside the running program when it holds one (an install keeps the OCR
// engine there); else "/opt".
QString ProgramFilesFolder();
// The folder that holds the system's own programs; stands in for the Windows folder.
QString WindowsFolder();

// Image editors tried in this order by SystemPaintProgram().
QStringList PaintProgramNames();
// Full path of the first of PaintProgramNames() found on PATH; empty when none is installed.
QString SystemPaintProgram();

}  // namespace platform
