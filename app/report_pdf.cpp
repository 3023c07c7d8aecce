#include "report_pdf.h"

namespace kontaro {

void generate_report(const QString& /*filename*/, const CfdiList& /*cfdis*/, const Kpis& /*kpis*/,
                     const QString& /*user_rfc*/)
{
    throw ExportError(QStringLiteral("El reporte PDF aún no está disponible."));
}

QByteArray _create_chart_totales_mes(const Kpis& /*kpis*/)
{
    return {};
}

QByteArray _create_chart_top_list(const AmountList& /*top_list*/, const QString& /*title*/)
{
    return {};
}

}  // namespace kontaro
