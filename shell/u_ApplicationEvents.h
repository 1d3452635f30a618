#pragma once
// Sees every input event of the program's windows before they do: Alt+F4
// anywhere (or the close request a window manager sends for it) ends the
// program, a left double click and the application's
// minimise and restore, and each showing of a top-level window, are handed
// to whoever owns the hook.
#include <QObject>
#include <QPoint>
#include <functional>

class QWidget;

class TApplicationEvents : public QObject {
  Q_OBJECT
public:
  explicit TApplicationEvents(QObject* parent = nullptr);
  ~TApplicationEvents() override;

  std::function<void()> OnLeftDoubleClick;
  std::function<void()> OnMinimize;
  std::function<void()> OnRestore;
  std::function<void(QWidget*)> OnWindowShow;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool FMinimized = false;
  // The double click last handed on.
  bool FHaveDblClick = false;
  quint64 FLastDblClickTime = 0;
  QPoint FLastDblClickPos;
};
