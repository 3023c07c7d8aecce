/*
 * Drives the main window through corpus loads without a user. run_window_benchmark() prepares the
 * environment and calls the measure for each corpus; load_corpus_in_window() clicks the button and
 * waits in the event loop until CorpusDialogs receives a message and quits it.
 */
#include "window_bench.h"

#include "bench_support.h"
#include "gui/main_window.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

namespace kontaro::bench {

CorpusDialogs::CorpusDialogs(QString folder, const char* program)
    : _folder(std::move(folder)), _program(program)
{
}

std::optional<QString> CorpusDialogs::ask_text(QWidget*, const QString&, const QString&)
{
    return rfc_answer;
}

void CorpusDialogs::show_message(QWidget*, MessageKind, const QString& title, const QString& text)
{
    if (!expected_titles.contains(title)) {
        std::fprintf(stderr, "%s: mensaje inesperado: %s: %s\n", _program, qPrintable(title),
                     qPrintable(text));
        // Nothing here clears the flag, so a reused object keeps reporting failure.
        failed = true;
    }
    QCoreApplication::quit();
}

// The window must use this same dialogs object, or its message would not end the loop entered
// here.
bool load_corpus_in_window(MainWindow& window, const CorpusDialogs& dialogs)
{
    window.resize(1280, 800);
    window.show();
    QCoreApplication::processEvents();
    window.findChild<QPushButton*>(QStringLiteral("load_button"))->click();
    QCoreApplication::exec();
    return !dialogs.failed;
}

int run_window_benchmark(int argc, char** argv, const char* program, int default_runs,
                         const std::function<int(const QString& corpus, int runs)>& measure)
{
    // The platform is chosen when QApplication is constructed, so this must come first; a value
    // already set wins.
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
    // toInt() yields 0 for missing or non-numeric text, so "abc" and "-3" both fall back to the
    // default.
    if (runs <= 0)
        runs = default_runs;
    for (const QString& corpus : corpora) {
        if (measure(corpus, runs) != 0)
            return 1;
    }
    return 0;
}

} // namespace kontaro::bench
