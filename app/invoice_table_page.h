// One invoice page: the search row above a sortable table view.
#pragma once

#include "kpis.h"

#include <QWidget>

class QLineEdit;
class QTableView;

namespace kontaro {

class CFDITableModel;

class InvoiceTablePage : public QWidget {
    Q_OBJECT
public:
    // `model_parent` owns the page's proxy model (the window).
    explicit InvoiceTablePage(QObject* model_parent, QWidget* parent = nullptr);

    // Hands the page the rows of a finished scan; the search text stays.
    void set_rows(const InvoiceTable& table);

    QLineEdit* search_edit = nullptr;
    QTableView* _table = nullptr;
    CFDITableModel* _model = nullptr;
};

}  // namespace kontaro
