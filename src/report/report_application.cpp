/*
 * Sets the platform variable when it is unset or empty, before constructing the QApplication that
 * reads it.
 */
#include "report/report_application.h"

#include <QApplication>

namespace kontaro {

std::unique_ptr<QCoreApplication> create_report_application(int& argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace kontaro
