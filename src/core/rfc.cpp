/*
 * Checks an RFC's shape alone, against one pattern built on first use; the six digits may be any
 * digits.
 */
#include "core/rfc.h"

#include <QRegularExpression>

namespace kontaro {

bool validate_rfc(const QString& rfc)
{
    if (rfc.isEmpty())
        return false;
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z&Ñ]{3,4}[0-9]{6}[A-Z0-9]{2,3}")));
    return pattern.match(rfc.trimmed().toUpper()).hasMatch();
}

} // namespace kontaro
