#pragma once
// The invisible main window: it owns the taskbar button and its caption,
// and closing it ends the program.
#include <QString>
#include <QWidget>
#include <functional>

extern const QString VersionText;  // "v1.09"

class TFormDummy : public QWidget {
  Q_OBJECT
public:
  explicit TFormDummy(QWidget* parent = nullptr);

  void FormCreate();
  void FormShow();

  // Shows the control panel; assigned by the main block once the panel exists.
  std::function<void()> OnShowMainForm;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};

extern TFormDummy* FormDummy;
