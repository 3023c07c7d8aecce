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

// Waits on a table for its first show. A table on a page of a tab widget
// inside another page is not always told it shows; it is always painted,
// so its first paint fits it too, right after.
class PendingFit final : public QObject {
public:
    PendingFit(QTableView* table, int width) : QObject(table), max_width(width), _table(table)
    {
        setObjectName(kPendingFitName);
        table->installEventFilter(this);
        table->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (done)
            return false;
        if (event->type() == QEvent::Show && watched == _table) {
            fit();
        } else if (event->type() == QEvent::Paint && watched == _table->viewport()) {
            // Not within the paint: the columns' new widths repaint the view.
            done = true;
            QMetaObject::invokeMethod(this, &PendingFit::fit, Qt::QueuedConnection);
        }
        return false;
    }

    int max_width;
    bool done = false;

private:
    void fit()
    {
        done = true;
        _table->removeEventFilter(this);
        _table->viewport()->removeEventFilter(this);
        fit_now(_table, max_width);
        deleteLater();
    }

    QTableView* _table;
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
