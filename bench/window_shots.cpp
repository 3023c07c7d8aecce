// Pictures of the window as a user sees it, for looking at what a change did:
// loads a folder through the load button for one RFC, then saves the window
// on every page, in the light and the dark look.
//
//   xvfb-run -s "-screen 0 1366x768x24" build/bench/window_shots \
//       --folder DIR --rfc RFC --out DIR [--size 1090x610]
//
// The settings live in a throw-away folder: the user's own are never touched.
#include "support/bench_support.h"
#include "support/window_bench.h"

#include "core/invoice_table.h"
#include "gui/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

using namespace kontaro;

namespace {

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QString folder = bench::argument_value(argc, argv, "folder");
    const QString rfc = bench::argument_value(argc, argv, "rfc");
    const QString out = bench::argument_value(argc, argv, "out", QStringLiteral("shots"));
    const QStringList size =
        bench::argument_value(argc, argv, "size", QStringLiteral("1280x800")).split(u'x');
    if (folder.isEmpty() || rfc.isEmpty() || size.size() != 2) {
        std::fprintf(stderr, "window_shots: --folder CARPETA --rfc RFC [--out CARPETA] "
                             "[--size ANCHOxALTO]\n");
        return 2;
    }
    QDir().mkpath(out);
    auto dialogs = std::make_unique<bench::CorpusDialogs>(folder, "window_shots");
    dialogs->rfc_answer = rfc;
    bench::CorpusDialogs* answers = dialogs.get();
    MainWindow window(std::move(dialogs));
    window.setMinimumSize(0, 0);
    bench::load_corpus_in_window(window, *answers);
    window.resize(size[0].toInt(), size[1].toInt());
    settle(1500);

    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabs"));
    auto* theme = window.findChild<QComboBox*>(QStringLiteral("theme_selector"));
    const char* looks[] = {"claro", "oscuro"};
    for (int look = 0; look < 2; ++look) {
        theme->setCurrentIndex(look + 1);
        emit theme->activated(look + 1);
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            settle(400);
            const QString name = QStringLiteral("%1/%2-%3.png")
                                     .arg(out)
                                     .arg(tab)
                                     .arg(QString::fromLatin1(looks[look]));
            window.grab().save(name);
            std::printf("%s\n", qPrintable(name));
        }
        // The income page again, scrolled to its amounts.
        tabs->setCurrentIndex(0);
        auto* table = tabs->currentWidget()->findChild<QTableView*>(QStringLiteral("table"));
        table->scrollTo(table->model()->index(0, ColTipoCambio),
                        QAbstractItemView::PositionAtCenter);
        settle(400);
        const QString amounts = QStringLiteral("%1/ingresos-importes-%2.png")
                                    .arg(out, QString::fromLatin1(looks[look]));
        window.grab().save(amounts);
        std::printf("%s\n", qPrintable(amounts));
        // The KPI page again with its details open, scrolled to them.
        tabs->setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("tab_kpis")));
        auto* details = window.findChild<QToolButton*>(QStringLiteral("details_btn"));
        if (!details->isChecked())
            details->click();
        settle(600);
        const QString name =
            QStringLiteral("%1/kpis-detalles-%2.png").arg(out, QString::fromLatin1(looks[look]));
        window.grab().save(name);
        std::printf("%s\n", qPrintable(name));
    }
    return 0;
}
