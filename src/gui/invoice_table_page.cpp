#include "gui/invoice_table_page.h"

#include "core/invoice_table_model.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace kontaro {

namespace {

// Widest a column gets when fitted to its texts; the user may widen it further.
constexpr int kMaxFittedColumnWidth = 320;

// Rows measured when the columns are fitted (the visible ones first). Qt's
// default of 1,000 rows spends a sixth of a large load measuring texts that
// the first couple of hundred rows already show the widths of.
constexpr int kFittedRows = 200;

} // namespace

InvoiceTablePage::InvoiceTablePage(QObject* model_parent, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);

    auto* search_row = new QHBoxLayout;
    auto* search_label = new QLabel(QStringLiteral("Buscar:"), this);
    _search_edit = new QLineEdit(this);
    _search_edit->setObjectName(QStringLiteral("search_edit"));
    _search_edit->setPlaceholderText(QStringLiteral("UUID, RFC, nombre, folio\u2026"));
    _search_edit->setClearButtonEnabled(true);
    search_label->setBuddy(_search_edit);
    search_row->addWidget(search_label);
    search_row->addWidget(_search_edit);
    layout->addLayout(search_row);

    _table = new QTableView(this);
    _table->setObjectName(QStringLiteral("table"));
    QHeaderView* header = _table->horizontalHeader();
    // No column is sorted until the user clicks one: rows keep the scan order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    _table->setSortingEnabled(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setResizeContentsPrecision(kFittedRows);
    header->setStretchLastSection(true);
    _table->setAlternatingRowColors(true);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setWordWrap(false);
    _model = new CFDITableModel(model_parent);
    _table->setModel(_model);
    layout->addWidget(_table);

    connect(_search_edit, &QLineEdit::textChanged, this, &InvoiceTablePage::_on_search_changed);
}

void InvoiceTablePage::set_rows(const InvoiceTable& table)
{
    set_rows(table, build_cell_texts(table));
}

void InvoiceTablePage::set_rows(const InvoiceTable& table, CellTexts texts)
{
    _model->set_source(table, std::move(texts));
    // Fit the columns to the first rows the page gets; after that the widths
    // are the user's.
    if (!_columns_fitted && table.row_count() > 0) {
        _columns_fitted = true;
        _table->resizeColumnsToContents();
        QHeaderView* header = _table->horizontalHeader();
        for (int section = 0; section < header->count(); ++section)
            header->resizeSection(section,
                                  std::min(header->sectionSize(section), kMaxFittedColumnWidth));
    }
}

void InvoiceTablePage::_on_search_changed(const QString& text)
{
    _mark_search(!_model->set_search_text(text));
}

void InvoiceTablePage::_mark_search(bool invalid)
{
    if (invalid == _search_invalid)
        return;
    _search_invalid = invalid;
    if (!invalid) {
        _search_edit->setStyleSheet(QString());
        _search_edit->setToolTip(QString());
        _search_edit->removeAction(_search_warning);
        return;
    }
    const bool dark = palette().color(QPalette::Base).lightness() < 128;
    const QString red = dark ? QStringLiteral("#F28B82") : QStringLiteral("#D93025");
    _search_edit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; }").arg(red));
    const QString hint =
        QStringLiteral("El patrón de búsqueda está incompleto o no es válido; "
                       "se siguen mostrando los resultados de la última búsqueda válida.");
    _search_edit->setToolTip(hint);
    if (!_search_warning) {
        _search_warning =
            new QAction(style()->standardIcon(QStyle::SP_MessageBoxWarning), hint, this);
        _search_warning->setToolTip(hint);
    }
    _search_edit->addAction(_search_warning, QLineEdit::TrailingPosition);
}

} // namespace kontaro
