// The payment pages: "Pagos" (one row per related document of every
// receipt, searchable and sortable) and "Resumen fiscal" (the month-by-month
// cash figures over the invoices still owed, with their totals per age).
#pragma once

#include "core/payment_views.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QTabWidget;
class QStandardItemModel;
class QTableView;

namespace kontaro {

class PaymentsPage : public QWidget {
    Q_OBJECT
public:
    explicit PaymentsPage(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(PaymentsPage)

    // The rows of `receipts`; the search text and the sort stay in force.
    void set_receipts(const PaymentList& receipts);

private:
    // Reached by their object names, "payments_search" and "payments_table".
    QLineEdit* _search_edit = nullptr;
    QTableView* _table = nullptr;
    QStandardItemModel* _model = nullptr;
    QSortFilterProxyModel* _proxy = nullptr;
    bool _columns_fitted = false;
};

class OwedTableModel;

class CashSummaryPage : public QWidget {
    Q_OBJECT
public:
    explicit CashSummaryPage(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CashSummaryPage)

    void set_views(const PaymentViews& views);

private:
    // "Por cobrar (12)": how many invoices each owed tab holds.
    void _show_section_titles(const OwedTable& por_cobrar, const OwedTable& por_pagar);

    // "resumen_tabs": the month table, then what is owed to and by the user.
    QTabWidget* _sections = nullptr;
    // "cash_table", "por_cobrar_table", "por_pagar_table".
    QTableView* _months = nullptr;
    QTableView* _por_cobrar = nullptr;
    QTableView* _por_pagar = nullptr;
    QStandardItemModel* _months_model = nullptr;
    // Tens of thousands of rows with many invoices: a model over the table
    // itself, so a switch of RFC fills nothing.
    OwedTableModel* _por_cobrar_model = nullptr;
    OwedTableModel* _por_pagar_model = nullptr;
    QLabel* _por_cobrar_totals = nullptr;
    QLabel* _por_pagar_totals = nullptr;
};

} // namespace kontaro
