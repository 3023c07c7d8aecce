// How UUIDs are compared, everywhere one document is looked for by another's
// mention of it: duplicates, payments, cancellations, the SAT's lists.
#pragma once

#include <QString>

namespace kontaro {

// A UUID is a hexadecimal number: "ab12…" and "AB12…" name the same
// document, and blanks around it are no part of it. Records keep the text
// as written; only the comparisons fold it.
QString uuid_key(const QString& uuid);

} // namespace kontaro
