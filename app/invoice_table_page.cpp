/*
 * Stacks a line edit above a table view that shows one proxy model for the page's whole life. The
 * proxy is a child of `model_parent`, not of the page, and new rows replace only its source.
 */
#include "invoice_table_page.h"

#include "invoice_table_model.h"

#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace kontaro {

InvoiceTablePage::InvoiceTablePage(QObject* model_parent, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    search_edit = new QLineEdit(this);
    _table = new QTableView(this);
    _model = new CFDITableModel(model_parent);
    _table->setModel(_model);
    layout->addWidget(search_edit);
    layout->addWidget(_table);
}

void InvoiceTablePage::set_rows(const InvoiceTable& table)
{
    _model->set_source(table);
}

}  // namespace kontaro
