// kontaro-batch: the headless command over the window's own scan and exports.
#pragma once

#include "core/file_outcomes.h"
#include "core/payment_views.h"
#include "core/period.h"
#include "core/records.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace kontaro {

struct Kpis;
struct SatReconciliation;

// The command line, once read.
struct BatchOptions {
    QString rfc;
    QString xlsx;
    QString pdf;
    QString json;
    QString archivos;
    QStringList paths;
    // --periodo or --desde/--hasta; "Todo" when neither is given.
    Period period;
    bool help = false;
    bool version = false;
};

// Reads the arguments (without the program name). On a usage error returns
// false with a one-line reason in Spanish.
bool parse_batch_arguments(const QStringList& arguments, BatchOptions& options, QString& error);

// The scan's counters as the JSON output and the summary give them.
struct BatchCounts {
    int total = 0;
    int invalid = 0;
    int duplicates = 0;
    int cfdi33 = 0;
    int payments = 0;
};

// Writes the JSON document: the load's counts, the period, what the SAT
// metadata says of the load ("faltan_xml", "cancelados_sin_xml"), the
// invoices and concepts of the period, its KPI map, every collected file with
// its outcome, then the payment receipts, the monthly cash figures and what
// is still owed, keys in field order. Returns an empty text on success, else
// the reason.
QString write_batch_json(const QString& filename, const BatchCounts& counts, const CfdiList& cfdis,
                         const ConceptoList& concepts, const Kpis& kpis,
                         const FileOutcomes& outcomes, const Period& period = Period(),
                         const PaymentViews& payments = PaymentViews(),
                         const SatReconciliation* sat = nullptr);

// Writes the list of collected files as CSV (Archivo, Resultado, Motivo,
// UUID). Returns an empty text on success, else the reason.
QString write_file_list_csv(const QString& filename, const FileOutcomes& outcomes,
                            const CfdiList& cfdis);

// Runs the command; a Qt application object must exist (a QApplication when
// options.pdf is set). Returns the exit status: 0 done, 1 an output could
// not be written, 2 usage error. Messages go to `out` and `err`.
int run_batch(const BatchOptions& options, std::FILE* out, std::FILE* err);

// The whole command from main(): reads the arguments, creates the
// application object it needs (offscreen, no display required) and runs.
int batch_main(int argc, char** argv);

} // namespace kontaro
