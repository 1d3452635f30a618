#pragma once
// What the board's three floating tool forms share: a borderless scene form
// whose panel carries 40 x 40 picture buttons on a 52-unit grid. Each
// button gets its tag, hint and click handler from one table; a click goes,
// with the button as sender, to the form's forwarding handler.
#include "platform/scene/vxControls.h"
#include "platform/scene/vxScene.h"
#include "platform/scene/vxShapes.h"

#include <QString>
#include <QWidget>
#include <vector>

struct TSubToolButton {
  const char* Name;
  float X, Y;
  int Tag;
  const char* Glyph;  // the caption drawn on our own button face
  QString Hint;
};

class TFormBoardSubTool : public QWidget {
public:
  TFormBoardSubTool(QWidget* AOwner, int AWidth, int AHeight, const QString& ACaption, bool AStayOnTop,
                    const QString& APanelName);

  TvxScene* vxScene1 = nullptr;
  TvxBackground* Root1 = nullptr;
  TvxRectangle* Panel = nullptr;
  // The buttons in the order of their table.
  const std::vector<TvxBitmapStateButton*>& Buttons() const { return FButtons; }
  TvxBitmapStateButton* ButtonByTag(int ATag) const;

protected:
  // Creates the buttons of the table and wires them (the forms' FormCreate).
  void CreateButtons(const std::vector<TSubToolButton>& ATable);
  // Where a click goes; nothing when the form's handler is unassigned.
  virtual void ButtonClick(QObject* Sender) = 0;

private:
  std::vector<TvxBitmapStateButton*> FButtons;
};
