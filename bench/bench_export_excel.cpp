// Workbook export of a big month: 100,000 invoices and about 350,000 concept
// lines, synthesised in memory so that only the export is timed.
#include "exporter_excel.h"
#include "kpis.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <ctime>

#include <cstdio>

using namespace kontaro;

namespace {

const char* const kNombres[] = {
    "Comercializadora del Bajío SA de CV", "Servicios Integrales Peña y Asociados",
    "Distribuidora Núñez de Occidente",    "Papelería y Cómputo La Esperanza",
    "Transportes Rápidos del Norte",       "Consultoría Fiscal Hernández",
};
const char* const kDescripciones[] = {
    "Servicio de mantenimiento preventivo a equipo de cómputo",
    "Papel bond tamaño carta, caja con 10 paquetes",
    "Honorarios por asesoría contable del periodo",
    "Flete local de mercancía, ruta Guadalajara - Zapopan",
    "Licencia anual de software administrativo",
    "Consumo de alimentos",
};

QString rfc(quint32 n)
{
    return QStringLiteral("R%1%2").arg(n % 1000, 3, 10, QLatin1Char('0')).arg(n, 9, 10,
                                                                             QLatin1Char('0'));
}

struct Corpus {
    CfdiList cfdis;
    ConceptoList concepts;
};

Corpus synthesise(int invoices)
{
    QRandomGenerator random(20240131);
    Corpus corpus;
    corpus.cfdis.reserve(invoices);
    corpus.concepts.reserve(invoices * 4);
    const QString own = QStringLiteral("KON010101AB1");
    for (int i = 0; i < invoices; ++i) {
        CFDI c;
        c.uuid = QStringLiteral("%1-%2-4%3-A%4-%5")
                     .arg(random.generate(), 8, 16, QLatin1Char('0'))
                     .arg(random.bounded(0x10000), 4, 16, QLatin1Char('0'))
                     .arg(random.bounded(0x1000), 3, 16, QLatin1Char('0'))
                     .arg(random.bounded(0x1000), 3, 16, QLatin1Char('0'))
                     .arg(random.generate64() & 0xFFFFFFFFFFFFull, 12, 16, QLatin1Char('0'))
                     .toUpper();
        c.fecha = QDateTime(QDate(2024, 1 + random.bounded(12), 1 + random.bounded(28)),
                            QTime(random.bounded(24), random.bounded(60), random.bounded(60)),
                            Qt::UTC);
        c.tipo = QStringLiteral("I");
        c.serie = QStringLiteral("F");
        c.folio = QString::number(i + 1);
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

        // 1 to 6 lines, 3.5 on average.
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
            line.valor_unitario = random.bounded(1000000) / 100.0;
            line.importe = line.cantidad * line.valor_unitario;
            const double iva = line.importe * 0.16;
            line.impuestos_traslado.insert(kTaxIva, iva);
            c.subtotal += line.importe;
            c.iva_trasladado += iva;
            corpus.concepts.append(line);
        }
        c.total = c.subtotal + c.iva_trasladado;
        corpus.cfdis.append(c);
    }
    return corpus;
}

double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

double peak_rss_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main()
{
    const Corpus corpus = synthesise(100000);
    const Kpis kpis = compute_kpis(corpus.cfdis, 12, 34, 10000);
    std::printf("# %lld invoices, %lld concept lines; records alone: %.0f MB peak\n",
                static_cast<long long>(corpus.cfdis.size()),
                static_cast<long long>(corpus.concepts.size()), peak_rss_mb());

    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("CFDI_report.xlsx"));
    QElapsedTimer timer;
    timer.start();
    const double cpu_start = cpu_seconds();
    try {
        export_to_excel(path, corpus.cfdis, corpus.concepts, kpis);
    } catch (const ExportError& error) {
        std::fprintf(stderr, "export failed: %s\n", error.what());
        return 1;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double cpu = cpu_seconds() - cpu_start;

    std::printf("BENCH excel_export_100k %.2f s\n", seconds);
    // On a shared machine the wall time includes waiting for a core.
    std::printf("BENCH excel_export_100k_cpu %.2f s\n", cpu);
    std::printf("BENCH excel_export_100k_peak_rss %.0f MB\n", peak_rss_mb());
    std::printf("BENCH excel_export_100k_file_size %.1f MB\n",
                QFileInfo(path).size() / (1024.0 * 1024.0));
    return 0;
}
