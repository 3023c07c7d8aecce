/*
 * Folds a UUID to trimmed upper case; empty text stays empty.
 */
#include "core/uuid_key.h"

namespace kontaro {

QString uuid_key(const QString& uuid)
{
    return uuid.trimmed().toUpper();
}

} // namespace kontaro
