// The XLSX workbook: "Ingresos", "Egresos", "KPIs" (with its chart), "Conceptos".
#pragma once

#include "kpis.h"
#include "models.h"

#include <QString>

namespace kontaro {

// Writes the workbook to `filename`. Throws ExportError with a description
// for the user on any failure; a previous file of that name is left intact.
void export_to_excel(const QString& filename, const CfdiList& cfdis, const ConceptoList& concepts,
                     const Kpis& kpis);

}  // namespace kontaro
