// The XLSX workbook: "Ingresos", "Egresos", "KPIs" (with its chart), "Conceptos",
// "Archivos" (every collected file), "Otros" (the accepted documents labelled
// "No clasificado"), then the payments: "Pagos", "Resumen fiscal", "Por
// cobrar", "Por pagar". A table sheet with more rows than a sheet holds goes
// on in copies named as the spreadsheet names them, "Conceptos (2)", …, each
// right after the one before.
#pragma once

#include "core/export_error.h"
#include "core/export_progress.h"
#include "core/file_outcomes.h"
#include "core/kpis.h"
#include "core/payment_views.h"
#include "core/records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace kontaro {

// Rows one sheet of the spreadsheet holds, its header row included.
constexpr int kExcelSheetRows = 1048576;

// A table whose rows went on over `parts` sheets.
struct SplitSheet {
    QString name;
    int parts = 0;
};

// What the caller of an export should tell the user besides "saved".
struct ExcelExport {
    QList<SplitSheet> split_sheets; // in workbook order
    int sheet_rows = kExcelSheetRows;
};

// One sentence for each split sheet, such as "La hoja «Conceptos» pasaba del
// límite de 1,048,576 filas de Excel y se dividió en 4 hojas."; empty when
// nothing was split.
QString split_sheets_notice(const ExcelExport& written);

// Writes the workbook to `filename`. Throws ExportError with a description
// for the user on any failure; a previous file of that name is left intact
// and no partly written file remains. `outcomes` are the load's files, listed
// on the "Archivos" sheet with the UUIDs of `loaded`, the load's records in
// load order; when `cfdis` is only part of the load (a period), give the
// whole load as `loaded`, else `cfdis` stands for it. `payments` fills the
// payment sheets, which are written (with their headers only) without it.
// `cancelled` maps the upper-case UUIDs the SAT metadata gives as cancelled
// to their cancellation date: their rows say so under "Estado SAT".
// With `progress` the export reports its rows there and stops, throwing
// ExportCancelled, once cancelled. `sheet_rows` (header included, at least 2)
// is lowered only by tests, to split sheets without a million rows.
ExcelExport export_to_excel(const QString& filename, const CfdiList& cfdis,
                            const ConceptoList& concepts, const Kpis& kpis,
                            const FileOutcomes& outcomes = {}, const CfdiList& loaded = {},
                            const PaymentViews& payments = {},
                            const QHash<QString, QString>& cancelled = {},
                            ExportProgress* progress = nullptr, int sheet_rows = kExcelSheetRows);

// Column names of the "Conceptos" sheet, in order.
const QStringList& concept_column_names();

// The text a cell receives: texts longer than a cell holds (32,767 UTF-16
// units) are cut and end with a marker that gives the original length.
QString fit_cell_text(const QString& text);

} // namespace kontaro
