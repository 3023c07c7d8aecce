// The name an output is first proposed under, so that a month's files of
// several taxpayers can sit in one folder and be told apart.
#pragma once

#include "core/period.h"

#include <QString>

namespace kontaro {

// "Kontaro_GOMA850412KT3_2024-05.xlsx"; a year "…_2024", a range
// "…_2024-01_a_2024-03", the whole load no period part, no RFC no RFC part.
QString export_file_name(const QString& rfc, const Period& period, const QString& extension);

} // namespace kontaro
