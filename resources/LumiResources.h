#pragma once
// Pictures compiled into the program live under ":/lumidesk/". The programs
// ask for them by bare name (no folder, no extension), in any letter case.
#include <QString>
#include <QStringList>

namespace resources {

constexpr const char* ResourceRoot = ":/lumidesk";

// Path of the resource whose file name without extension equals name without
// regard to case (for example "EnglishRES_PNG_N_CONFIG"); empty when none.
QString FindResource(const QString& name);

// Every bare resource name, upper-cased and sorted.
QStringList ResourceNames();

}  // namespace resources
