// The RFC, the Mexican taxpayer number every invoice names its parties by.
#pragma once

#include <QString>

namespace kontaro {

// True when the trimmed, upper-cased text is a well-formed RFC
// (3–4 letters from A–Z, "&", "Ñ"; six digits; 2–3 letters or digits).
bool validate_rfc(const QString& rfc);

} // namespace kontaro
