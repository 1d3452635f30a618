#pragma once
// The folder dialog of the settings and book windows: a folder tree, the
// selected path above it, a button that makes a new folder under the
// selection, and an OK button that only folders on local fixed disks enable.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

// Browse flag: only file-system folders can be chosen (always in force here).
constexpr uint32_t BIF_RETURNONLYFSDIRS = 0x0001;

// Whether a folder lies on a local fixed disk. Replaceable for tests.
using TSelectDirDriveTest = std::function<bool(const QString& path)>;
// Returns the previous test; an empty one restores IsOnFixedDisk.
TSelectDirDriveTest SetSelectDirDriveTest(TSelectDirDriveTest test);
// Local disks count; removable and optical media and network file systems do not.
bool IsOnFixedDisk(const QString& path);

// Asks for the new folder's name; false when the user cancels. Replaceable for tests.
using TSelectDirInputQuery =
    std::function<bool(QWidget* parent, const QString& caption, const QString& prompt, QString& value)>;
// Returns the previous query; an empty one restores the input box.
TSelectDirInputQuery SetSelectDirInputQuery(TSelectDirInputQuery query);

class TSelectDirDialog : public QDialog {
  Q_OBJECT
public:
  TSelectDirDialog(QWidget* AOwner, const QString& ACaption, const QString& AButtonText, const QString& AInputTitle,
                   const QString& AQueryText);

  // Selects and shows a folder; does nothing for a path that is no folder.
  void SelectFolder(const QString& APath);
  const QString& SelectedPath() const { return FSelectedPath; }
  // The name the next new folder is offered with: the button text, then the last name entered.
  const QString& NewFolderText() const { return FNewFolderText; }

  QTreeView* Tree() const { return FTree; }
  QLabel* PathLabel() const { return FPathLabel; }
  QPushButton* OkButton() const { return FOkButton; }
  QPushButton* NewFolderButton() const { return FNewFolderButton; }

  void NewFolderClick();

private:
  void SelectionChanged();

  QFileSystemModel* FModel;
  QTreeView* FTree;
  QLabel* FPathLabel;
  QPushButton* FNewFolderButton;
  QPushButton* FOkButton;
  QString FSelectedPath;
  QString FNewFolderText;
  QString FInputTitle;
  QString FQueryText;
};

// Shows the dialog modally. ADir receives the chosen folder (no trailing "/"
// except for the root), or the empty string when the user cancels.
// AInitialDir is selected when it is an existing folder.
void SelectDirectoryEx(const QString& AInitialDir, uint32_t AFlags, QWidget* AOwner, const QString& ACaption,
                       const QString& AButtonText, const QString& AInputTitle, const QString& AQueryText,
                       QString& ADir);

namespace platform {
class IFolderDialog;
}
// Hands every SelectDirectoryEx call to ADialog (not owned) instead of the
// dialog above; nullptr restores the dialog. Returns the one it replaces.
platform::IFolderDialog* SetFolderDialog(platform::IFolderDialog* ADialog);
