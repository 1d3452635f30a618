#pragma once
// The toast box: a one-line message in a small frameless window on top of
// everything that closes itself after a given time. Created once at start.
#include "platform/scene/vxScene.h"
#include "platform/scene/vxShapes.h"

#include <QString>
#include <QTimer>
#include <QWidget>

class TFlashMsgBox : public QWidget {
public:
  // A timer that, like the class library's, starts counting anew only when
  // its interval or its enabled state actually changes.
  class THideTimer : public QObject {
  public:
    explicit THideTimer(QObject* AOwner);
    int Interval() const { return FInterval; }
    void SetInterval(int AInterval);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool AEnabled);
    int RemainingTime() const { return FTimer.remainingTime(); }
    TNotifyEvent OnTimer;

  private:
    void Restart();
    QTimer FTimer;
    int FInterval = 1000;
    bool FEnabled = false;
  };

  explicit TFlashMsgBox(QWidget* AParent = nullptr);

  // Shows AText and closes after ATime seconds.
  void ShowMsg(const QString& AText, float ATime);
  // Shows AText until something closes the box.
  void NoHideMsg(const QString& AText);
  // Arms the closing timer of a visible box; a hidden box is left alone.
  void HideMsg(float ATime);

  TvxScene* vxScene1;
  TvxBackground* Root1;
  TvxRectangle* rectMsg;
  TvxText* txtText;
  THideTimer* aniHide;

  void aniHideTimer(QObject* Sender);

private:
  void ShowText(const QString& AText);
  void FitText(const QString& AText);
};

extern TFlashMsgBox* FlashMsgBox;
