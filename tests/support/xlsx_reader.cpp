/*
 * Reads an xlsx package back into plain structures that tests can compare. The workbook
 * constructor first copies every zip entry into memory, then parses the workbook part, the styles
 * and the shared strings, and last walks the sheets in workbook order with their cells, widths and
 * charts. Parts refer to each other through relationship ids, which are turned into part names
 * before the next part is looked up. An absent part reads as empty bytes, and queries on it find
 * nothing, so optional parts need no special case. Failures set the error text and end the reading
 * early.
 */
#include "support/xlsx_reader.h"

#include <QDir>
#include <QFile>

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <zip.h>

namespace kontaro::test {

namespace {

// XPath 1.0 has no default namespace, so even elements written without a prefix in the file need
// one in a query. The prefixes are local to this reader and need not match the file's. The
// workbook constructor takes the relationships URI by its position, row 1, so the order matters.
const char* const kNamespaces[][2] = {
    {"m", "http://schemas.openxmlformats.org/spreadsheetml/2006/main"},
    {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
    {"pr", "http://schemas.openxmlformats.org/package/2006/relationships"},
    {"c", "http://schemas.openxmlformats.org/drawingml/2006/chart"},
    {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"xdr", "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"},
};

// One XML part with XPath queries over the namespaces above.
class Xml {
public:
    // Bytes that do not parse leave both pointers null; ok() then gives false and nodes() returns
    // an empty list. The flags forbid network access and lift the parser's built-in size limits.
    explicit Xml(const QByteArray& bytes)
    {
        _doc = xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_HUGE);
        if (_doc == nullptr)
            return;
        _context = xmlXPathNewContext(_doc);
        for (const auto& ns : kNamespaces)
            xmlXPathRegisterNs(_context, reinterpret_cast<const xmlChar*>(ns[0]),
                               reinterpret_cast<const xmlChar*>(ns[1]));
    }
    ~Xml()
    {
        if (_context != nullptr)
            xmlXPathFreeContext(_context);
        if (_doc != nullptr)
            xmlFreeDoc(_doc);
    }
    // The object owns the document and context, so a copy would free both twice.
    Xml(const Xml&) = delete;
    Xml& operator=(const Xml&) = delete;

    bool ok() const { return _doc != nullptr; }

    // Relative queries start at the given node, or at the root element when there is none; paths
    // that begin with a slash start at the document either way. The returned pointers belong to
    // the document and are valid only while this object lives.
    QList<xmlNodePtr> nodes(const char* xpath, xmlNodePtr from = nullptr) const
    {
        QList<xmlNodePtr> out;
        if (_context == nullptr)
            return out;
        // The context is shared by all queries, so its node is set afresh each time. Callers run
        // nested queries while looping over an earlier result, and a leftover node would misdirect
        // the next one.
        _context->node = from != nullptr ? from : xmlDocGetRootElement(_doc);
        xmlXPathObjectPtr result =
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath), _context);
        if (result != nullptr && result->nodesetval != nullptr) {
            for (int i = 0; i < result->nodesetval->nodeNr; ++i)
                out.append(result->nodesetval->nodeTab[i]);
        }
        // Frees the result set but not the elements and attributes it points to, which the
        // document owns.
        xmlXPathFreeObject(result);
        return out;
    }
    // Takes the first match in the result. No match gives a null string, which the numeric
    // conversions of the callers turn into 0.
    QString value(const char* xpath, xmlNodePtr from = nullptr) const
    {
        const QList<xmlNodePtr> found = nodes(xpath, from);
        return found.isEmpty() ? QString() : text(found.first());
    }
    // Works for attribute nodes as well as elements, which is why queries ending in @val can go
    // through value(). libxml2 allocates the content, so it has to be released here.
    static QString text(xmlNodePtr node)
    {
        xmlChar* content = xmlNodeGetContent(node);
        const QString out = QString::fromUtf8(reinterpret_cast<const char*>(content));
        xmlFree(content);
        return out;
    }

private:
    xmlDocPtr _doc = nullptr;
    xmlXPathContextPtr _context = nullptr;
};

// A spreadsheet program shows "_xHHHH_" as the character it encodes.
QString decode_escapes(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The bound makes sure that the closing underscore, six places on, exists before it is
        // read.
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(static_cast<char16_t>(code));
                // Together with the loop's own increment this skips all seven characters. The
                // decoded character is not scanned again, so _x005F_x000D_ becomes the literal
                // text _x000D_ and not a carriage return.
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Turns a relationship target into a zip entry name. A target with a leading slash counts from the
// package root, and entry names have no such slash. Others are relative to the folder of the
// referring part: from xl/worksheets/sheet1.xml, ../drawings/drawing1.xml gives
// xl/drawings/drawing1.xml.
QString resolve(const QString& base_part, const QString& target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    const QString folder = base_part.left(base_part.lastIndexOf(u'/') + 1);
    return QDir::cleanPath(folder + target);
}

// Follows the package convention for where a part's relationships are stored: xl/workbook.xml has
// them in xl/_rels/workbook.xml.rels.
QString rels_of(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) +
           QStringLiteral(".rels");
}

// Maps relationship ids to resolved part names. Ids are unique only within one part, so each part
// needs its own map. A part without relationships gives an empty one.
QHash<QString, QString> relationships(const XlsxWorkbook& book, const QString& part)
{
    QHash<QString, QString> out;
    Xml rels(book.part(rels_of(part)));
    for (xmlNodePtr node : rels.nodes("/pr:Relationships/pr:Relationship")) {
        xmlChar* id = xmlGetProp(node, reinterpret_cast<const xmlChar*>("Id"));
        xmlChar* target = xmlGetProp(node, reinterpret_cast<const xmlChar*>("Target"));
        out.insert(QString::fromUtf8(reinterpret_cast<const char*>(id)),
                   resolve(part, QString::fromUtf8(reinterpret_cast<const char*>(target))));
        xmlFree(id);
        xmlFree(target);
    }
    return out;
}

// A missing attribute gives a null string, and so 0 after toInt(). For a cell without a style
// attribute that is the right index, as style 0 is the default.
QString attribute(xmlNodePtr node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    const QString out =
        value != nullptr ? QString::fromUtf8(reinterpret_cast<const char*>(value)) : QString();
    xmlFree(value);
    return out;
}

// Attribute of a namespaced name such as r:id.
QString ns_attribute(xmlNodePtr node, const char* name, const char* ns)
{
    // Matches by namespace URI, so the prefix the file uses for it does not matter.
    xmlChar* value = xmlGetNsProp(node, reinterpret_cast<const xmlChar*>(name),
                                  reinterpret_cast<const xmlChar*>(ns));
    const QString out =
        value != nullptr ? QString::fromUtf8(reinterpret_cast<const char*>(value)) : QString();
    xmlFree(value);
    return out;
}

// Cells refer to a format by its position in cellXfs, and each format refers to fonts, fills and
// borders by position too. Every entry is therefore appended, even an empty one, since skipping it
// would shift all later indexes. Number formats are the exception: they are looked up by id.
QList<XlsxStyle> read_styles(const QByteArray& bytes)
{
    Xml xml(bytes);
    QHash<int, QString> codes;
    for (xmlNodePtr node : xml.nodes("/m:styleSheet/m:numFmts/m:numFmt"))
        codes.insert(attribute(node, "numFmtId").toInt(), attribute(node, "formatCode"));
    QList<bool> bold_fonts;
    for (xmlNodePtr node : xml.nodes("/m:styleSheet/m:fonts/m:font"))
        bold_fonts.append(!xml.nodes("m:b", node).isEmpty());
    QStringList fills;
    for (xmlNodePtr node : xml.nodes("/m:styleSheet/m:fills/m:fill")) {
        const QList<xmlNodePtr> fg =
            xml.nodes("m:patternFill[@patternType='solid']/m:fgColor", node);
        fills.append(fg.isEmpty() ? QString() : attribute(fg.first(), "rgb"));
    }
    QList<QStringList> borders;
    for (xmlNodePtr node : xml.nodes("/m:styleSheet/m:borders/m:border")) {
        QStringList sides;
        // This order fixes the meaning of the four positions in the borders list: left, right,
        // top, bottom.
        for (const char* side : {"m:left", "m:right", "m:top", "m:bottom"}) {
            const QList<xmlNodePtr> found = xml.nodes(side, node);
            sides.append(found.isEmpty() ? QString() : attribute(found.first(), "style"));
        }
        borders.append(sides);
    }
    QList<XlsxStyle> styles;
    for (xmlNodePtr node : xml.nodes("/m:styleSheet/m:cellXfs/m:xf")) {
        XlsxStyle style;
        style.num_fmt_id = attribute(node, "numFmtId").toInt();
        // Stays empty for built-in formats, which a file uses by id without declaring a code.
        style.num_fmt_code = codes.value(style.num_fmt_id);
        style.bold = bold_fonts.value(attribute(node, "fontId").toInt());
        style.fill_rgb = fills.value(attribute(node, "fillId").toInt());
        style.borders = borders.value(attribute(node, "borderId").toInt());
        style.has_alignment = !xml.nodes("m:alignment", node).isEmpty() ||
                              attribute(node, "applyAlignment") == QLatin1String("1");
        styles.append(style);
    }
    return styles;
}

// A title may be split into several formatted runs; their texts are joined in document order.
QString rich_text(const Xml& xml, xmlNodePtr title)
{
    QString out;
    for (xmlNodePtr run : xml.nodes(".//a:t", title))
        out += Xml::text(run);
    return out;
}

// Reads only bar charts: direction, grouping and series come from barChart elements, so another
// chart type yields no series. Elements that are absent leave their fields empty.
XlsxChart read_chart(const Xml& chart_xml)
{
    XlsxChart chart;
    chart.bar_direction = chart_xml.value("//c:barChart/c:barDir/@val");
    chart.grouping = chart_xml.value("//c:barChart/c:grouping/@val");
    const QList<xmlNodePtr> titles = chart_xml.nodes("/c:chartSpace/c:chart/c:title");
    if (!titles.isEmpty())
        chart.title = rich_text(chart_xml, titles.first());
    const QList<xmlNodePtr> x_titles = chart_xml.nodes("//c:catAx/c:title");
    if (!x_titles.isEmpty())
        chart.x_axis_title = rich_text(chart_xml, x_titles.first());
    const QList<xmlNodePtr> y_titles = chart_xml.nodes("//c:valAx/c:title");
    if (!y_titles.isEmpty())
        chart.y_axis_title = rich_text(chart_xml, y_titles.first());
    chart.legend_position = chart_xml.value("//c:legend/c:legendPos/@val");
    for (xmlNodePtr node : chart_xml.nodes("//c:barChart/c:ser")) {
        XlsxSeries series;
        series.name = chart_xml.value("c:tx//c:v", node);
        // Categories and values hold the reference formulas, meaning the cell ranges, not the
        // data. The numbers stored in the chart itself go to cached_values as text.
        series.categories = chart_xml.value("c:cat//c:f", node);
        series.values = chart_xml.value("c:val//c:f", node);
        series.fill_rgb = chart_xml.value("c:spPr/a:solidFill/a:srgbClr/@val", node);
        for (xmlNodePtr point : chart_xml.nodes("c:val//c:numCache/c:pt/c:v", node))
            series.cached_values.append(Xml::text(point));
        chart.series.append(series);
    }
    return chart;
}

} // namespace

// The row is counted from 1, as in a cell name, while cell_ref counts from 0. With row 3 and 2
// columns this reads A3 and B3. Absent cells give an empty text, so the list has one entry per
// requested column.
QStringList XlsxSheet::row_texts(int row, int columns) const
{
    QStringList out;
    for (int column = 0; column < columns; ++column)
        out.append(cells.value(cell_ref(row - 1, column)).text);
    return out;
}

// Both arguments count from 0. Column letters are a base-26 system without a zero, hence the c - 1
// in both steps. For column 27, c starts at 28 and gives B, then becomes 1 and gives A, so row 0
// yields AB1.
QString cell_ref(int row, int column)
{
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// The match is exact, and null means there is no such sheet. The pointer leads into the workbook's
// own list, so it must not outlive the workbook or a change to that list.
const XlsxSheet* XlsxWorkbook::sheet(const QString& name) const
{
    for (const XlsxSheet& s : sheets) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

QByteArray XlsxWorkbook::part(const QString& name) const
{
    return _parts.value(name);
}

// All parts must be in memory before any XML is read, because relationships() and the later steps
// fetch them through part(). After a failure, sheets finished before it remain in the list, so
// callers should look at the error first.
XlsxWorkbook::XlsxWorkbook(const QString& path)
{
    int zip_error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &zip_error);
    if (archive == nullptr) {
        error = QStringLiteral("not a zip package (libzip error %1)").arg(zip_error);
        return;
    }
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            continue;
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file == nullptr)
            continue;
        QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
        const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        // Also catches a failed read, which libzip reports as -1. The buffer was not initialised,
        // so it may be kept only when completely filled.
        if (read != static_cast<zip_int64_t>(stat.size)) {
            error = QStringLiteral("truncated part %1").arg(QString::fromUtf8(stat.name));
            zip_close(archive);
            return;
        }
        _parts.insert(QString::fromUtf8(stat.name), bytes);
    }
    zip_close(archive);

    const QString workbook_part = QStringLiteral("xl/workbook.xml");
    Xml workbook(part(workbook_part));
    if (!workbook.ok()) {
        error = QStringLiteral("no readable xl/workbook.xml");
        return;
    }
    const QList<XlsxStyle> styles = read_styles(part(QStringLiteral("xl/styles.xml")));
    QStringList shared;
    {
        Xml sst(part(QStringLiteral("xl/sharedStrings.xml")));
        for (xmlNodePtr si : sst.nodes("/m:sst/m:si")) {
            QString text;
            for (xmlNodePtr t : sst.nodes(".//m:t", si))
                text += Xml::text(t);
            // Cells refer to shared strings by position, so an empty string is stored as well. The
            // runs of an entry are joined before decoding.
            shared.append(decode_escapes(text));
        }
    }
    const QHash<QString, QString> book_rels = relationships(*this, workbook_part);
    const char* const r_ns = kNamespaces[1][1];

    for (xmlNodePtr node : workbook.nodes("/m:workbook/m:sheets/m:sheet")) {
        XlsxSheet sheet;
        sheet.name = attribute(node, "name");
        const QString sheet_part = book_rels.value(ns_attribute(node, "id", r_ns));
        Xml xml(part(sheet_part));
        if (!xml.ok()) {
            error = QStringLiteral("unreadable sheet %1").arg(sheet.name);
            return;
        }
        for (xmlNodePtr col : xml.nodes("/m:worksheet/m:cols/m:col")) {
            // The file gives column ranges counted from 1 with both ends included, while widths is
            // keyed from 0: min 2 and max 4 fill keys 1, 2 and 3.
            for (int c = attribute(col, "min").toInt(); c <= attribute(col, "max").toInt(); ++c)
                sheet.widths.insert(c - 1, attribute(col, "width").toDouble());
        }
        for (xmlNodePtr c : xml.nodes("/m:worksheet/m:sheetData/m:row/m:c")) {
            XlsxCell cell;
            cell.type = attribute(c, "t");
            cell.style = styles.value(attribute(c, "s").toInt());
            cell.is_formula = !xml.nodes("m:f", c).isEmpty();
            // For a formula cell this is the stored result, not the formula.
            const QString v = xml.value("m:v", c);
            if (cell.type == QLatin1String("s")) {
                // The value is an index here: 5 means the sixth shared string.
                cell.text = shared.value(v.toInt());
            } else if (cell.type == QLatin1String("inlineStr")) {
                QString text;
                for (xmlNodePtr t : xml.nodes("m:is//m:t", c))
                    text += Xml::text(t);
                cell.text = decode_escapes(text);
            } else {
                cell.text = v;
                // Text that is not a number, such as a formula's string result, gives 0, so the
                // type or text has to be checked along with the number.
                cell.number = v.toDouble();
            }
            sheet.cells.insert(attribute(c, "r"), cell);
        }
        const QHash<QString, QString> sheet_rels = relationships(*this, sheet_part);
        for (xmlNodePtr drawing_ref : xml.nodes("/m:worksheet/m:drawing")) {
            const QString drawing_part = sheet_rels.value(ns_attribute(drawing_ref, "id", r_ns));
            Xml drawing(part(drawing_part));
            const QHash<QString, QString> drawing_rels = relationships(*this, drawing_part);
            // The wildcard accepts every kind of anchor. Those without a chart, such as pictures,
            // are skipped below.
            for (xmlNodePtr anchor : drawing.nodes("/xdr:wsDr/*")) {
                const QString chart_id = drawing.value(".//c:chart/@r:id", anchor);
                if (chart_id.isEmpty())
                    continue;
                Xml chart_xml(part(drawing_rels.value(chart_id)));
                XlsxChart chart = read_chart(chart_xml);
                // Anchor columns and rows count from 0, unlike the references of cells. The
                // offsets are distances into that cell in English Metric Units, 914400 to the
                // inch.
                chart.from_column = drawing.value("xdr:from/xdr:col", anchor).toInt();
                chart.from_row = drawing.value("xdr:from/xdr:row", anchor).toInt();
                chart.column_offset = drawing.value("xdr:from/xdr:colOff", anchor).toLongLong();
                chart.row_offset = drawing.value("xdr:from/xdr:rowOff", anchor).toLongLong();
                sheet.charts.append(chart);
            }
        }
        sheets.append(sheet);
    }
}

} // namespace kontaro::test
