/*
 * Needs KONTARO_VERSION defined as a string literal when this is compiled.
 */
#include "core/version.h"

namespace kontaro {

QString application_version()
{
    return QStringLiteral(KONTARO_VERSION);
}

} // namespace kontaro
