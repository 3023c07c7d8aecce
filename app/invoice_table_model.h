// Models of the "Ingresos" and "Egresos" pages.
#pragma once

#include "kpis.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

namespace kontaro {

// Read-only model over one invoice table.
class CFDISourceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CFDISourceModel(const InvoiceTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    const InvoiceTable& table() const { return _table; }

private:
    InvoiceTable _table;
    QStringList _columns;
};

// Filtering and sorting proxy; owns its source model.
class CFDITableModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CFDITableModel(QObject* parent = nullptr);

    // Wraps `table` in a new CFDISourceModel that replaces the previous one.
    void set_source(const InvoiceTable& table);
};

}  // namespace kontaro
