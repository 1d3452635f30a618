#pragma once
// Text boxes: one line of edited text with a caret, a selection, the
// clipboard keys, and two change events: OnChangeTracking at every edit,
// OnChange when an edited text is committed (Enter or the focus going
// elsewhere). TvxTextEditor holds the editing itself, so the combo and spin
// boxes edit their texts the same way.
#include "platform/scene/vxControl.h"

class QPainter;
class QRectF;

class TvxTextEditor {
public:
  enum TResult { erNone, erMoved, erChanged };

  const QString& Text() const { return FText; }
  void SetText(const QString& AText);  // as given; caret at the end, no selection
  int CaretPosition() const { return FCaret; }
  void SetCaretPosition(int APosition, bool AExtend = false);
  int SelStart() const { return std::min(FCaret, FAnchor); }
  int SelLength() const { return std::abs(FCaret - FAnchor); }
  void SetSelStart(int AStart);    // collapses the selection there
  void SetSelLength(int ALength);  // from SelStart
  QString SelText() const { return FText.mid(SelStart(), SelLength()); }
  void SelectAll();
  // Replaces the selection; typed or pasted line breaks become blanks and MaxLength (0: none) is kept.
  bool Insert(const QString& AText);
  bool ReadOnly = false;
  int MaxLength = 0;

  // Handles an editing key; Key becomes 0 when it was used.
  TResult KeyDown(int& Key, const QString& AText, TShiftState Shift);

  // Painting and hit testing within R, in Font.
  int PositionAt(const QRectF& R, const TvxFont& AFont, float X) const;
  void Paint(QPainter& ACanvas, const QRectF& R, const TvxFont& AFont, TvxColor AColor, bool AFocused);

private:
  bool DeleteSelection();
  QString FText;
  int FCaret = 0;
  int FAnchor = 0;
  float FScroll = 0;  // how far the text is moved left so the caret stays in view
};

class TvxTextBox : public TvxControl {
public:
  explicit TvxTextBox(QObject* AOwner = nullptr);

  QString Text() const { return FEditor.Text(); }
  void SetText(const QString& AText);  // no change events
  bool ReadOnly() const { return FEditor.ReadOnly; }
  void SetReadOnly(bool AValue) { FEditor.ReadOnly = AValue; }
  int MaxLength() const { return FEditor.MaxLength; }
  void SetMaxLength(int AValue) { FEditor.MaxLength = std::max(0, AValue); }
  const TvxFont& Font() const { return FFont; }
  void SetFont(const TvxFont& AFont);
  TvxColor FontColor() const { return FFontColor; }
  void SetFontColor(TvxColor AColor);

  int SelStart() const { return FEditor.SelStart(); }
  void SetSelStart(int AStart);
  int SelLength() const { return FEditor.SelLength(); }
  void SetSelLength(int ALength);
  QString SelText() const { return FEditor.SelText(); }
  void SelectAll();
  int CaretPosition() const { return FEditor.CaretPosition(); }

  TNotifyEvent OnChange;
  TNotifyEvent OnChangeTracking;

  bool CanFocus() const override { return Visible() && AbsoluteEnabled(); }
  void KeyDown(int& Key, const QString& AText, TShiftState Shift) override;
  void DoEnter() override;
  void DoExit() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void DblClick() override;
  bool HasDblClickAction() const override { return true; }
  void Paint(QPainter& ACanvas) override;

protected:
  virtual QRectF TextRect() const;
  void PaintText(QPainter& ACanvas);

private:
  void Commit();
  TvxTextEditor FEditor;
  TvxFont FFont;
  TvxColor FFontColor = 0xFF000000;
  QString FCommitted;  // the text at the last commit, to tell whether it changed
};

// The text box in the dark, see-through HUD look.
class TvxHudTextBox : public TvxTextBox {
public:
  explicit TvxHudTextBox(QObject* AOwner = nullptr);
  void Paint(QPainter& ACanvas) override;
};
