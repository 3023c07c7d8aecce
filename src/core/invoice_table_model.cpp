#include "core/invoice_table_model.h"

#include "core/sat_metadata.h"
#include "core/text_format.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <future>
#include <numeric>
#include <thread>
#include <type_traits>

namespace kontaro {

namespace {

constexpr char16_t kCellSeparator = u'\n';

// Texts go to the pattern engine unchecked (checking every row on every
// keystroke costs as much as the search), so they must be valid UTF-16.
QString valid_utf16(QString text)
{
    if (QStringView(text).isValidUtf16())
        return text;
    QChar* chars = text.data();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (chars[i].isHighSurrogate() && i + 1 < size && chars[i + 1].isLowSurrogate())
            ++i;
        else if (chars[i].isSurrogate())
            chars[i] = QChar::ReplacementCharacter;
    }
    return text;
}

void append_valid_utf16(QString& texts, const QString& text)
{
    if (QStringView(text).isValidUtf16())
        texts += QStringView(text);
    else
        texts += valid_utf16(text);
}

// display_text(value), made valid UTF-16, appended to `texts`. Texts and
// reals, most of a table, are appended without a copy of their own.
void append_display_text(QString& texts, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        append_valid_utf16(texts, *static_cast<const QString*>(value.constData()));
        return;
    case QMetaType::Double: {
        char real[kRealTextCapacity];
        texts += QLatin1StringView(real, write_real(value.toDouble(), real));
        return;
    }
    default:
        texts += valid_utf16(display_text(value));
    }
}

void append_money_text(QString& texts, double value)
{
    char money[kMoneyTextCapacity];
    texts += QLatin1StringView(money, write_money(value, money));
}

// UTF-16 code units compared so that the result follows code points: the
// surrogates (U+D800..U+DFFF) stand for characters above U+FFFF.
int code_point_order(char16_t unit)
{
    if (unit >= 0xE000)
        return unit - 0x800;
    if (unit >= 0xD800)
        return unit + 0x2000;
    return unit;
}

bool code_point_less(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    for (qsizetype i = 0; i < common; ++i) {
        if (pa[i] != pb[i])
            return code_point_order(pa[i]) < code_point_order(pb[i]);
    }
    return a.size() < b.size();
}

// NaN (never produced by the reader) sorts before every number.
bool number_less(double a, double b)
{
    if (std::isnan(a))
        return !std::isnan(b);
    return !std::isnan(b) && a < b;
}

// Ranks of `keys`: 0 for the smallest, equal keys share a rank.
template <typename Key, typename Less>
std::vector<int> ranks_of(const std::vector<Key>& keys, Less less)
{
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return less(keys[size_t(a)], keys[size_t(b)]); });
    std::vector<int> ranks(keys.size());
    int rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && less(keys[size_t(order[i - 1])], keys[size_t(order[i])]))
            ++rank;
        ranks[size_t(order[i])] = rank;
    }
    return ranks;
}

// The same for texts. A column repeats the same few names, regimes and
// currencies over and over, so only the distinct texts are sorted.
std::vector<int> text_ranks(const std::vector<QStringView>& keys)
{
    QHash<QStringView, int> ids;
    ids.reserve(qsizetype(keys.size()));
    std::vector<QStringView> distinct;
    std::vector<int> id_of_row(keys.size());
    for (size_t row = 0; row < keys.size(); ++row) {
        auto it = ids.constFind(keys[row]);
        if (it == ids.constEnd()) {
            it = ids.insert(keys[row], int(distinct.size()));
            distinct.push_back(keys[row]);
        }
        id_of_row[row] = it.value();
    }
    const std::vector<int> distinct_ranks = ranks_of(distinct, code_point_less);
    std::vector<int> ranks(keys.size());
    for (size_t row = 0; row < keys.size(); ++row)
        ranks[row] = distinct_ranks[size_t(id_of_row[row])];
    return ranks;
}

// True when searching a whole row (cells joined by line feeds, "^" and "$"
// matching at every line) finds a match wherever some single cell has one.
// Constructs that look past a cell's edge and may fail there, or that
// change how lines work, do not keep that promise; their patterns are matched
// cell by cell instead. (A match the row search finds may still run across
// two cells; it counts only once a cell of its own matches.)
bool row_search_finds_every_cell_match(const QRegularExpression& regex)
{
    if (regex.patternOptions() & QRegularExpression::ExtendedPatternSyntaxOption)
        return false; // blanks may split the constructs looked for below
    const QString pattern = regex.pattern();
    static const char16_t* const risky[] = {
        u"\\A", u"\\Z",  u"\\z", u"\\G", u"\\K", u"\\X", u"\\R", // anchors, reset, clusters
        u"(?!", u"(?<!", u"(?>", u"(?(", u"(*",                  // negative look, atomic, verbs
        u"*+",  u"++",   u"?+",  u"}+",                          // possessive quantifiers
    };
    for (const char16_t* construct : risky) {
        if (pattern.contains(QStringView(construct)))
            return false;
    }
    // Inline options that switch something off ("(?-m)", "(?^)", "(?i-m)")
    // or let blanks split constructs ("(?x)").
    static const QRegularExpression risky_options(QStringLiteral("\\(\\?[A-Za-z]*[-^x]"));
    return !risky_options.match(pattern).hasMatch();
}

constexpr auto kUnchecked = QRegularExpression::DontCheckSubjectStringMatchOption;

// Below this many rows a search is not shared between threads.
constexpr int kRowsPerSearchThread = 8192;

// How many parts rows [0, rows) are split into: one per core (at most
// eight), none smaller than `min_rows`.
int row_parts(int rows, int min_rows)
{
    const int threads = int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 8));
    return std::clamp(rows / min_rows, 1, threads);
}

// Runs `work(first, end)` over each of `parts` consecutive ranges of
// [0, rows), the first on this thread and the others on threads of their
// own; the results in the ranges' order (nothing for a `work` that gives none).
template <typename Work> auto work_in_parts(int rows, int parts, const Work& work)
{
    using Result = decltype(work(0, 0));
    std::vector<std::future<Result>> others;
    for (int part = 1; part < parts; ++part) {
        const int first = int(qint64(rows) * part / parts);
        const int end = int(qint64(rows) * (part + 1) / parts);
        others.push_back(std::async(std::launch::async, work, first, end));
    }
    if constexpr (std::is_void_v<Result>) {
        work(0, int(qint64(rows) / parts));
        for (std::future<void>& other : others)
            other.get();
    } else {
        std::vector<Result> results;
        results.push_back(work(0, int(qint64(rows) / parts)));
        for (std::future<Result>& other : others)
            results.push_back(other.get());
        return results;
    }
}

bool has_match(const QRegularExpression& pattern, QStringView text)
{
    return pattern.match(text, 0, QRegularExpression::NormalMatch, kUnchecked).hasMatch();
}

} // namespace

namespace {

// The texts of rows [first, end), as one part whose offsets start at zero.
CellTexts build_cell_texts(const InvoiceTable& table, int first, int end)
{
    CellTexts built;
    const int rows = end - first;
    const int columns = table.column_count();
    built.row_starts.reserve(size_t(rows) + 1);
    built.cell_offsets.reserve(size_t(rows) * size_t(columns));
    QString texts;
    texts.reserve(qsizetype(rows) * 256);
    for (int row = first; row < end; ++row) {
        const qsizetype row_start = texts.size();
        built.row_starts.push_back(row_start);
        for (int column = 0; column < columns; ++column) {
            built.cell_offsets.push_back(quint32(texts.size() - row_start));
            // Text cells are read where the record holds them: a copy
            // would touch the reference count that the records of a load
            // share, which the threads formatting it would fight over.
            if (const QString* text = table.text_cell(row, column))
                append_valid_utf16(texts, *text);
            else if (InvoiceTable::is_money_column(column))
                append_money_text(texts, table.cell(row, column).toDouble());
            else if (column == ColTipoCambio && table.record(row).tipo_cambio == 0.0) {
                // Not stated (pesos, mostly): nothing to show, not a rate of zero.
            } else
                append_display_text(texts, table.cell(row, column));
            texts += kCellSeparator;
        }
    }
    built.row_starts.push_back(texts.size());
    // Every line feed is a separator unless some cell brought its own.
    built.has_line_breaks =
        texts.count(kCellSeparator) != qsizetype(rows) * columns || texts.contains(u'\r');
    texts.squeeze();
    built.parts.push_back(std::move(texts));
    built.part_starts.push_back(0);
    return built;
}

// Below this many rows a second thread costs more than it saves.
constexpr int kRowsPerThread = 4096;

} // namespace

QStringView CellTexts::view(qsizetype start, qsizetype length) const
{
    // A handful of parts: the last one starting at or before `start`.
    size_t part = parts.size() - 1;
    while (part_starts[part] > start)
        --part;
    return QStringView(parts[part]).sliced(start - part_starts[part], length);
}

CellTexts build_cell_texts(const InvoiceTable& table)
{
    const int rows = table.row_count();
    // Formatting the texts is the largest part of showing a new load once
    // its files are read, and every core is free by then.
    std::vector<CellTexts> parts =
        work_in_parts(rows, row_parts(rows, kRowsPerThread),
                      [&table](int first, int end) { return build_cell_texts(table, first, end); });
    CellTexts built = std::move(parts.front());
    for (auto part_it = parts.begin() + 1; part_it != parts.end(); ++part_it) {
        CellTexts& part = *part_it;
        const qsizetype shift = built.row_starts.back();
        built.row_starts.pop_back();
        for (const qsizetype start : part.row_starts)
            built.row_starts.push_back(start + shift);
        built.cell_offsets.insert(built.cell_offsets.end(), part.cell_offsets.begin(),
                                  part.cell_offsets.end());
        built.part_starts.push_back(shift);
        built.parts.push_back(std::move(part.parts.front()));
        built.has_line_breaks = built.has_line_breaks || part.has_line_breaks;
    }
    return built;
}

// ---------------------------------------------------------------------------
// CFDISourceModel

CFDISourceModel::CFDISourceModel(const InvoiceTable& table, QObject* parent)
    : QAbstractTableModel(parent), _table(table), _columns(InvoiceTable::column_names()),
      _rows(table.row_count()), _texts(std::make_shared<const CellTexts>(build_cell_texts(table))),
      _records(size_t(_rows))
{
    // Texts of the table's own rows, in its order.
    std::iota(_records.begin(), _records.end(), 0);
    _ranks.resize(size_t(_columns.size()));
}

CFDISourceModel::CFDISourceModel(const InvoiceTable& table,
                                 std::shared_ptr<const CellTexts> record_texts, QObject* parent)
    : QAbstractTableModel(parent), _table(table), _columns(InvoiceTable::column_names()),
      _rows(table.row_count()), _texts(std::move(record_texts)), _records(size_t(_rows))
{
    for (int row = 0; row < _rows; ++row)
        _records[size_t(row)] = table.record_index(row);
    _ranks.resize(size_t(_columns.size()));
}

CFDISourceModel::~CFDISourceModel() = default;

// Without the base class's virtual row and column counts: the proxy asks for
// two indexes on every comparison while sorting.
QModelIndex CFDISourceModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= _rows || column < 0 || column >= _columns.size())
        return {};
    return createIndex(row, column);
}

int CFDISourceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : _rows;
}

int CFDISourceModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_columns.size());
}

static_assert(ColClasificacion == InvoiceColumnCount - 1, "the label is the row's last cell");

qsizetype CFDISourceModel::_cell_start(int row, int column) const
{
    const size_t record = size_t(_records[size_t(row)]);
    return _texts->row_starts[record] +
           _texts->cell_offsets[record * size_t(_columns.size()) + size_t(column)];
}

qsizetype CFDISourceModel::_cell_end(int row, int column) const
{
    if (column + 1 < _columns.size())
        return _cell_start(row, column + 1) - 1;
    return _texts->row_starts[size_t(_records[size_t(row)]) + 1] - 1;
}

QStringView CFDISourceModel::cell_text(int row, int column) const
{
    // The texts may have been built while the records held other labels.
    if (column == ColClasificacion)
        return _table.label(row);
    const qsizetype start = _cell_start(row, column);
    return _texts->view(start, _cell_end(row, column) - start);
}

QStringView CFDISourceModel::row_text(int row) const
{
    const qsizetype start = _texts->row_starts[size_t(_records[size_t(row)])];
    return _texts->view(start, _cell_start(row, ColClasificacion) - 1 - start);
}

int CFDISourceModel::column_at(int row, qsizetype position) const
{
    const auto first =
        _texts->cell_offsets.begin() + qsizetype(_records[size_t(row)]) * _columns.size();
    const auto last = first + _columns.size() - 1; // row_text() ends before the label
    // The last cell starting at or before `position`.
    const auto after = std::upper_bound(first, last, quint32(position));
    return std::max(0, static_cast<int>(after - first) - 1);
}

QVariant CFDISourceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= _rows ||
        index.column() >= _columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return cell_text(index.row(), index.column()).toString();
    if (role == RawValueRole)
        return _table.cell(index.row(), index.column());
    if (role == CancelledRole)
        return _table.is_cancelled(index.row());
    if (role == Qt::TextAlignmentRole && InvoiceTable::is_numeric_column(index.column()))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && _table.is_cancelled(index.row()))
        return QString(QStringLiteral("Cancelado ") +
                       cancelled_detail(_table.cancellation_date(index.row())));
    return {};
}

QVariant CFDISourceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return {};
    if (orientation == Qt::Horizontal)
        return section < _columns.size() ? QVariant(_columns.at(section)) : QVariant();
    return section < _rows ? QVariant(section + 1) : QVariant();
}

const std::vector<int>& CFDISourceModel::sort_ranks(int column) const
{
    auto& slot = _ranks[size_t(column)];
    if (!slot) {
        if (InvoiceTable::is_numeric_column(column)) {
            std::vector<double> keys(static_cast<size_t>(_rows));
            for (int row = 0; row < _rows; ++row)
                keys[size_t(row)] = _table.cell(row, column).toDouble();
            slot = std::make_unique<std::vector<int>>(ranks_of(keys, number_less));
        } else {
            std::vector<QStringView> keys(static_cast<size_t>(_rows));
            for (int row = 0; row < _rows; ++row)
                keys[size_t(row)] = cell_text(row, column);
            slot = std::make_unique<std::vector<int>>(text_ranks(keys));
        }
    }
    return *slot;
}

// ---------------------------------------------------------------------------
// CFDITableModel

CFDITableModel::CFDITableModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setFilterKeyColumn(-1);
}

CFDITableModel::~CFDITableModel() = default;

void CFDITableModel::set_source(const InvoiceTable& table)
{
    _set_source(new CFDISourceModel(table, this));
}

void CFDITableModel::set_source(const InvoiceTable& table,
                                std::shared_ptr<const CellTexts> record_texts)
{
    _set_source(new CFDISourceModel(table, std::move(record_texts), this));
}

void CFDITableModel::_set_source(CFDISourceModel* source)
{
    QAbstractItemModel* previous = sourceModel();
    _source = source;
    _prepared.verdicts.assign(size_t(source->rowCount()), -1);
    setSourceModel(source);
    delete previous;
}

const CFDISourceModel* CFDITableModel::_own_source() const
{
    return sourceModel() == _source ? _source : nullptr;
}

bool CFDITableModel::set_search_text(const QString& text)
{
    const QRegularExpression pattern(text, QRegularExpression::CaseInsensitiveOption);
    if (!pattern.isValid())
        return false;
    if (pattern == filterRegularExpression())
        return true;
    // The proxy's own setter hides and shows rows range by range, and with
    // thousands of scattered ranges the view's bookkeeping costs far more
    // than the search. So the rows are filtered anew in one layout change;
    // the setter then finds every verdict already made and changes nothing.
    _prepare(pattern);
    _judge_all_rows();
    invalidate();
    setFilterRegularExpression(pattern);
    return true;
}

void CFDITableModel::_judge_all_rows() const
{
    const CFDISourceModel* source = _own_source();
    const int rows = source ? source->rowCount() : 0;
    const int parts = row_parts(rows, kRowsPerSearchThread);
    if (parts < 2 || _prepared.match_all || !_prepared.cell_pattern.isValid())
        return; // the filter asks row by row, on this thread
    // A keystroke on a page of a million rows reads every row once: the
    // verdicts are made on every core before the filter asks for them.
    // Each thread has a search of its own (patterns and label verdicts);
    // the rows' verdicts are bytes of their own, written by one thread each.
    std::vector<signed char>& verdicts = _prepared.verdicts;
    const auto judge = [&](int first, int end) {
        Search search;
        search.cell_pattern = QRegularExpression(_prepared.cell_pattern.pattern(),
                                                 _prepared.cell_pattern.patternOptions());
        search.row_pattern = QRegularExpression(_prepared.row_pattern.pattern(),
                                                _prepared.row_pattern.patternOptions());
        search.cell_pattern.optimize();
        search.row_pattern.optimize();
        search.row_search_exact = _prepared.row_search_exact;
        search.match_inside_cell_exact = _prepared.match_inside_cell_exact;
        for (int row = first; row < end; ++row)
            verdicts[size_t(row)] = _row_matches(search, *source, row) ? 1 : 0;
    };
    work_in_parts(rows, parts, judge);
}

void CFDITableModel::_prepare(const QRegularExpression& pattern) const
{
    Search search;
    search.cell_pattern = pattern;
    search.match_all = pattern.pattern().isEmpty() && pattern.isValid();
    search.row_search_exact = row_search_finds_every_cell_match(pattern);
    search.match_inside_cell_exact = search.row_search_exact &&
                                     !pattern.pattern().contains(u"(?=") &&
                                     !pattern.pattern().contains(u"(?<=");
    search.row_pattern = QRegularExpression(
        pattern.pattern(), pattern.patternOptions() | QRegularExpression::MultilineOption);
    if (pattern.isValid()) {
        search.cell_pattern.optimize();
        search.row_pattern.optimize();
    }
    const CFDISourceModel* source = _own_source();
    search.verdicts.assign(source ? size_t(source->rowCount()) : 0, -1);
    _prepared = std::move(search);
}

const CFDITableModel::Search& CFDITableModel::_search() const
{
    // The filter can also be set through the proxy's own setters; the
    // prepared form follows the property whenever the property changes.
    const QRegularExpression current = filterRegularExpression();
    if (current != _pattern_seen) {
        _pattern_seen = current;
        if (current != _prepared.cell_pattern)
            _prepare(current);
    }
    return _prepared;
}

bool CFDITableModel::_label_matches(Search& search, QStringView label)
{
    for (const auto& [seen, verdict] : search.label_verdicts) {
        if (seen == label)
            return verdict;
    }
    const bool verdict = has_match(search.cell_pattern, label);
    search.label_verdicts.emplace_back(label.toString(), verdict);
    return verdict;
}

bool CFDITableModel::_row_matches(Search& search, const CFDISourceModel& source, int row)
{
    if (!search.cell_pattern.isValid())
        return false;

    const int columns = source.columnCount();
    int first_column = 0;
    if (search.row_search_exact) {
        // One search over the whole row rejects most rows at the cost of one
        // match; where it finds something, the cells from there on decide.
        const QRegularExpressionMatch found = search.row_pattern.match(
            source.row_text(row), 0, QRegularExpression::NormalMatch, kUnchecked);
        // The row's text leaves out the label, which is matched on its own.
        if (!found.hasMatch())
            return _label_matches(search, source.cell_text(row, ColClasificacion));
        // With no line breaks inside cells, "^" and "$" hold only at cell
        // edges, so a match that crosses no separator is a cell's own.
        if (search.match_inside_cell_exact && !source.has_line_breaks() &&
            !found.capturedView().contains(kCellSeparator))
            return true;
        first_column = source.column_at(row, found.capturedStart());
    }
    for (int column = first_column; column < columns - 1; ++column) {
        if (has_match(search.cell_pattern, source.cell_text(row, column)))
            return true;
    }
    return _label_matches(search, source.cell_text(row, ColClasificacion));
}

bool CFDITableModel::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const
{
    const CFDISourceModel* source = _own_source();
    if (!source)
        return QSortFilterProxyModel::filterAcceptsRow(source_row, source_parent);
    if (!_tipo.isEmpty() && source->table().record(source_row).tipo != _tipo)
        return false;
    const Search& search = _search();
    if (search.match_all)
        return true;
    if (size_t(source_row) >= search.verdicts.size())
        return _row_matches(_prepared, *source, source_row);
    signed char& verdict = _prepared.verdicts[size_t(source_row)];
    if (verdict < 0)
        verdict = _row_matches(_prepared, *source, source_row) ? 1 : 0;
    return verdict == 1;
}

void CFDITableModel::set_tipo_filter(const QString& tipo)
{
    if (tipo == _tipo)
        return;
    _tipo = tipo;
    invalidateFilter();
}

bool CFDITableModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const CFDISourceModel* source = _own_source();
    if (!source || left.column() != right.column())
        return QSortFilterProxyModel::lessThan(left, right);
    const std::vector<int>& ranks = source->sort_ranks(left.column());
    const int left_rank = ranks[size_t(left.row())];
    const int right_rank = ranks[size_t(right.row())];
    if (left_rank != right_rank)
        return left_rank < right_rank;
    // Equal keys fall back on the scan order. The proxy sorts its current
    // order, so without this the ties would keep the order of the previous
    // sort. A descending sort asks with the two rows swapped: flip the
    // fallback so that ties read in scan order either way.
    return sortOrder() == Qt::AscendingOrder ? left.row() < right.row() : left.row() > right.row();
}

} // namespace kontaro
