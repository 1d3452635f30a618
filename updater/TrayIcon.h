#pragma once
// The notification-area icon, behind an interface so tests can record what
// the updater asks of it without a system tray.
#include <QIcon>
#include <QString>
#include <functional>
#include <memory>

namespace updater {

class ITrayIcon {
public:
  enum class Event { LeftClick, LeftDoubleClick, RightClick, BalloonClick };

  virtual ~ITrayIcon() = default;
  // False when there is no notification area yet; the icon then docks when
  // one appears. onEvent gets the user's clicks.
  virtual bool Add(const QIcon& icon, const QString& tip, std::function<void(Event)> onEvent) = 0;
  // The icon is in a notification area now.
  virtual bool Docked() const = 0;
  virtual bool ShowBalloon(const QString& title, const QString& text, int timeoutMs) = 0;
  virtual void Remove() = 0;
};

// The real icon over QSystemTrayIcon.
std::unique_ptr<ITrayIcon> CreateSystemTrayIcon();

// The updater's own icon, drawn rather than loaded so the program needs no files.
QIcon UpdaterIcon();

}  // namespace updater
