// Writes a benchmark corpus: make_corpus [--seed S] [--monedas] [--pagos] --count N DIR
#include "corpus.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace kontaro::bench;

// Collects the options into one write_corpus call. The exit code is 2 when the count or the folder
// is missing, 1 when writing fails, and 0 both for a new corpus and for one that is reused.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    // A fixed default, so runs without --seed ask for the same corpus and can match its marker.
    quint64 seed = 20240101;
    int count = -1;
    QString dir;
    bool currency_mix = false;
    bool payments = false;
    // Options that take a value consume it with ++i, so the value is not read again as an
    // argument. When an option is repeated, the last one wins.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--seed") && i + 1 < arguments.size())
            seed = arguments.at(++i).toULongLong();
        else if (argument == QLatin1String("--count") && i + 1 < arguments.size())
            count = arguments.at(++i).toInt();
        else if (argument == QLatin1String("--monedas"))
            currency_mix = true;
        else if (argument == QLatin1String("--pagos"))
            payments = true;
        else
            dir = argument;
    }
    // The count starts at -1 to tell "not given" from an explicit 0, which is accepted.
    if (count < 0 || dir.isEmpty()) {
        std::fputs("Uso: make_corpus [--seed S] [--monedas] [--pagos] --count N CARPETA\n"
                   "  --monedas  mezcla MXN, USD y EUR, códigos en minúsculas y monedas\n"
                   "             extranjeras sin TipoCambio utilizable\n"
                   "  --pagos    uno de cada cinco documentos es un comprobante de pago\n"
                   "             timbrado con complemento de pagos\n",
                   stderr);
        return 2;
    }
    CorpusSummary summary;
    // Only a plain corpus can be reused: the marker holds the seed and count but neither flag, so
    // with --monedas or --pagos the files are written again each time.
    if (!currency_mix && !payments && read_corpus_marker(dir, seed, count, summary)) {
        std::printf("La carpeta ya tiene el corpus (semilla %llu, %d archivos).\n",
                    static_cast<unsigned long long>(seed), count);
        return 0;
    }
    if (!write_corpus(dir, seed, count, summary, currency_mix, payments)) {
        std::fprintf(stderr, "make_corpus: no se pudo escribir en %s\n", qPrintable(dir));
        return 1;
    }
    std::printf("%d archivos (%.1f MB): %d aceptados, %d inválidos, %d duplicados, %d CFDI 3.3, "
                "%d conceptos, %d pagos\n",
                summary.files, summary.bytes / 1e6, summary.accepted, summary.invalid,
                summary.duplicates, summary.cfdi33, summary.concepts, summary.payments);
    return 0;
}
