/*
 * Builds the tables for payment receipts, monthly cash flow and owed invoices. The payments page
 * copies each receipt row into standard items that carry both display text and a sort key, and a
 * proxy between model and view sorts by that key and filters by the search box. The cash summary
 * page uses standard items for its months, but its two owed tables go through a read-only model
 * that formats a cell only when the view asks for it. Each page is refilled whole by its setter,
 * and cells are matched to column headings by position alone.
 */
#include "gui/payment_pages.h"

#include "core/payment_columns.h"
#include "core/text_format.h"
#include "gui/column_fit.h"
#include "gui/elided_tool_tip.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

namespace kontaro {

namespace {

// Amounts show as money and sort by value.
constexpr int kSortRole = Qt::UserRole + 1;

// The text is stored a second time under the sort role because the payments proxy compares that
// role and not the displayed one.
QStandardItem* text_item(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setData(text, kSortRole);
    item->setEditable(false);
    return item;
}

// A missing amount shows blank but still gets a numeric sort key, far below real amounts, so an
// ascending sort gives blank, -5, 0, 1200. A zero is a value, not a gap: it is formatted and sorts
// among the numbers.
QStandardItem* money_item(std::optional<double> value)
{
    auto* item = new QStandardItem(value ? format_money(*value) : QString());
    item->setData(value ? *value : -1e300, kSortRole);
    item->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    item->setEditable(false);
    return item;
}

// The key is converted to double so that it has the same type as the key of a missing count, and
// the whole column compares as numbers.
QStandardItem* count_item(std::optional<qint64> value)
{
    auto* item = new QStandardItem(value ? group_thousands(*value) : QString());
    item->setData(value ? double(*value) : -1e300, kSortRole);
    item->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    item->setEditable(false);
    return item;
}

// Year first and zero-padded, so comparing the texts also orders the dates: "2024-05-09 18:00"
// comes before "2024-05-10 07:00". The payments table relies on this, as its date cells sort as
// text. A missing date gives an empty string.
QString date_text(const std::optional<QDateTime>& fecha)
{
    return fecha ? fecha->toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

// The view does not take ownership of the model, so callers give the model a parent of its own.
// Sorting stays off here; a caller that wants it turns it on.
QTableView* new_table(const char* name, QAbstractItemModel* model, QWidget* parent)
{
    auto* table = new QTableView(parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setModel(model);
    show_cut_off_texts(table);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Buckets are walked by number, so the AgeBucket values must run from 0 to kAgeBucketCount - 1 and
// match the positions in saldo_por_antiguedad. The note on invoices left out of the sums appears
// only when there is at least one.
void show_owed_totals(QLabel* totals, const OwedTable& table)
{
    QStringList parts;
    for (int bucket = 0; bucket < kAgeBucketCount; ++bucket)
        parts.append(QStringLiteral("%1 días: <b>%2</b>")
                         .arg(age_bucket_label(AgeBucket(bucket)),
                              format_money(table.saldo_por_antiguedad[std::size_t(bucket)])));
    QString text = QStringLiteral("Saldo en pesos por antigüedad — ") +
                   parts.join(QStringLiteral(" · ")) +
                   QStringLiteral(" · Total: <b>%1</b>").arg(format_money(table.saldo_total));
    if (table.sin_tipo_cambio > 0)
        text += QStringLiteral(" (%1 sin tipo de cambio fuera de las sumas)")
                    .arg(group_thousands(table.sin_tipo_cambio));
    totals->setText(text);
}

// The order of these cells must follow cash_column_names(), since nothing else ties a figure to
// its heading. The items have no owner until the caller appends the row to a model.
QList<QStandardItem*> cash_row(const QString& label, const CashFigures& figures)
{
    return {text_item(label),
            money_item(figures.ingresos_cobrados),
            money_item(figures.iva_trasladado_cobrado),
            money_item(figures.iva_retenido_clientes),
            money_item(figures.isr_retenido_clientes),
            money_item(figures.egresos_pagados),
            money_item(figures.iva_acreditable_pagado),
            money_item(figures.iva_retenido_proveedores),
            money_item(figures.isr_retenido_proveedores),
            money_item(figures.iva_estimado()),
            count_item(figures.pagos_sin_factura),
            count_item(figures.sin_tipo_cambio)};
}

} // namespace

// The rows of one "Por cobrar" or "Por pagar" table, in load order; each
// cell's text is made when it is shown.
class OwedTableModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The reset makes attached views drop their indexes and read the row count again. The table is
    // shared as const, so rows cannot change under a view; new content means calling this again
    // with another table.
    void set_table(std::shared_ptr<const OwedTable> table)
    {
        beginResetModel();
        _table = std::move(table);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // Zero under a valid parent keeps the model flat, and a model that has not been given a
        // table yet counts as empty.
        return parent.isValid() || !_table ? 0 : int(_table->rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(owed_column_names().size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole &&
            section < owed_column_names().size())
            return owed_column_names().at(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!_table || !index.isValid() || index.row() >= rowCount())
            return {};
        // Columns 7 to 11 are the four amounts and the days, aligned right like numbers. The range
        // repeats the numbering of the switch below, so moving a column means changing both, as
        // well as owed_column_names().
        const bool amount = index.column() >= 7 && index.column() <= 11;
        if (role == Qt::TextAlignmentRole)
            return amount ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
        if (role != Qt::DisplayRole)
            return {};
        const OwedInvoice& owed = _table->rows[std::size_t(index.row())];
        const auto money = [](std::optional<double> value) {
            return value ? format_money(*value) : QString();
        };
        switch (index.column()) {
        case 0:
            return owed.uuid;
        case 1:
            return date_text(owed.fecha);
        case 2:
            return owed.serie;
        case 3:
            return owed.folio;
        case 4:
            return owed.rfc;
        case 5:
            return owed.nombre;
        case 6:
            return owed.moneda;
        case 7:
            return money(owed.total);
        case 8:
            return money(owed.pagado);
        case 9:
            return money(owed.saldo);
        case 10:
            return money(owed.saldo_pesos);
        case 11:
            return owed.dias ? group_thousands(*owed.dias) : QString();
        // Takes the age column, 12, and any column after it: a heading added at the end would show
        // the age label until it gets its own case.
        default:
            return age_bucket_label(owed.antiguedad);
        }
    }

private:
    std::shared_ptr<const OwedTable> _table;
};

PaymentsPage::PaymentsPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* search_row = new QHBoxLayout;
    search_row->addWidget(new QLabel(QStringLiteral("Buscar:"), this));
    _search_edit = new QLineEdit(this);
    _search_edit->setObjectName(QStringLiteral("payments_search"));
    _search_edit->setClearButtonEnabled(true);
    _search_edit->setAccessibleName(QStringLiteral("Buscar pagos"));
    _search_edit->setToolTip(
        QStringLiteral("Filtra los pagos: el texto se busca en todas las columnas, sin "
                       "distinguir mayúsculas"));
    search_row->addWidget(_search_edit);
    layout->addLayout(search_row);

    _model = new QStandardItemModel(this);
    _model->setHorizontalHeaderLabels(payment_column_names());
    _proxy = new QSortFilterProxyModel(this);
    _proxy->setSourceModel(_model);
    _proxy->setSortRole(kSortRole);
    // -1 makes the filter look at every column, and a row stays if any one of its cells matches.
    // It matches the displayed text, so an amount is found as it is formatted.
    _proxy->setFilterKeyColumn(-1);
    _proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    _table = new_table("payments_table", _proxy, this);
    _table->setSortingEnabled(true);
    // Column 0 is the payment date, so the page opens with the oldest payment first and undated
    // ones above it.
    _table->sortByColumn(0, Qt::AscendingOrder);
    layout->addWidget(_table);
    connect(_search_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Escaping makes the typed text literal: "1.5" finds "1.5" and not "115". The case option
        // is given again because a new expression brings its own options and replaces the earlier
        // setting.
        _proxy->setFilterRegularExpression(QRegularExpression(
            QRegularExpression::escape(text), QRegularExpression::CaseInsensitiveOption));
    });
}

void PaymentsPage::set_receipts(const PaymentList& receipts)
{
    // With dynamic sorting on, the proxy would place each appended row in order as it arrives. It
    // is off during the refill, and the rows are sorted and filtered together at the end.
    _proxy->setDynamicSortFilter(false);
    // Removing the rows keeps the heading labels, which clear() would drop too.
    _model->removeRows(0, _model->rowCount());
    for (const PaymentRow& row : payment_rows(receipts)) {
        // Cells follow the order of payment_column_names(). The installment number is rewrapped as
        // an optional qint64 so that an absent one stays blank instead of becoming 0.
        _model->appendRow(
            {text_item(date_text(row.fecha_pago)), text_item(row.uuid_pago), text_item(row.emisor),
             text_item(row.receptor), text_item(row.forma_pago), text_item(row.moneda),
             money_item(row.monto), text_item(row.uuid_factura),
             count_item(row.parcialidad ? std::optional<qint64>(*row.parcialidad) : std::nullopt),
             money_item(row.saldo_anterior), money_item(row.importe_pagado),
             money_item(row.saldo_insoluto), text_item(row.clasificacion)});
    }
    _proxy->setDynamicSortFilter(true);
    _proxy->invalidate();
    // Widths are fitted only once, at the first refill that brings rows; later refills leave them
    // as the user set them. The source model is counted, so a search that hides every row does not
    // delay the fit.
    if (!_columns_fitted && _model->rowCount() > 0) {
        fit_columns_when_shown(_table);
        _columns_fitted = true;
    }
}

CashSummaryPage::CashSummaryPage(QWidget* parent) : QWidget(parent)
{
    // Three tables of their own, each on a tab with the whole page's height:
    // stacked, each showed two or three rows.
    auto* layout = new QVBoxLayout(this);
    _sections = new QTabWidget(this);
    _sections->setObjectName(QStringLiteral("resumen_tabs"));
    _sections->setDocumentMode(true);
    layout->addWidget(_sections);

    auto* months_page = new QWidget(_sections);
    auto* months_layout = new QVBoxLayout(months_page);
    auto* title = new QLabel(
        QStringLiteral("<b>Flujo de efectivo por mes</b> — facturas PUE en el mes de su fecha, "
                       "pagos en el de su FechaPago, en pesos. El IVA estimado del mes es una "
                       "estimación, no una declaración."),
        months_page);
    title->setWordWrap(true);
    months_layout->addWidget(title);
    _months_model = new QStandardItemModel(this);
    _months_model->setHorizontalHeaderLabels(cash_column_names());
    _months = new_table("cash_table", _months_model, months_page);
    months_layout->addWidget(_months);
    _sections->addTab(months_page, QStringLiteral("Flujo por mes"));

    // The pointers are taken by reference because the block fills in the page's own fields. Its
    // tab is added untitled, as the title depends on the row count.
    const auto owed_block = [&](const char* name, OwedTableModel*& model, QTableView*& table,
                                QLabel*& totals) {
        auto* page = new QWidget(_sections);
        auto* page_layout = new QVBoxLayout(page);
        model = new OwedTableModel(this);
        table = new_table(name, model, page);
        page_layout->addWidget(table);
        totals = new QLabel(page);
        totals->setWordWrap(true);
        page_layout->addWidget(totals);
        _sections->addTab(page, QString());
    };
    // The order of these calls fixes the tab positions, 1 and 2 after the months tab at 0, that
    // _show_section_titles() uses.
    owed_block("por_cobrar_table", _por_cobrar_model, _por_cobrar, _por_cobrar_totals);
    owed_block("por_pagar_table", _por_pagar_model, _por_pagar, _por_pagar_totals);
    _show_section_titles({}, {});
}

// Three rows give "Por cobrar (3)", and an empty table gives the name alone, which is also what
// the constructor shows before any data.
void CashSummaryPage::_show_section_titles(const OwedTable& por_cobrar, const OwedTable& por_pagar)
{
    const auto title = [](const QString& name, const OwedTable& table) {
        return table.rows.empty() ? name
                                  : QStringLiteral("%1 (%2)").arg(
                                        name, group_thousands(qint64(table.rows.size())));
    };
    _sections->setTabText(1, title(QStringLiteral("Por cobrar"), por_cobrar));
    _sections->setTabText(2, title(QStringLiteral("Por pagar"), por_pagar));
}

void CashSummaryPage::set_views(const PaymentViews& views)
{
    _months_model->removeRows(0, _months_model->rowCount());
    for (const CashMonth& month : views.resumen.months)
        _months_model->appendRow(cash_row(month.key(), month.figures));
    // The total is an ordinary last row. It stays at the bottom because sorting is never enabled
    // on this table.
    QList<QStandardItem*> total = cash_row(QStringLiteral("Total"), views.resumen.total);
    for (QStandardItem* item : total) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    _months_model->appendRow(total);
    fit_columns_when_shown(_months);
    const std::pair<OwedTableModel*, const OwedTable*> owed[] = {
        {_por_cobrar_model, &views.por_cobrar}, {_por_pagar_model, &views.por_pagar}};
    // Each model gets its own copy, so `views` need not outlive this call.
    for (const auto& [model, table] : owed)
        model->set_table(std::make_shared<const OwedTable>(*table));
    show_owed_totals(_por_cobrar_totals, views.por_cobrar);
    show_owed_totals(_por_pagar_totals, views.por_pagar);
    _show_section_titles(views.por_cobrar, views.por_pagar);
    // Once, when the first rows come: after that the widths are the user's.
    for (QTableView* table : {_por_cobrar, _por_pagar}) {
        // The models were filled above, so this counts the new rows. The flag lives on each table
        // because one may get its first rows in a later call than the other.
        if (!table->property("columns_fitted").toBool() && table->model()->rowCount() > 0) {
            fit_columns_when_shown(table);
            table->setProperty("columns_fitted", true);
        }
    }
}

} // namespace kontaro
