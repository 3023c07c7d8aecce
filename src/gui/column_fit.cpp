#include "gui/column_fit.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

namespace kontaro {

namespace {

// Qt measures a thousand rows of each column by default; the first rows show
// the widths as well, at a tenth of the cost.
constexpr int kRowsMeasured = 100;

const QString kPendingFitName = QStringLiteral("pending_column_fit");

void fit_now(QTableView* table, int max_width)
{
    // The vertical header's precision is the number of rows a column's
    // width is measured over.
    table->verticalHeader()->setResizeContentsPrecision(kRowsMeasured);
    table->resizeColumnsToContents();
    QHeaderView* header = table->horizontalHeader();
    for (int section = 0; section < header->count(); ++section) {
        if (header->sectionSize(section) > max_width)
            header->resizeSection(section, max_width);
    }
}

// Waits on a table for its first show.
class PendingFit final : public QObject {
public:
    PendingFit(QTableView* table, int width) : QObject(table), max_width(width)
    {
        setObjectName(kPendingFitName);
        table->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            done = true;
            fit_now(static_cast<QTableView*>(watched), max_width);
            deleteLater();
        }
        return false;
    }

    int max_width;
    bool done = false;
};

PendingFit* pending_fit(const QTableView* table)
{
    // Named, since a class without its own meta-object cannot be looked for.
    for (QObject* child :
         table->findChildren<QObject*>(kPendingFitName, Qt::FindDirectChildrenOnly)) {
        auto* fit = static_cast<PendingFit*>(child);
        if (!fit->done)
            return fit;
    }
    return nullptr;
}

} // namespace

void fit_columns_when_shown(QTableView* table, int max_width)
{
    if (table->isVisible()) {
        delete pending_fit(table);
        fit_now(table, max_width);
    } else if (PendingFit* waiting = pending_fit(table)) {
        waiting->max_width = max_width;
    } else {
        new PendingFit(table, max_width);
    }
}

bool has_pending_fit(const QTableView* table)
{
    return pending_fit(table) != nullptr;
}

} // namespace kontaro
