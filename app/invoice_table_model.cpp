/*
 * Puts an InvoiceTable behind a Qt table model, and that model behind a sorting and filtering
 * proxy. Counts come from the model's own table member and the column names fetched at
 * construction, so new rows arrive as a new source model.
 */
#include "invoice_table_model.h"

namespace kontaro {

CFDISourceModel::CFDISourceModel(const InvoiceTable& table, QObject* parent)
    : QAbstractTableModel(parent), _table(table), _columns(InvoiceTable::column_names())
{
}

int CFDISourceModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : _table.row_count();
}

int CFDISourceModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_columns.size());
}

QVariant CFDISourceModel::data(const QModelIndex& /*index*/, int /*role*/) const
{
    return {};
}

QVariant CFDISourceModel::headerData(int /*section*/, Qt::Orientation /*orientation*/,
                                     int /*role*/) const
{
    return {};
}

CFDITableModel::CFDITableModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void CFDITableModel::set_source(const InvoiceTable& table)
{
    QAbstractItemModel* previous = sourceModel();
    setSourceModel(new CFDISourceModel(table, this));
    // Deleted only after the proxy has switched, so it never refers to a freed model; on the first
    // call this is null and nothing happens.
    delete previous;
}

}  // namespace kontaro
