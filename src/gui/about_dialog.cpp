/*
 * Fills the whole box in the constructor, from top to bottom: icon and version, description,
 * library table, close button. The table's rows come from application_library_versions(), which
 * puts two entries of its own ahead of the core's, so list order is row order. The widgets and the
 * outer layout belong to the dialog and are deleted with it.
 */
#include "gui/about_dialog.h"

#include "core/version.h"
#include "gui/main_window.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <qcustomplot.h>

namespace kontaro {

QList<LibraryVersion> application_library_versions()
{
    // Qt's version is asked of the library loaded at run time, while QCustomPlot's is a macro
    // fixed at compile time.
    QList<LibraryVersion> libraries = {
        {QStringLiteral("Qt"), QString::fromLatin1(qVersion()),
         QStringLiteral("LGPL-3.0-only OR GPL-2.0-or-later")},
        {QStringLiteral("QCustomPlot"), QStringLiteral(QCUSTOMPLOT_VERSION_STR),
         QStringLiteral("GPL-3.0-or-later")},
    };
    libraries += core_library_versions();
    return libraries;
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Acerca de Kontaro"));
    setObjectName(QStringLiteral("about_dialog"));
    auto* layout = new QVBoxLayout(this);

    auto* heading = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(application_icon().pixmap(64, 64));
    heading->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("<b style='font-size:16pt'>Kontaro</b><br>Versión ") +
                                 application_version(),
                             this);
    title->setObjectName(QStringLiteral("about_version"));
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    heading->addWidget(title, 1);
    // The row was made without a parent; adding it here hands it to the outer layout.
    layout->addLayout(heading);

    auto* description = new QLabel(
        QStringLiteral("Convierte las facturas electrónicas CFDI (XML 3.3 y 4.0) en tablas de "
                       "ingresos y egresos, KPI, un libro de Excel y un reporte PDF.\n"
                       "Zorvek. Licencia: GPL-3.0-or-later."),
        this);
    description->setWordWrap(true);
    layout->addWidget(description);

    layout->addWidget(new QLabel(QStringLiteral("Bibliotecas:"), this));
    const QList<LibraryVersion> libraries = application_library_versions();
    // Sized from the list, so another library needs no change here; the three columns match the
    // fields copied into `cells`.
    auto* table = new QTableWidget(static_cast<int>(libraries.size()), 3, this);
    table->setObjectName(QStringLiteral("library_table"));
    table->setAccessibleName(QStringLiteral("Bibliotecas, versiones y licencias"));
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Biblioteca"), QStringLiteral("Versión"), QStringLiteral("Licencia")});
    for (int row = 0; row < libraries.size(); ++row) {
        const LibraryVersion& library = libraries.at(row);
        const QString cells[] = {library.name, library.version, library.licence};
        // The table takes ownership of each item.
        for (int column = 0; column < 3; ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // Comes after the cells are filled, since widths are measured from their texts; the last
    // column still stretches over the width left.
    table->resizeColumnsToContents();
    table->setMinimumWidth(520);
    layout->addWidget(table);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so its click arrives as rejected().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace kontaro
