#include "exporter_excel.h"

namespace kontaro {

void export_to_excel(const QString& /*filename*/, const CfdiList& /*cfdis*/,
                     const ConceptoList& /*concepts*/, const Kpis& /*kpis*/)
{
    throw ExportError(QStringLiteral("La exportación a Excel aún no está disponible."));
}

}  // namespace kontaro
