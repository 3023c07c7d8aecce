// The frame shared by the benchmarks that drive the window.
#pragma once

#include "corpus.h"
#include "gui/user_dialogs.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kontaro {
class MainWindow;
}

namespace kontaro::bench {

// Answers the window as a user who loads one corpus folder would: the
// corpus's RFC (or `rfc_answer` once set, to add another), "Seleccionar
// carpeta completa...", the folder; a file to save goes into `save_folder`
// under the name the window proposes. The first message ends the event
// loop; any message not titled as one of `expected_titles` sets `failed`.
class CorpusDialogs final : public UserDialogs {
public:
    CorpusDialogs(QString folder, const char* program);

    QString rfc_answer = QString::fromLatin1(kCorpusUserRfc);
    QString save_folder;
    QStringList expected_titles{QStringLiteral("Procesamiento finalizado")};
    bool failed = false;

    std::optional<QString> ask_text(QWidget*, const QString&, const QString&) override;
    int choose_from_menu(QWidget*, const QStringList&) override { return 1; }
    QStringList open_files(QWidget*, const QString&, const QString&) override { return {}; }
    QString open_directory(QWidget*, const QString&) override { return _folder; }
    QString save_file(QWidget*, const QString&, const QString& proposed, const QString&) override
    {
        return save_folder.isEmpty() ? QString() : save_folder + QLatin1Char('/') + proposed;
    }
    void show_message(QWidget*, MessageKind, const QString& title, const QString& text) override;
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }

private:
    QString _folder;
    const char* _program;
};

// Shows `window` at 1280 x 800 and loads the corpus through its load
// button; false when the load ended with another message than the usual.
bool load_corpus_in_window(MainWindow& window, const CorpusDialogs& dialogs);

// Runs `measure` once per corpus with no display and a throw-away settings
// folder, so the user's own settings are never touched. The corpora come
// from --corpus or KONTARO_BENCH_CORPUS, the runs from --runs or
// KONTARO_BENCH_RUNS (else `default_runs`). The exit status: 2 without a
// corpus, 1 when a measure fails, else 0.
int run_window_benchmark(int argc, char** argv, const char* program, int default_runs,
                         const std::function<int(const QString& corpus, int runs)>& measure);

} // namespace kontaro::bench
