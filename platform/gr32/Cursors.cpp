/*
 * Keeps numbered cursors in one map shared by the whole process; Get falls back to the arrow for
 * any index never stored.
 */
#include "platform/gr32/Cursors.h"

#include <map>

namespace platform {

namespace {
std::map<int, QCursor>& Table() {
  static std::map<int, QCursor> table;
  return table;
}
}  // namespace

void TScreenCursors::Set(int Index, const QCursor& Cursor) { Table()[Index] = Cursor; }

QCursor TScreenCursors::Get(int Index) {
  // Checked before the table, so a cursor Set at crHandPoint is never returned.
  if (Index == crHandPoint) return QCursor(Qt::PointingHandCursor);
  const auto it = Table().find(Index);
  return it == Table().end() ? QCursor(Qt::ArrowCursor) : it->second;
}

bool TScreenCursors::Has(int Index) { return Table().count(Index) != 0; }

void TScreenCursors::Clear() { Table().clear(); }

}  // namespace platform
