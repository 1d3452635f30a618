#pragma once
// The wait box: a message with a turning busy indicator, shown just before
// the GUI thread blocks. Created once at start; closed by its caller.
#include "platform/scene/vxControls.h"
#include "platform/scene/vxScene.h"
#include "platform/scene/vxShapes.h"

#include <QWidget>

class TDlgWaitFor : public QWidget {
public:
  explicit TDlgWaitFor(QWidget* AParent = nullptr);

  // Shows the box and lets it paint once, so the caller may block right after.
  void OpenMsg(const QString& AMsg);

  void FormShow(QObject* Sender);
  void FormClose(QObject* Sender);

  TvxScene* vgScene1;
  TvxBackground* Root1;
  TvxRectangle* Rectangle1;
  TvxText* txtMsg;
  TvxAniIndicator* aniIndicator;

protected:
  void showEvent(QShowEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
};

extern TDlgWaitFor* DlgWaitFor;
