#include "u_ApplicationEvents.h"

#include "platform/vcl/Application.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

TApplicationEvents::TApplicationEvents(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

TApplicationEvents::~TApplicationEvents() {
  if (qApp) qApp->removeEventFilter(this);
}

bool TApplicationEvents::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_F4 && (key->modifiers() & Qt::AltModifier) && !key->isAutoRepeat())
        platform::TApplication::Terminate();  // the event still goes on
      break;
    }
    case QEvent::Close:
      // A window manager keeps Alt+F4 for itself and asks the focused window
      // to close instead; a close request from outside ends the program as
      // the key does. Dialogs have a close button of their own: a request
      // there closes only the dialog.
      if (event->spontaneous() && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
          !qobject_cast<QDialog*>(watched))
        platform::TApplication::Terminate();
      break;
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!watched->isWidgetType() || mouse->button() != Qt::LeftButton) break;
      // A click the widget ignores travels on to its parents, with the same
      // time and screen point; the hook sees each click once, as it is taken
      // from the queue.
      const QPoint at = mouse->globalPosition().toPoint();
      const bool again = FHaveDblClick && mouse->timestamp() == FLastDblClickTime && at == FLastDblClickPos;
      FHaveDblClick = true;
      FLastDblClickTime = mouse->timestamp();
      FLastDblClickPos = at;
      if (!again && OnLeftDoubleClick) OnLeftDoubleClick();
      break;
    }
    case QEvent::Show:
      if (!event->spontaneous() && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
          OnWindowShow)
        OnWindowShow(static_cast<QWidget*>(watched));
      break;
    case QEvent::WindowStateChange:
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        const bool minimized = static_cast<QWidget*>(watched)->isMinimized();
        if (minimized && !FMinimized) {
          FMinimized = true;
          if (OnMinimize) OnMinimize();
        } else if (!minimized && FMinimized) {
          FMinimized = false;
          if (OnRestore) OnRestore();
        }
      }
      break;
    default:
      break;
  }
  return false;
}
