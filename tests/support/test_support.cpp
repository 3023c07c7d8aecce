/*
 * Builds fixture paths, files and records for the tests. The fixture folder is fixed at compile
 * time by a macro that must be a string literal, since it is joined to the slash by the
 * preprocessor's neighbouring literals.
 */
#include "support/test_support.h"

#include "core/dates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kontaro::test {

QString data_path(const QString& relative)
{
    return QStringLiteral(KONTARO_TEST_DATA "/") + relative;
}

QString write_file(const QString& dir, const QString& name, const QByteArray& content)
{
    const QString path = QDir(dir).filePath(name);
    // For the name a/b.xml this creates dir/a. Existing folders are no error.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

CFDI make_cfdi(const QString& uuid, const QString& clasificacion, double total,
               const QString& fecha_iso)
{
    CFDI cfdi;
    cfdi.uuid = uuid;
    cfdi.tipo = QStringLiteral("I");
    cfdi.version = QStringLiteral("4.0");
    cfdi.total = total;
    cfdi.subtotal = total;
    cfdi.clasificacion = clasificacion;
    cfdi.fecha = parse_iso_datetime(fecha_iso);
    return cfdi;
}

} // namespace kontaro::test
