// The "Acerca de Kontaro" box: the version, what the program does, and every
// library it is built with, with its version and licence.
#pragma once

#include "core/library_versions.h"

#include <QDialog>

namespace kontaro {

// Qt and QCustomPlot, then the core's libraries.
QList<LibraryVersion> application_library_versions();

class AboutDialog : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutDialog)
public:
    // The libraries' table is reached by its object name, "library_table".
    explicit AboutDialog(QWidget* parent = nullptr);
};

} // namespace kontaro
