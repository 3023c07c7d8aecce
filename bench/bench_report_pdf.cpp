// Time to write the PDF report for a busy period: 24 months of income and
// expenses and five clients, so both charts are drawn in full.
#include "report/report_pdf.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kontaro;

namespace {

Kpis busy_period()
{
    Kpis kpis;
    for (int month = 0; month < 24; ++month) {
        const QString key = QStringLiteral("%1-%2")
                                .arg(2023 + month / 12)
                                .arg(month % 12 + 1, 2, 10, QLatin1Char('0'));
        const double ingresos = 850'000.0 + 37'000.0 * (month % 7);
        const double egresos = 610'000.0 + 52'000.0 * (month % 5);
        kpis.ingresos_por_mes << std::make_pair(key, ingresos);
        kpis.egresos_por_mes << std::make_pair(key, egresos);
        kpis.total_ingresos += ingresos;
        kpis.total_egresos += egresos;
    }
    kpis.neto = kpis.total_ingresos - kpis.total_egresos;
    kpis.iva_trasladado = kpis.total_ingresos * 0.16;
    kpis.isr_retenido = 48'210.35;
    kpis.iva_retenido = 51'422.80;
    kpis.ieps = 9'310.00;
    kpis.conteo_cfdi = 14'880;
    const char* clients[] = {"XAXX010101000", "GODE561231GR8", "AAA010101AAA", "BEMJ820304KH2",
                             "CUPU800825569"};
    double amount = 4'100'000.0;
    for (const char* rfc : clients) {
        kpis.top_clientes << std::make_pair(QString::fromLatin1(rfc), amount);
        amount *= 0.62;
    }
    kpis.calidad = {37, 112, 406};
    return kpis;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("CFDI_report.pdf"));
    const Kpis kpis = busy_period();

    // The first run loads fonts and plugins; the median of the rest is the
    // time a user waits after the save dialog.
    constexpr int runs = 7;
    std::vector<double> seconds;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        generate_report(path, {}, kpis, QStringLiteral("GODE561231GR8"));
        if (run > 0)
            seconds.push_back(timer.nsecsElapsed() / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("BENCH report_pdf %.3f s\n", seconds[seconds.size() / 2]);
    std::printf("BENCH report_pdf_size %.0f KiB\n", QFileInfo(path).size() / 1024.0);
    if (argc > 1) { // keep a copy to look at
        const QString copy = QString::fromLocal8Bit(argv[1]);
        QFile::remove(copy);
        QFile::copy(path, copy);
    }
    return 0;
}
