// Pieces of JSON text shared by everything that writes JSON: the KPI map and
// the batch command's records.
#pragma once

#include <QByteArray>
#include <QString>

namespace kontaro {

// Appends `text` as a JSON string literal. Control characters, unpaired
// surrogates and U+2028/U+2029 are escaped, so any text, however broken,
// gives valid JSON that reads back to the same UTF-16 units.
void append_json_string(QByteArray& out, const QString& text);

// Appends `value` in its shortest round-trip form ("12.0", "0.1"); null for
// NaN and infinities, which JSON cannot write.
void append_json_real(QByteArray& out, double value);

} // namespace kontaro
