/*
 * Shows the set-aside files of a load through three layers: a source model with one row per such
 * file, a proxy that searches and sorts it, and a table over the proxy. set_outcomes() refills the
 * source model, while set_loading() leaves the rows alone and changes only what is said about
 * them. Copying and saving both take their rows from visible_rows(), so they follow the current
 * search and sort order. The state line and the buttons depend on two flags and the model's row
 * count, so _update_state() has to run after a change to any of these.
 */
#include "gui/file_list_dialog.h"

#include "core/atomic_file.h"
#include "core/file_outcomes_csv.h"
#include "core/file_tally.h"
#include "core/text_format.h"
#include "gui/elided_tool_tip.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace kontaro {

namespace {

// The order is shared by the header labels, the items set_outcomes() appends and the cells
// visible_rows() returns; a new column has to be added in all of them. ColumnCount also tells
// _copy() where the shown cells end.
enum Column { ColArchivo, ColResultado, ColMotivo, ColumnCount };

// Where the UUID of a duplicate rides along, for the CSV.
constexpr int kUuidRole = Qt::UserRole + 1;

void describe(QWidget* widget, const char* object_name, const QString& accessible,
              const QString& tip)
{
    widget->setObjectName(QString::fromLatin1(object_name));
    widget->setAccessibleName(accessible);
    widget->setToolTip(tip);
}

} // namespace

// The widgets take the dialog as parent and are deleted with it. The default opener hands the
// folder to the desktop as a local file URL.
FileListDialog::FileListDialog(UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), _dialogs(dialogs), _open_folder([](const QString& folder) {
          QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
      })
{
    setObjectName(QStringLiteral("file_list_dialog"));
    setWindowTitle(QStringLiteral("Archivos no leídos y duplicados"));
    setAccessibleName(windowTitle());
    resize(1000, 560);
    auto* layout = new QVBoxLayout(this);

    _state_label = new QLabel(this);
    describe(_state_label, "state_label", QStringLiteral("Carga mostrada"),
             QStringLiteral("De qué carga son los archivos de la lista"));
    _state_label->setWordWrap(true);
    layout->addWidget(_state_label);

    _counts_label = new QLabel(this);
    describe(_counts_label, "counts_label", QStringLiteral("Archivos por motivo"),
             QStringLiteral("Cuántos archivos no se leyeron o se apartaron, por motivo"));
    // The text is always read as HTML, so set_outcomes() has to escape whatever text it puts in.
    _counts_label->setTextFormat(Qt::RichText);
    _counts_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(_counts_label);

    auto* search_row = new QHBoxLayout;
    auto* search_label = new QLabel(QStringLiteral("Buscar:"), this);
    _search_edit = new QLineEdit(this);
    describe(_search_edit, "search_edit", QStringLiteral("Buscar archivos"),
             QStringLiteral("Muestra solo los archivos cuyo nombre, resultado o motivo "
                            "contienen este texto"));
    _search_edit->setPlaceholderText(QStringLiteral("Archivo o motivo\u2026"));
    _search_edit->setClearButtonEnabled(true);
    // Borrows the search box's tool tip, so the box has to be described first.
    describe(search_label, "search_label", QStringLiteral("Buscar"), _search_edit->toolTip());
    search_label->setBuddy(_search_edit);
    search_row->addWidget(search_label);
    search_row->addWidget(_search_edit);
    layout->addLayout(search_row);

    _model = new QStandardItemModel(0, ColumnCount, this);
    _model->setHorizontalHeaderLabels(
        {QStringLiteral("Archivo"), QStringLiteral("Resultado"), QStringLiteral("Motivo")});
    _proxy = new QSortFilterProxyModel(this);
    _proxy->setSourceModel(_model);
    // Column -1 makes the filter look in all columns, so a search also finds a result or a reason.
    _proxy->setFilterKeyColumn(-1);
    _proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    _proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    // The typed text is matched literally: a dot or a bracket in a file name has no special
    // meaning.
    connect(_search_edit, &QLineEdit::textChanged, _proxy,
            &QSortFilterProxyModel::setFilterFixedString);

    _table = new QTableView(this);
    show_cut_off_texts(_table);
    describe(_table, "file_table", QStringLiteral("Lista de archivos"),
             QStringLiteral("Doble clic en un archivo abre su carpeta"));
    _table->setModel(_proxy);
    // Must come before sorting is enabled, which sorts at once by the indicator's column; with -1
    // the rows keep the order of the load until a header is clicked.
    _table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    _table->setSortingEnabled(true);
    _table->horizontalHeader()->setStretchLastSection(true);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setAlternatingRowColors(true);
    _table->setWordWrap(false);
    // Long paths lose their middle, never the file's own name.
    _table->setTextElideMode(Qt::ElideMiddle);
    _table->verticalHeader()->setVisible(false);
    _table->setColumnWidth(ColArchivo, 440);
    _table->setColumnWidth(ColResultado, 100);
    connect(_table, &QTableView::doubleClicked, this, &FileListDialog::_open_folder_of);
    layout->addWidget(_table, 1);

    auto* buttons = new QHBoxLayout;
    _copy_button = new QPushButton(QStringLiteral("Copiar"), this);
    describe(_copy_button, "copy_button", QStringLiteral("Copiar"),
             QStringLiteral("Copia las filas seleccionadas (o todas las mostradas) para pegarlas "
                            "en una hoja de cálculo"));
    connect(_copy_button, &QPushButton::clicked, this, &FileListDialog::_copy);
    _save_button = new QPushButton(QStringLiteral("Guardar CSV\u2026"), this);
    describe(_save_button, "save_csv_button", QStringLiteral("Guardar CSV"),
             QStringLiteral("Guarda las filas mostradas en un archivo CSV"));
    connect(_save_button, &QPushButton::clicked, this, &FileListDialog::_save_csv);
    auto* close_button = new QPushButton(QStringLiteral("Cerrar"), this);
    describe(close_button, "close_button", QStringLiteral("Cerrar"),
             QStringLiteral("Cierra esta lista"));
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(_copy_button);
    buttons->addWidget(_save_button);
    buttons->addStretch();
    buttons->addWidget(close_button);
    layout->addLayout(buttons);

    // Needs the label and both buttons to exist. It leaves the dialog saying that nothing is
    // loaded yet, with the buttons disabled.
    _update_state();
}

FileListDialog::~FileListDialog() = default;

void FileListDialog::set_outcomes(const FileOutcomes& outcomes, const QString& note)
{
    _have_load = true;
    // Removing the rows keeps the header labels and columns, which clear() would drop as well.
    _model->removeRows(0, _model->rowCount());
    // Rows are built apart and handed over at once: one reset, not one per row.
    QList<QList<QStandardItem*>> rows;
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        const FileResult result = outcomes.result(i);
        // Files that were read get no row here; they show up only in the counts below.
        if (!is_set_aside(result))
            continue;
        auto* file = new QStandardItem(outcomes.path(i));
        // Stored on the file's own cell under a separate role, so the UUID stays out of the table
        // and follows its row through sorting and filtering.
        file->setData(outcomes.duplicate_uuid(i), kUuidRole);
        rows.append({file, new QStandardItem(file_result_label(result)),
                     new QStandardItem(outcomes.reason_text(i))});
    }
    // With dynamic sorting off, the proxy does not look for the sorted place of each row as it
    // arrives; switching it back on sorts them once. The model takes ownership of the items as
    // they are appended.
    _proxy->setDynamicSortFilter(false);
    for (const QList<QStandardItem*>& row : rows)
        _model->appendRow(row);
    _proxy->setDynamicSortFilter(true);

    const FileTally tally = tally_files(outcomes);
    QString html;
    if (!note.isEmpty())
        html += QStringLiteral("<p style=\"color: #E65100;\">%1</p>").arg(note.toHtmlEscaped());
    html += QStringLiteral("<p>De %1 archivos encontrados: <b>%2 leídos</b>, "
                           "<b>%3 no leídos</b> y <b>%4 duplicados</b>.</p>")
                .arg(group_thousands(tally.found), group_thousands(tally.read),
                     group_thousands(tally.not_read), group_thousands(tally.duplicates));
    // A load with nothing set aside gets no table, only the sentence with the counts.
    if (!tally.set_aside.empty()) {
        html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
        for (const auto& [reason, count] : tally.set_aside)
            html += QStringLiteral("<tr><td align=\"right\">%1</td><td>&nbsp;&nbsp;%2</td></tr>")
                        .arg(group_thousands(count), file_reason_label(reason).toHtmlEscaped());
        html += QStringLiteral("</table>");
    }
    _counts_label->setText(html);
    // Comes after the rows are in, because the text and the buttons are chosen by the model's row
    // count.
    _update_state();
}

void FileListDialog::set_loading(bool loading)
{
    _loading = loading;
    _update_state();
}

// The first load is told apart from later ones: while it runs there is no list to show, whereas a
// later load leaves the previous list standing. An empty model means that all files were read only
// once a load has finished.
void FileListDialog::_update_state()
{
    QString text;
    if (!_have_load)
        text = _loading ? QStringLiteral("La primera carga está en curso; la lista aparecerá "
                                         "cuando termine.")
                        : QStringLiteral("Todavía no se ha cargado ningún archivo.");
    else if (_loading)
        text = QStringLiteral("Hay una carga en curso: la lista muestra la última carga "
                              "terminada.");
    else if (_model->rowCount() == 0)
        text = QStringLiteral("Última carga: todos los archivos se leyeron.");
    else
        text = QStringLiteral("Última carga: archivos que no se leyeron o se apartaron por "
                              "duplicados.");
    _state_label->setText(text);
    // Counts the model's rows, not the proxy's, so typing a search does not switch the buttons.
    const bool rows = _model->rowCount() > 0;
    _copy_button->setEnabled(rows);
    _save_button->setEnabled(rows);
}

// Reads through the proxy, so entry n is the table's row n; _copy() relies on that to look up the
// selected rows.
QList<QStringList> FileListDialog::visible_rows() const
{
    QList<QStringList> rows;
    rows.reserve(_proxy->rowCount());
    for (int row = 0; row < _proxy->rowCount(); ++row) {
        const QModelIndex file = _proxy->index(row, ColArchivo);
        rows.append({file.data().toString(), _proxy->index(row, ColResultado).data().toString(),
                     _proxy->index(row, ColMotivo).data().toString(),
                     file.data(kUuidRole).toString()});
    }
    return rows;
}

void FileListDialog::_copy()
{
    // Tab-separated with a header row: it pastes into a spreadsheet as cells.
    const QModelIndexList selected = _table->selectionModel()->selectedRows();
    std::vector<int> wanted;
    for (const QModelIndex& index : selected)
        wanted.push_back(index.row());
    // The selection may list rows in the order they were picked: row 7 and then row 2 are copied
    // as 2, 7, as on screen.
    std::sort(wanted.begin(), wanted.end());
    const QList<QStringList> rows = visible_rows();
    QString text = QStringLiteral("Archivo\tResultado\tMotivo\n");
    const auto add = [&](const QStringList& row) {
        // Drops the fourth cell, the UUID, which has no column in the header above and goes only
        // into the CSV.
        QStringList cells = row.mid(0, ColumnCount);
        // A tab or line break inside a cell would split it into further cells or rows when pasted.
        for (QString& cell : cells)
            cell.replace(u'\t', u' ').replace(u'\n', u' ');
        text += cells.join(u'\t') + u'\n';
    };
    if (wanted.empty()) {
        for (const QStringList& row : rows)
            add(row);
    } else {
        for (const int row : wanted)
            add(rows.at(row));
    }
    QApplication::clipboard()->setText(text);
}

// Writes all the rows shown, whatever is selected. The UUID goes along as fourth cell, so
// file_list_header() has to name the same four columns in the same order.
void FileListDialog::_save_csv()
{
    const QString filename =
        _dialogs.save_file(this, QStringLiteral("Guardar CSV"), QStringLiteral("archivos.csv"),
                           QStringLiteral("Archivo CSV (*.csv)"));
    // No name means no file was chosen: nothing is written and nothing is said.
    if (filename.isEmpty())
        return;
    QByteArray text;
    append_csv_row(text, file_list_header());
    for (const QStringList& row : visible_rows())
        append_csv_row(text, row);
    AtomicFile file(filename);
    // Each step runs only if the one before succeeded, so commit() is not reached after a failed
    // write. All three failures end in the same message, with the file's own error text.
    if (!file.open() || !file.write(text.constData(), text.size()) || !file.commit()) {
        // Both values go into a single arg() call, so a "%2" within the file name is not taken for
        // the place of the error text.
        _dialogs.show_message(this, UserDialogs::MessageKind::Critical, QStringLiteral("Error"),
                              QStringLiteral("No se pudo guardar la lista en «%1»: %2")
                                  .arg(filename, file.error_string()));
        return;
    }
    _dialogs.show_message(this, UserDialogs::MessageKind::Information, QStringLiteral("Éxito"),
                          QStringLiteral("Lista de archivos guardada en ") + filename);
}

void FileListDialog::_open_folder_of(const QModelIndex& index)
{
    if (!index.isValid() || !_open_folder)
        return;
    // The double click may land on any column, so the path is taken from the first cell of that
    // row. The index belongs to the proxy, as the table shows the proxy.
    const QString path = _proxy->index(index.row(), ColArchivo).data().toString();
    // Only the folder is opened, not the file: /a/b/c.xml gives /a/b.
    _open_folder(QFileInfo(path).absolutePath());
}

} // namespace kontaro
