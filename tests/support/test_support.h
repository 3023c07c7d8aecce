// Helpers shared by the tests.
#pragma once

#include "core/records.h"

#include <QByteArray>
#include <QString>

namespace kontaro::test {

// Absolute path of a fixture under tests/data.
QString data_path(const QString& relative);

// Writes `content` to `dir`/`name` (creating sub-folders) and returns the path.
QString write_file(const QString& dir, const QString& name, const QByteArray& content);

// A record as the reader would give it, for the analytics and export tests.
CFDI make_cfdi(const QString& uuid, const QString& clasificacion, double total,
               const QString& fecha_iso = QString());

} // namespace kontaro::test
