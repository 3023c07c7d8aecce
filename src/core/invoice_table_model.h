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
#include <vector>

namespace kontaro {

// Every cell's display text of one invoice table, back to back: the costly
// part of a source model. Plain data, so it can be built on any thread.
struct CellTexts {
    // Every row's texts: cells joined by "\n", rows ended by "\n".
    QString texts;
    // Offset of each row in `texts`, one more entry than rows.
    std::vector<qsizetype> row_starts;
    // Offset of each cell from its row's start, columns per row.
    std::vector<quint32> cell_offsets;
    // Some cell's text holds a line feed or a carriage return of its own.
    bool has_line_breaks = false;
};

CellTexts build_cell_texts(const InvoiceTable& table);

// The texts of `selected`, a selection of rows of the table whose texts are
// `all`, without formatting a cell again: each row's texts are copied and
// only its "Clasificación" (the last column) is written afresh from the
// record, so `all` may have been built while the records held other labels.
CellTexts select_cell_texts(const CellTexts& all, const InvoiceTable& selected);

// Read-only model over one invoice table. Every cell's text is worked out once,
// here, so painting, searching and sorting never format a number again.
class CFDISourceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The cell's value as the table holds it (QString, double or int), for
    // callers that need the number rather than its text.
    static constexpr int RawValueRole = Qt::UserRole;

    explicit CFDISourceModel(const InvoiceTable& table, QObject* parent = nullptr);
    // `texts` must be build_cell_texts(table).
    CFDISourceModel(const InvoiceTable& table, CellTexts texts, QObject* parent = nullptr);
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
    // All display texts of one row, cells joined by a line feed.
    QStringView row_text(int row) const;
    // The column whose text (or the line feed after it) holds `position` of row_text(row).
    int column_at(int row, qsizetype position) const;
    // True when some cell's text holds a line feed or a carriage return of its own.
    bool has_line_breaks() const { return _has_line_breaks; }

    // Order of the rows by one column: numbers by value, texts by code point,
    // equal cells sharing a rank. Worked out on first use, then kept.
    const std::vector<int>& sort_ranks(int column) const;

private:
    qsizetype _cell_start(int row, int column) const;
    qsizetype _cell_end(int row, int column) const;

    InvoiceTable _table;
    QStringList _columns;
    int _rows = 0;
    bool _has_line_breaks = false;
    QString _texts;
    std::vector<qsizetype> _row_starts;
    std::vector<quint32> _cell_offsets;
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
    // The same with the table's texts already built (build_cell_texts).
    void set_source(const InvoiceTable& table, CellTexts texts);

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
    };
    // The source set_source made, while it is still the one in use.
    const CFDISourceModel* _own_source() const;
    void _prepare(const QRegularExpression& pattern) const;
    const Search& _search() const;
    static bool _row_matches(const Search& search, const CFDISourceModel& source, int row);

    CFDISourceModel* _source = nullptr;
    mutable Search _prepared;
    // The filter pattern as last seen on the proxy's own property.
    mutable QRegularExpression _pattern_seen;
    QString _tipo;
};

} // namespace kontaro
