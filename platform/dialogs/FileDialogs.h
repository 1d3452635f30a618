#pragma once
// The file-open and file-save dialogs as the windows use them: components
// that keep their filter, default extension and folder between runs, over one
// replaceable dialog service, so tests can script what the user picks.
#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

enum class TFileDialogKind { Open, Save };

// One run of a dialog, as the component hands it to the service.
struct TFileDialogRequest {
  TFileDialogKind Kind = TFileDialogKind::Open;
  QWidget* Owner = nullptr;
  QString Title;       // never empty: the component fills in its default
  QString InitialDir;  // may be empty or missing
  QString FileName;    // the name offered
  QString Filter;      // "description|patterns|description|patterns", patterns split by ';'
  int FilterIndex = 1; // 1-based
  QString DefaultExt;  // without the dot; empty for none
  bool PicturePreview = false;
  bool OverwritePrompt = false;  // Save: an existing file is replaced only after a Yes
  QString OverwriteText;         // the question, "%1" standing for the file name
};

struct TFileDialogResult {
  bool Accepted = false;
  QString FileName;     // full path, the default extension already added
  int FilterIndex = 1;  // the filter in use when the user confirmed
};

// What runs the dialog. The contract every implementation keeps: a Save
// result carries the default extension when the typed name had none, and,
// with OverwritePrompt, names an existing file only after the user answered
// Yes to ConfirmOverwrite (a No returns the user to the dialog).
class IFileDialog {
public:
  virtual ~IFileDialog() = default;
  virtual TFileDialogResult Run(const TFileDialogRequest& ARequest) = 0;
};

// The service in use: the Qt dialog unless replaced.
IFileDialog& FileDialogService();
// Installs ADialog (not owned; nullptr restores the Qt dialog); returns the
// one it replaces (nullptr for the Qt dialog).
IFileDialog* SetFileDialogService(IFileDialog* ADialog);

// "a|*.jpg;*.jpeg|b|*.png" -> {"a (*.jpg *.jpeg)", "b (*.png)"}; a description
// that already ends in parentheses loses them, the patterns rule.
QStringList QtNameFilters(const QString& AFilter);
// The patterns of the 1-based filter AIndex ({"*.jpg", "*.jpeg"}); empty when out of range.
QStringList FilterPatterns(const QString& AFilter, int AIndex);
// AFileName with "." + ADefaultExt appended when its file part has no extension.
QString ApplyDefaultExt(const QString& AFileName, const QString& ADefaultExt);
// The overwrite question through platform::MessageBox (Yes/No, warning icon);
// true when AFileName does not exist or the user answers Yes.
bool ConfirmOverwrite(QWidget* AOwner, const QString& ACaption, const QString& AText, const QString& AFileName);

extern const char* const kOverwriteText;  // Korean default question, "%1" = file name

// The components. Execute runs the dialog; on OK FileName (and FilterIndex)
// hold the user's choice and it returns true; on cancel nothing changes.
class TOpenDialog {
public:
  explicit TOpenDialog(QWidget* AOwner = nullptr) : Owner(AOwner) {}
  virtual ~TOpenDialog() = default;
  bool Execute();

  QWidget* Owner;
  QString Title;  // empty: "열기" / "다른 이름으로 저장"
  QString InitialDir;
  QString FileName;
  QString Filter;
  int FilterIndex = 1;
  QString DefaultExt;  // with or without the leading dot

protected:
  TOpenDialog(QWidget* AOwner, TFileDialogKind AKind, bool APreview) : Owner(AOwner), FKind(AKind), FPreview(APreview) {}
  virtual TFileDialogRequest Request() const;

private:
  TFileDialogKind FKind = TFileDialogKind::Open;
  bool FPreview = false;
};

// The save dialog always asks before an existing file is replaced.
class TSaveDialog : public TOpenDialog {
public:
  explicit TSaveDialog(QWidget* AOwner = nullptr) : TOpenDialog(AOwner, TFileDialogKind::Save, false) {}
  QString OverwriteText = QString::fromUtf8(kOverwriteText);

protected:
  TSaveDialog(QWidget* AOwner, bool APreview) : TOpenDialog(AOwner, TFileDialogKind::Save, APreview) {}
  TFileDialogRequest Request() const override;
};

// With a picture preview beside the file list.
class TOpenPictureDialog : public TOpenDialog {
public:
  explicit TOpenPictureDialog(QWidget* AOwner = nullptr) : TOpenDialog(AOwner, TFileDialogKind::Open, true) {}
};

class TSavePictureDialog : public TSaveDialog {
public:
  explicit TSavePictureDialog(QWidget* AOwner = nullptr) : TSaveDialog(AOwner, true) {}
};

}  // namespace platform
