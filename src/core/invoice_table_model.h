// Models of the "Ingresos" and "Egresos" pages: a read-only model over one
// invoice table and the searching, sorting proxy the view shows.
#pragma once

#include "core/invoice_table.h"

#include <QAbstractTableModel>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringView>
#include <QVector>

#include <memory>
#include <utility>
#include <vector>

namespace kontaro {

// Every cell's display text of one invoice table, back to back: the costly
// part of a source model. Plain data, so it can be built on any thread.
struct CellTexts {
    // Every row's texts: cells joined by "\n", rows ended by "\n". Kept in
    // the parts the formatting threads wrote, never joined: with a million
    // rows a join would hold every text twice at the load's busiest moment.
    std::vector<QString> parts;
    // Where each part starts, counted as if the parts were one text.
    std::vector<qsizetype> part_starts;
    // Offset of each row in that one text, one more entry than rows.
    std::vector<qsizetype> row_starts;
    // Offset of each cell from its row's start, columns per row.
    std::vector<quint32> cell_offsets;
    // Some cell's text holds a line feed or a carriage return of its own.
    bool has_line_breaks = false;

    // The text at `start` (an offset in the one text) of `length` units,
    // which lie within one row.
    QStringView view(qsizetype start, qsizetype length) const;
};

CellTexts build_cell_texts(const InvoiceTable& table);

// Read-only model over one invoice table. Every cell's text is worked out once,
// so painting, searching and sorting never format a number again. The texts
// are those of every record of the list the table selects from, shared by
// every table of that list; the "Clasificación" cell comes from the table.
class CFDISourceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The cell's value as the table holds it (QString, double or int), for
    // callers that need the number rather than its text.
    static constexpr int RawValueRole = Qt::UserRole;
    // True on the rows of invoices the SAT metadata lists as cancelled, whose
    // cells also give "Cancelado (metadatos SAT, <fecha>)" as their tooltip.
    static constexpr int CancelledRole = Qt::UserRole + 1;

    explicit CFDISourceModel(const InvoiceTable& table, QObject* parent = nullptr);
    // `record_texts` must be build_cell_texts(InvoiceTable(list)), `list`
    // being the records `table` selects from; their "Clasificación" cells
    // are not read.
    CFDISourceModel(const InvoiceTable& table, std::shared_ptr<const CellTexts> record_texts,
                    QObject* parent = nullptr);
    ~CFDISourceModel() override;
    Q_DISABLE_COPY_MOVE(CFDISourceModel)

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    const InvoiceTable& table() const { return _table; }

    // The display text of one cell.
    QStringView cell_text(int row, int column) const;
    // The display texts of one row but its "Clasificación" (the last
    // column), cells joined by a line feed.
    QStringView row_text(int row) const;
    // The column whose text (or the line feed after it) holds `position` of row_text(row).
    int column_at(int row, qsizetype position) const;
    // True when some cell's text holds a line feed or a carriage return of its own.
    bool has_line_breaks() const { return _texts->has_line_breaks; }

    // Order of the rows by one column: numbers by value, texts by code point,
    // equal cells sharing a rank. Worked out on first use, then kept.
    const std::vector<int>& sort_ranks(int column) const;

private:
    qsizetype _cell_start(int row, int column) const;
    qsizetype _cell_end(int row, int column) const;

    InvoiceTable _table;
    QStringList _columns;
    int _rows = 0;
    std::shared_ptr<const CellTexts> _texts;
    // The record each row shows, as a position in the texts.
    std::vector<int> _records;
    mutable std::vector<std::unique_ptr<std::vector<int>>> _ranks;
};

// Searching and sorting proxy of one page; owns its source model.
//
// A row passes the filter when the filter pattern matches inside the display
// text of any of its cells. Numeric columns sort by value, the others by the
// code points of their texts; rows with equal keys keep their scan order.
class CFDITableModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CFDITableModel(QObject* parent = nullptr);
    ~CFDITableModel() override;
    Q_DISABLE_COPY_MOVE(CFDITableModel)

    // Wraps `table` in a new CFDISourceModel that replaces (and deletes) the
    // previous one. The filter and the sort column stay in force.
    void set_source(const InvoiceTable& table);
    // The same with the texts of the table's record list already built (see
    // CFDISourceModel).
    void set_source(const InvoiceTable& table, std::shared_ptr<const CellTexts> record_texts);

    // Sets the filter to `text` read as a case-insensitive regular expression.
    // A text that is not a valid pattern leaves the filter as it was and
    // returns false.
    bool set_search_text(const QString& text);
    // Keeps only the rows of one CFDI type ("I", "E", "N", "T", "P"); an
    // empty text keeps every type. It applies together with the search.
    void set_tipo_filter(const QString& tipo);
    const QString& tipo_filter() const { return _tipo; }

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // The filter pattern, prepared for searching whole rows at once, and the
    // verdicts it has given so far (per source row: -1 not asked yet).
    struct Search {
        QRegularExpression cell_pattern;
        QRegularExpression row_pattern;
        bool match_all = true;
        // Searching whole rows misses no cell's match.
        bool row_search_exact = false;
        // A row match that stays inside one cell is that cell's match (the
        // pattern looks neither behind nor ahead of what it matches).
        bool match_inside_cell_exact = false;
        std::vector<signed char> verdicts;
        // A page's rows share a label or two: each one's verdict, once asked.
        std::vector<std::pair<QString, bool>> label_verdicts;
    };
    void _set_source(CFDISourceModel* source);
    // The source set_source made, while it is still the one in use.
    const CFDISourceModel* _own_source() const;
    void _prepare(const QRegularExpression& pattern) const;
    // Makes every row's verdict for the prepared search, on every core, when
    // the page is large enough to gain from it.
    void _judge_all_rows() const;
    const Search& _search() const;
    static bool _row_matches(Search& search, const CFDISourceModel& source, int row);
    static bool _label_matches(Search& search, QStringView label);

    CFDISourceModel* _source = nullptr;
    mutable Search _prepared;
    // The filter pattern as last seen on the proxy's own property.
    mutable QRegularExpression _pattern_seen;
    QString _tipo;
};

} // namespace kontaro
