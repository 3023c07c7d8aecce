#include "gui/invoice_table_page.h"

#include "core/invoice_table_model.h"
#include "core/text_format.h"
#include "gui/column_fit.h"
#include "gui/elided_tool_tip.h"

#include <QAction>
#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace kontaro {

namespace {

// Widest a column gets when fitted to its texts; the user may widen it further.
constexpr int kMaxFittedColumnWidth = 320;

// Rows measured when the columns are fitted (the visible ones first). Qt's
// default of 1,000 rows spends a sixth of a large load measuring texts that
// the first couple of hundred rows already show the widths of.
constexpr int kFittedRows = 200;

// The page's model: cancelled invoices keep their rows, greyed and struck
// through, so that the user sees why they are missing from the figures.
class MarkedInvoiceModel : public CFDITableModel {
public:
    using CFDITableModel::CFDITableModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        if ((role == Qt::ForegroundRole || role == Qt::FontRole) &&
            CFDITableModel::data(index, CFDISourceModel::CancelledRole).toBool()) {
            if (role == Qt::ForegroundRole)
                return QBrush(QColor(0x9E, 0x9E, 0x9E));
            QFont struck;
            struck.setStrikeOut(true);
            return struck;
        }
        return CFDITableModel::data(index, role);
    }
};

} // namespace

InvoiceTablePage::InvoiceTablePage(QObject* model_parent, bool with_tipo_filter, QWidget* parent)
    : QWidget(parent)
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
    if (with_tipo_filter) {
        auto* tipo_label = new QLabel(QStringLiteral("Tipo:"), this);
        _tipo_filter = new QComboBox(this);
        _tipo_filter->setObjectName(QStringLiteral("tipo_filter"));
        _tipo_filter->setAccessibleName(QStringLiteral("Tipo"));
        _tipo_filter->setToolTip(
            QStringLiteral("Muestra solo los comprobantes de un tipo: I ingreso, E egreso, "
                           "N nómina, T traslado, P pago"));
        _tipo_filter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        _tipo_filter->addItem(QStringLiteral("Todos"), QString());
        tipo_label->setBuddy(_tipo_filter);
        search_row->addSpacing(12);
        search_row->addWidget(tipo_label);
        search_row->addWidget(_tipo_filter);
    }
    search_row->addSpacing(12);
    _row_count = new QLabel(this);
    _row_count->setObjectName(QStringLiteral("row_count_label"));
    _row_count->setStyleSheet(QStringLiteral("color: gray;"));
    search_row->addWidget(_row_count);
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
    _model = new MarkedInvoiceModel(model_parent);
    _table->setModel(_model);
    show_cut_off_texts(_table);
    layout->addWidget(_table);
    _row_noun = with_tipo_filter ? QStringLiteral("comprobantes") : QStringLiteral("facturas");
    // Searching and choosing a type change the rows on show without a new
    // table: the count follows every change of the proxy's rows.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(_model, signal, this, &InvoiceTablePage::_show_row_count);
    connect(_model, &QAbstractItemModel::modelReset, this, &InvoiceTablePage::_show_row_count);
    connect(_model, &QAbstractItemModel::layoutChanged, this, &InvoiceTablePage::_show_row_count);
    _show_row_count();

    connect(_search_edit, &QLineEdit::textChanged, this, &InvoiceTablePage::_on_search_changed);
    if (_tipo_filter) {
        connect(_tipo_filter, &QComboBox::currentIndexChanged, this, [this](int index) {
            _model->set_tipo_filter(_tipo_filter->itemData(index).toString());
        });
    }
}

void InvoiceTablePage::set_rows(const InvoiceTable& table)
{
    _model->set_source(table);
    _after_new_rows(table);
}

void InvoiceTablePage::set_rows(const InvoiceTable& table,
                                std::shared_ptr<const CellTexts> record_texts)
{
    _model->set_source(table, std::move(record_texts));
    _after_new_rows(table);
}

void InvoiceTablePage::_show_row_count()
{
    const int shown = _model->rowCount();
    const QAbstractItemModel* source = _model->sourceModel();
    const int all = source != nullptr ? source->rowCount() : 0;
    const QString rows = QStringLiteral("%1 %2").arg(group_thousands(all), _row_noun);
    _row_count->setText(
        shown == all ? rows : QStringLiteral("%1 de %2").arg(group_thousands(shown), rows));
}

void InvoiceTablePage::_after_new_rows(const InvoiceTable& table)
{
    if (!_pending_header.isEmpty())
        _apply_pending_header();
    if (_tipo_filter)
        _refresh_tipo_filter(table);
    // Fit the columns to the first rows the page gets; after that the widths
    // are the user's.
    if (!_columns_fitted && table.row_count() > 0) {
        _columns_fitted = true;
        fit_columns_when_shown(_table, kMaxFittedColumnWidth);
    }
}

// The header's state is kept as text, "<sort column> <order> <width>...":
// QHeaderView's own saved state, put back before the view is laid out,
// leaves it without columns.
QByteArray InvoiceTablePage::header_state() const
{
    // Before its first rows the table has no columns: what was restored
    // still stands.
    const QHeaderView* header = _table->horizontalHeader();
    if (_model->columnCount() == 0)
        return _pending_header;
    // A page never opened has default widths, not the user's: the next
    // start fits them again.
    if (has_pending_fit(_table))
        return QByteArray();
    QByteArray state = QByteArray::number(header->sortIndicatorSection()) + ' ' +
                       QByteArray::number(int(header->sortIndicatorOrder()));
    for (int section = 0; section < header->count(); ++section)
        state += ' ' + QByteArray::number(header->sectionSize(section));
    return state;
}

void InvoiceTablePage::restore_header_state(const QByteArray& state)
{
    _pending_header = state;
    if (_model->columnCount() > 0)
        _apply_pending_header();
}

void InvoiceTablePage::_apply_pending_header()
{
    const QByteArray state = std::exchange(_pending_header, QByteArray());
    QHeaderView* header = _table->horizontalHeader();
    const QList<QByteArray> fields = state.split(' ');
    const int columns = _model->columnCount();
    if (fields.size() != columns + 2 || header->count() != columns)
        return;
    std::vector<int> numbers;
    for (const QByteArray& field : fields) {
        bool ok = false;
        numbers.push_back(field.toInt(&ok));
        if (!ok)
            return;
    }
    const int sort_column = numbers[0];
    const int order = numbers[1];
    constexpr int kMaxColumnWidth = 5000;
    const bool widths_ok = std::all_of(numbers.begin() + 2, numbers.end(), [](int width) {
        return width > 0 && width <= kMaxColumnWidth;
    });
    if (sort_column < -1 || sort_column >= columns || (order != 0 && order != 1) || !widths_ok)
        return;
    for (int section = 0; section < columns; ++section)
        header->resizeSection(section, numbers[size_t(section) + 2]);
    _columns_fitted = true;
    // With sorting on, the view sorts its rows as the indicator moves.
    header->setSortIndicator(sort_column, Qt::SortOrder(order));
}

void InvoiceTablePage::_refresh_tipo_filter(const InvoiceTable& table)
{
    // A handful of types over up to every record of the load.
    std::vector<QString> seen;
    for (int row = 0; row < table.row_count(); ++row) {
        const QString& tipo = table.record(row).tipo;
        if (std::find(seen.begin(), seen.end(), tipo) == seen.end())
            seen.push_back(tipo);
    }
    const std::set<QString> present(seen.begin(), seen.end());
    const QString chosen = _model->tipo_filter();
    QSignalBlocker quiet(_tipo_filter);
    while (_tipo_filter->count() > 1)
        _tipo_filter->removeItem(1);
    for (const QString& tipo : present) {
        if (!tipo.isEmpty())
            _tipo_filter->addItem(tipo, tipo);
    }
    // A type the new rows no longer hold would show an empty page with no
    // way to tell why: the filter goes back to "Todos".
    const int index = chosen.isEmpty() ? 0 : _tipo_filter->findData(chosen);
    _tipo_filter->setCurrentIndex(std::max(index, 0));
    _model->set_tipo_filter(_tipo_filter->currentData().toString());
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
        _search_edit->setToolTip(_search_tool_tip);
        _search_edit->removeAction(_search_warning);
        return;
    }
    const bool dark = palette().color(QPalette::Base).lightness() < 128;
    const QString red = dark ? QStringLiteral("#F28B82") : QStringLiteral("#D93025");
    _search_edit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; }").arg(red));
    const QString hint =
        QStringLiteral("El patrón de búsqueda está incompleto o no es válido; "
                       "se siguen mostrando los resultados de la última búsqueda válida.");
    // The box's own tool tip comes back once the pattern is valid again.
    _search_tool_tip = _search_edit->toolTip();
    _search_edit->setToolTip(hint);
    if (!_search_warning) {
        _search_warning =
            new QAction(style()->standardIcon(QStyle::SP_MessageBoxWarning), hint, this);
        _search_warning->setToolTip(hint);
    }
    _search_edit->addAction(_search_warning, QLineEdit::TrailingPosition);
}

} // namespace kontaro
