// Workbook export of a big period, against the scan that loads it.
//
//   bench_export_excel [--corpus DIR]... [--runs N]
//
// Without a corpus: 100,000 invoices with about 350,000 concept lines,
// synthesised in memory so that only the export is timed (excel_export_100k*).
// For each corpus: the corpus is scanned as the window does (every core) and
// the accepted invoices exported; the two times are set side by side, since a
// user should not wait longer for the workbook than for the load.
// Each figure is the median of N runs (--runs or KONTARO_BENCH_RUNS; default
// 3), each run in a fresh process so that peak memory is the run's own.
#include "bench_support.h"
#include "core/exporter_excel.h"
#include "core/kpis.h"
#include "corpus.h"
#include "scan_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <vector>

using namespace kontaro;
using namespace kontaro::bench;

namespace {

// synthesise() picks from this table with bounded(6): removing an entry without lowering that
// number would read past the end. The accents and the ampersand make the export carry non-ASCII
// text and a character XML must escape.
const char* const kNombres[] = {
    "Comercializadora del Bajío SA de CV", "Servicios Integrales Peña y Asociados",
    "Distribuidora Núñez de Occidente",    "Papelería y Cómputo La Esperanza",
    "Transportes Rápidos del Norte",       "Consultoría Fiscal Hernández & Hijos",
};
// Drawn with bounded(6) too, so the count here and the bound in synthesise() must change together.
const char* const kDescripciones[] = {
    "Servicio de mantenimiento preventivo a equipo de cómputo",
    "Papel bond tamaño carta, caja con 10 paquetes",
    "Honorarios por asesoría contable del periodo",
    "Flete local de mercancía, ruta Guadalajara - Zapopan",
    "Licencia anual de software administrativo",
    "Consumo de alimentos",
};

// Builds a 13-character code: the letter, n modulo 1000 in three digits, then n in nine. rfc(42)
// gives R042000000042 and rfc(4999) gives R999000004999; the last nine digits keep codes distinct
// where the first three repeat.
QString rfc(quint32 n)
{
    return QStringLiteral("R%1%2")
        .arg(n % 1000, 3, 10, QLatin1Char('0'))
        .arg(n, 9, 10, QLatin1Char('0'));
}

// What one export takes as input. The KPIs are computed from the same invoice list that sits
// beside them, so the three members belong together.
struct Records {
    CfdiList cfdis;
    ConceptoList concepts;
    Kpis kpis;
};

// Four in ten invoices income, five expenses, one unclassified; 1 to 6
// concept lines each (3.5 on average); one in ten of version 3.3.
Records synthesise(int invoices)
{
    // The fixed seed gives each child process the same records, so the runs differ in timing and
    // not in workload. Adding or reordering a draw below changes the values that follow it.
    QRandomGenerator random(20240131);
    Records records;
    records.cfdis.reserve(invoices);
    // Four per invoice leaves room above the 3.5 average: 400,000 places for about 350,000 lines,
    // so the list should not have to regrow and copy itself while it fills.
    records.concepts.reserve(invoices * 4);
    const QString own = QStringLiteral("KON010101AB1");
    for (int i = 0; i < invoices; ++i) {
        CFDI c;
        // Groups of 8-4-4-4-12 hex digits, with the 4 and the A fixed in the pattern and three
        // random digits after each. The mask cuts the last number to 48 bits, which is exactly
        // twelve digits; zero padding keeps the length constant for small numbers.
        c.uuid = QStringLiteral("%1-%2-4%3-A%4-%5")
                     .arg(random.generate(), 8, 16, QLatin1Char('0'))
                     .arg(random.bounded(0x10000), 4, 16, QLatin1Char('0'))
                     .arg(random.bounded(0x1000), 3, 16, QLatin1Char('0'))
                     .arg(random.bounded(0x1000), 3, 16, QLatin1Char('0'))
                     .arg(random.generate64() & 0xFFFFFFFFFFFFull, 12, 16, QLatin1Char('0'))
                     .toUpper();
        // Days stop at 28 so that the date is valid in February as well.
        c.fecha =
            QDateTime(QDate(2024, 1 + random.bounded(12), 1 + random.bounded(28)),
                      QTime(random.bounded(24), random.bounded(60), random.bounded(60)), Qt::UTC);
        c.tipo = QStringLiteral("I");
        c.serie = QStringLiteral("F");
        c.folio = QString::number(i + 1);
        // One draw settles both the parties and the class, so they agree: 0 to 3 makes the own RFC
        // the issuer (income), 4 to 8 the receiver (expense). A 9 also has it as receiver but
        // stays unclassified.
        const int side = random.bounded(10);
        const QString other = rfc(random.bounded(5000));
        c.emisor_rfc = side < 4 ? own : other;
        c.receptor_rfc = side < 4 ? other : own;
        c.emisor_nombre = QString::fromUtf8(kNombres[random.bounded(6)]);
        c.receptor_nombre = QString::fromUtf8(kNombres[random.bounded(6)]);
        c.emisor_regimen = QStringLiteral("601");
        c.receptor_regimen = QStringLiteral("612");
        c.uso_cfdi = QStringLiteral("G03");
        c.forma_pago = QStringLiteral("03");
        c.metodo_pago = QStringLiteral("PUE");
        c.lugar_expedicion = QStringLiteral("44100");
        c.version = random.bounded(10) == 0 ? QStringLiteral("3.3") : QStringLiteral("4.0");
        if (c.version.startsWith(QLatin1String("3.3")))
            c.warnings = {QStringLiteral(
                "⚠️ CFDI 3.3 detectado: procesado, pero se recomienda CFDI 4.0")};
        c.clasificacion = side < 4 ? kIngresos : side < 9 ? kEgresos : kNoClasificado;

        const int lines = 1 + random.bounded(6);
        c.num_conceptos = lines;
        for (int k = 0; k < lines; ++k) {
            Concepto line;
            line.uuid = c.uuid;
            line.clave_prod_serv = QString::number(10000000 + random.bounded(80000000));
            line.cantidad = 1 + random.bounded(20);
            line.clave_unidad = QStringLiteral("H87");
            line.unidad = QStringLiteral("Pieza");
            line.descripcion = QString::fromUtf8(kDescripciones[random.bounded(6)]);
            // Whole cents from 0.00 to 9999.99: a draw of 123456 becomes 1234.56.
            line.valor_unitario = random.bounded(1000000) / 100.0;
            line.importe = line.cantidad * line.valor_unitario;
            // The same amount goes into the line and the invoice's sum, so the invoice agrees with
            // its lines. An importe of 1000 adds 160 of IVA here and 1160 to the total.
            const double iva = line.importe * 0.16;
            line.impuestos_traslado.insert(kTaxIva, iva);
            c.subtotal += line.importe;
            c.iva_trasladado += iva;
            records.concepts.append(line);
        }
        // Has to follow the line loop, which builds up both sums.
        c.total = c.subtotal + c.iva_trasladado;
        records.cfdis.append(c);
    }
    // The counts go in as invalid, duplicates and version 3.3, the order scan() uses. The last is
    // the expected tenth (10,000 of 100,000), not a count of the versions drawn above.
    records.kpis = compute_kpis(records.cfdis, 12, 34, invoices / 10);
    return records;
}

// The window's load: every core, until the finished signal.
Records scan(const QString& dir, double& ms)
{
    ScanRun run = run_scan(dir, std::max(1, QThread::idealThreadCount()));
    ms = run.ms;
    Records records;
    records.cfdis = std::move(run.cfdis);
    records.concepts = std::move(run.concepts);
    // Works on the list already moved into records, since run.cfdis has given up its contents. The
    // KPI time is not part of ms, which was taken from the run before.
    records.kpis = compute_kpis(records.cfdis, run.invalid, run.duplicates, run.cfdi33);
    return records;
}

// Child: loads or synthesises the records, then times one export.
// Prints "RESULT load_ms export_ms export_cpu_ms peak_before_kib peak_kib
// invoices concepts workbook_bytes".
int measure_export(const QString& dir)
{
    double load_ms = 0.0;
    // load_ms stays 0 for synthetic records, as their creation is not a load worth reporting.
    const Records records = dir.isEmpty() ? synthesise(100000) : scan(dir, load_ms);
    // Read before the export because a peak does not go down again: the later reading shows how
    // far the export pushed it beyond loading.
    const long peak_before = peak_memory_kib();

    // Removes the folder and the workbook on return, so the file size has to be read before that.
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("CFDI_report.xlsx"));
    QElapsedTimer clock;
    clock.start();
    const double cpu_start = process_cpu_ms();
    try {
        export_to_excel(path, records.cfdis, records.concepts, records.kpis);
    } catch (const ExportError& error) {
        // No RESULT line is printed on this path, so measure() in the parent rejects the run.
        std::fprintf(stderr, "bench_export_excel: %s\n", error.what());
        return 1;
    }
    const double export_ms = clock.nsecsElapsed() / 1e6;
    const double export_cpu = process_cpu_ms() - cpu_start;
    std::printf("RESULT %.3f %.3f %.3f %ld %ld %lld %lld %lld\n", load_ms, export_ms, export_cpu,
                peak_before, peak_memory_kib(), static_cast<long long>(records.cfdis.size()),
                static_cast<long long>(records.concepts.size()),
                static_cast<long long>(QFileInfo(path).size()));
    return 0;
}

// The vectors get one entry per run for the medians; the three sizes are overwritten and keep the
// last run's values.
struct Runs {
    std::vector<double> load_ms, export_ms, export_cpu_ms, peak_before_kib, peak_kib;
    double invoices = 0, concepts = 0, bytes = 0;
};

// Starts one child per run and appends its figures to out. On false, out may already hold earlier
// runs, so callers drop it.
bool measure(const QString& dir, int runs, Runs& out)
{
    QStringList arguments{QStringLiteral("--measure"), QStringLiteral("export")};
    if (!dir.isEmpty())
        arguments << QStringLiteral("--dir") << dir;
    for (int run = 0; run < runs; ++run) {
        const QStringList f = run_self(arguments).trimmed().split(u' ');
        // Nine fields: the word RESULT and the eight values measure_export() prints. A new value
        // there needs this number and the indexes below changed as well.
        if (f.size() != 9 || f.at(0) != QLatin1String("RESULT"))
            return false;
        out.load_ms.push_back(f.at(1).toDouble());
        out.export_ms.push_back(f.at(2).toDouble());
        out.export_cpu_ms.push_back(f.at(3).toDouble());
        out.peak_before_kib.push_back(f.at(4).toDouble());
        out.peak_kib.push_back(f.at(5).toDouble());
        out.invoices = f.at(6).toDouble();
        out.concepts = f.at(7).toDouble();
        out.bytes = f.at(8).toDouble();
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The children are this same program, so this test must come before the parent's work;
    // otherwise a child would start children of its own.
    if (argument_value(argc, argv, "measure") == QLatin1String("export"))
        return measure_export(argument_value(argc, argv, "dir"));

    int runs =
        argument_value(argc, argv, "runs", qEnvironmentVariable("KONTARO_BENCH_RUNS")).toInt();
    // toInt() gives 0 for empty or unreadable text, so that case lands on the default together
    // with zero and negative numbers.
    if (runs <= 0)
        runs = 3;

    Runs synthetic;
    if (!measure(QString(), runs, synthetic)) {
        std::fputs("bench_export_excel: la exportación sintética falló\n", stderr);
        return 1;
    }
    std::printf("# synthetic: %.0f invoices, %.0f concept lines, workbook %.1f MB\n",
                synthetic.invoices, synthetic.concepts, synthetic.bytes / 1048576.0);
    print_bench(QStringLiteral("excel_export_100k"), median(synthetic.export_ms) / 1000.0, "s");
    // On a shared machine the wall time includes waiting for a core.
    print_bench(QStringLiteral("excel_export_100k_cpu"), median(synthetic.export_cpu_ms) / 1000.0,
                "s");
    print_bench(QStringLiteral("excel_export_100k_peak_rss"), median(synthetic.peak_kib) / 1024.0,
                "MB");
    // The peak before the export began, so this is the cost of synthesising and holding the
    // records.
    print_bench(QStringLiteral("excel_export_100k_records_rss"),
                median(synthetic.peak_before_kib) / 1024.0, "MB");

    for (const QString& corpus : corpus_dirs(argc, argv)) {
        Runs measured;
        if (!measure(corpus, runs, measured)) {
            std::fprintf(stderr, "bench_export_excel: una medición falló en %s\n",
                         qPrintable(corpus));
            // Gives up at the first corpus that fails; figures of earlier ones are already
            // printed.
            return 1;
        }
        auto name = [&](const char* text) {
            return corpus_name(QString::fromLatin1(text), corpus);
        };
        const double scan_ms = median(measured.load_ms);
        const double export_ms = median(measured.export_ms);
        print_bench(name("excel_export_invoices"), measured.invoices, "invoices");
        print_bench(name("excel_export_concepts"), measured.concepts, "lines");
        print_bench(name("excel_export_scan"), scan_ms, "ms");
        print_bench(name("excel_export"), export_ms, "ms");
        print_bench(name("excel_export_cpu"), median(measured.export_cpu_ms), "ms");
        // Ratio of the two medians, not a median of per-run ratios. Below 1 the export beats the
        // load: 500 ms against 2000 ms gives 0.25.
        print_bench(name("excel_export_vs_scan"), export_ms / scan_ms, "x");
        print_bench(name("excel_export_peak_memory"), median(measured.peak_kib) / 1024.0, "MiB");
        print_bench(name("excel_export_loaded_memory"), median(measured.peak_before_kib) / 1024.0,
                    "MiB");
        print_bench(name("excel_export_size"), measured.bytes / 1048576.0, "MiB");
    }
    return 0;
}
