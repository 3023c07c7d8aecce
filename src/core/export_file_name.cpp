/*
 * Joins a fixed prefix, the normalized RFC and the period with underscores, leaving out an empty
 * RFC or a whole-load period, then adds the extension.
 */
#include "core/export_file_name.h"

#include "core/classifier.h"

namespace kontaro {

QString export_file_name(const QString& rfc, const Period& period, const QString& extension)
{
    QString name = QStringLiteral("Kontaro");
    const QString taxpayer = normalized_rfc(rfc);
    if (!taxpayer.isEmpty())
        name += u'_' + taxpayer;
    if (!period.is_all())
        name += u'_' + period.label().replace(u' ', u'_');
    return name + u'.' + extension;
}

} // namespace kontaro
