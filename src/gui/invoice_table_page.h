// One invoice page ("Ingresos", "Egresos" or "Otros"): the search row above
// a sortable table view.
#pragma once

#include "core/invoice_table.h"
#include "core/invoice_table_model.h"

#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace kontaro {

class InvoiceTablePage : public QWidget {
    Q_OBJECT
public:
    // `model_parent` owns the page's proxy model (the window). With
    // `with_tipo_filter` a "Tipo" selector beside the search keeps the rows
    // of one CFDI type.
    explicit InvoiceTablePage(QObject* model_parent, bool with_tipo_filter = false,
                              QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(InvoiceTablePage)

    // Hands the page the rows of a finished scan; the search text and the
    // sort column stay in force.
    void set_rows(const InvoiceTable& table);
    // The same with the texts of the table's record list already built
    // (CFDISourceModel).
    void set_rows(const InvoiceTable& table, std::shared_ptr<const CellTexts> record_texts);

    // The column widths and the sort of the table, to be stored.
    QByteArray header_state() const;
    // Puts back a header_state() as soon as the table has its columns (its
    // first rows); the stored widths then stand in for fitting the columns to
    // those rows. A state that does not fit the table is dropped silently.
    void restore_header_state(const QByteArray& state);

    // True while the search text is not a valid pattern (the rows of the last
    // valid one stay on show).
    bool search_is_invalid() const { return _search_invalid; }

private:
    void _after_new_rows(const InvoiceTable& table);
    void _on_search_changed(const QString& text);
    // Lists "Todos" and the types the rows hold, keeping the chosen one.
    void _refresh_tipo_filter(const InvoiceTable& table);
    void _mark_search(bool invalid);
    void _apply_pending_header();
    // "85 facturas", or "12 de 85 facturas" while a search or a type hides some.
    void _show_row_count();

    // Reached by their object names, "search_edit" and "table"; the view's
    // model is the page's CFDITableModel.
    QLineEdit* _search_edit = nullptr;
    QTableView* _table = nullptr;
    // "tipo_filter"; null on the pages without one.
    QComboBox* _tipo_filter = nullptr;
    // "row_count_label".
    QLabel* _row_count = nullptr;
    QString _row_noun;
    CFDITableModel* _model = nullptr;
    QAction* _search_warning = nullptr;
    bool _search_invalid = false;
    bool _columns_fitted = false;
    // A stored header waiting for the table's columns.
    QByteArray _pending_header;
    QString _search_tool_tip;
};

} // namespace kontaro
