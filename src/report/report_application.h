// The application object a program needs before it writes a report.
#pragma once

#include <QCoreApplication>

#include <memory>

namespace kontaro {

// The report's charts are drawn by a widget library, so writing a report
// needs a QApplication; this creates one for a program without a window, on
// the offscreen platform unless the environment names another, so that no
// display is needed. `argc` and `argv` must outlive the application.
std::unique_ptr<QCoreApplication> create_report_application(int& argc, char** argv);

} // namespace kontaro
