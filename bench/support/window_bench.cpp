#include "window_bench.h"

#include "bench_support.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace kontaro::bench {

int run_window_benchmark(int argc, char** argv, const char* program, int default_runs,
                         const std::function<int(const QString& corpus, int runs)>& measure)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QStringList corpora = corpus_dirs(argc, argv);
    if (corpora.isEmpty()) {
        std::fprintf(stderr, "%s: falta --corpus CARPETA (o KONTARO_BENCH_CORPUS)\n", program);
        return 2;
    }
    int runs =
        argument_value(argc, argv, "runs", qEnvironmentVariable("KONTARO_BENCH_RUNS")).toInt();
    if (runs <= 0)
        runs = default_runs;
    for (const QString& corpus : corpora) {
        if (measure(corpus, runs) != 0)
            return 1;
    }
    return 0;
}

} // namespace kontaro::bench
