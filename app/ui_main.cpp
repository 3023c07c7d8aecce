/*
 * Builds the main window and runs the application around it; run_app() returns the event loop's
 * exit code.
 */
#include "ui_main.h"

#include "user_dialogs.h"

#include <QApplication>

namespace kontaro {

MainWindow::MainWindow(std::unique_ptr<UserDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent), _dialogs(dialogs ? std::move(dialogs) : std::make_unique<QtUserDialogs>())
{
    setWindowTitle(QStringLiteral("Kontaro"));
}

MainWindow::~MainWindow() = default;

int run_app()
{
    // QApplication keeps a reference to argc, so it must outlive app.
    int argc = 0;
    QApplication app(argc, nullptr);
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    return app.exec();
}

}  // namespace kontaro
