#pragma once
// The screen's cursor table: numbered cursors that controls refer to by
// index, as the program's own cursors are. Index 0 is the default arrow.
#include <QCursor>

namespace platform {

constexpr int crDefault = 0;
constexpr int crHandPoint = -21;

class TScreenCursors {
public:
  static void Set(int Index, const QCursor& Cursor);
  // The cursor at Index; the arrow for an index never set.
  static QCursor Get(int Index);
  static bool Has(int Index);
  static void Clear();
};

}  // namespace platform
