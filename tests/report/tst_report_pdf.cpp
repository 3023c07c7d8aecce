/*
 * Checks the PDF report and the charts drawn for it by reading the results back. The document
 * tests let generate_report() write a file into a shared temporary folder and examine it in two
 * ways: Poppler supplies the text, fonts, page size and rendered colours, while the places of the
 * pictures are worked out from the inflated content streams. The chart tests skip the PDF, call
 * the chart functions directly and count pixels of a known colour in the decoded PNG. The failure
 * tests prepare one obstacle per row and require an ExportError that leaves the earlier report and
 * its folder as they were.
 */
#include "report/report_charts_p.h"
#include "report/report_pdf.h"

#include "support/test_support.h"

#include <QtTest>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <poppler-qt6.h>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace kontaro;

// Makes the type usable as a column of a data table and in QFETCH. The macro has to stand outside
// any namespace and before the first such use.
Q_DECLARE_METATYPE(kontaro::Kpis)
Q_DECLARE_METATYPE(kontaro::AmountList)

namespace {

// Letter format in points, 72 to the inch: 8.5 × 72 = 612 wide and 11 × 72 = 792 high.
constexpr double kPageWidth = 612.0;
constexpr double kPageHeight = 792.0;
// In points as well. page_texts() accepts text only between 30 and 582 across and between 30 and
// 762 down.
constexpr double kMargin = 30.0;

// The figures differ from each other, so finding one in the page text points to one place. Several
// tests repeat them in written form, and changing a number here means changing those texts too.
Kpis sample_kpis()
{
    Kpis kpis;
    kpis.total_ingresos = 1'500'000.25;
    kpis.total_egresos = 2'734'500.75;
    // Gives -1,234,500.50, which the tests look for as "-$1,234,500.50".
    kpis.neto = kpis.total_ingresos - kpis.total_egresos;
    // The order is that of the columns on the page: IVA, IEPS, retained IVA, retained ISR. The
    // same holds for the purchases in the next line.
    kpis.impuestos_ventas = {240'000.04, 0.0, 3'333.33, 1'250.5};
    kpis.impuestos_compras = {98'765.43, 12.5, 0.0, 4'321.0};
    kpis.conteo_cfdi = 42;
    // The empty month stands for invoices without a date. Both amounts together give the total
    // income of 1,500,000.25, as the two clients below also do.
    kpis.ingresos_por_mes = {{QStringLiteral("2024-01"), 900'000.0}, {QString(), 600'000.25}};
    kpis.egresos_por_mes = {{QStringLiteral("2024-02"), 2'734'500.75}};
    kpis.top_clientes = {{QStringLiteral("XAXX010101000"), 1'000'000.0},
                         {QStringLiteral("GODE561231GR8"), 500'000.25}};
    // In the order of the quality line: 3 invalid files, 7 skipped duplicates, 11 invoices of
    // version 3.3.
    kpis.calidad = {3, 7, 11};
    return kpis;
}

// Gives null when the file cannot be loaded, so callers check the result before use. The hints
// matter only for rendering, as in text_colours(); reading text does not need them.
std::unique_ptr<Poppler::Document> open_pdf(const QString& path)
{
    auto document = Poppler::Document::load(path);
    if (document) {
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
    }
    return document;
}

// The page's content streams, inflated.
QList<QByteArray> content_streams(const QByteArray& pdf)
{
    QList<QByteArray> streams;
    // Matches a page that refers to one stream, such as "/Contents 5 0 R", always with generation
    // 0. An array of streams is not recognized.
    static const QRegularExpression contents(QStringLiteral("/Contents (\\d+) 0 R"));
    // Latin-1 maps each byte to one character, so the binary parts of the file do no harm to the
    // search.
    for (const auto& match : contents.globalMatch(QString::fromLatin1(pdf))) {
        // The line break in front keeps "5 0 obj" from being found inside "15 0 obj".
        const QByteArray header = '\n' + match.captured(1).toLatin1() + " 0 obj";
        const qsizetype object = pdf.indexOf(header);
        // Steps over the six letters of the keyword. If it is missing, -1 + 6 gives 5, which is
        // why the check below asks for start < 6.
        const qsizetype start = pdf.indexOf("stream", object) + 6;
        const qsizetype data = pdf.indexOf('\n', start) + 1;
        const qsizetype end = pdf.indexOf("endstream", data);
        if (object < 0 || start < 6 || end < 0)
            continue;
        QByteArray zlib = pdf.mid(data, end - data);
        // qUncompress() wants the expected size as four big-endian bytes before the zlib data, and
        // a PDF stream does not carry them. An estimate is enough: 1 << 20 becomes the bytes 00 10
        // 00 00.
        const quint32 guess = 1u << 20; // qUncompress grows beyond it if needed
        // The length is given explicitly because a literal of zero bytes would otherwise count as
        // an empty string. The loop then fills in the size.
        zlib.prepend(QByteArray::fromRawData("\0\0\0\0", 4));
        for (int i = 0; i < 4; ++i)
            zlib[i] = char((guess >> (24 - 8 * i)) & 0xff);
        streams << qUncompress(zlib);
    }
    return streams;
}

// Where each image is drawn, in points from the top-left corner of the page:
// follows the q/Q/cm operators of the content stream up to each "Do".
QList<QRectF> drawn_images(const QByteArray& pdf)
{
    // The six numbers of a PDF transformation in the order of the cm operator. The default is the
    // identity, and a point is mapped as x' = ax + cy + e and y' = bx + dy + f.
    struct Matrix {
        double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
        Matrix then(const Matrix& m) const // this followed by the current m
        {
            return {a * m.a + b * m.c, a * m.b + b * m.d,       c * m.a + d * m.c,
                    c * m.b + d * m.d, e * m.a + f * m.c + m.e, e * m.b + f * m.d + m.f};
        }
        QPointF map(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
    };
    QList<QRectF> images;
    for (const QByteArray& stream : content_streams(pdf)) {
        // Begins with the page's own system, whose origin is at the bottom left with y pointing
        // up.
        QList<Matrix> stack{Matrix()};
        QList<double> operands;
        QByteArray last_name;
        // In a content stream the operands come before their operator. Numbers are therefore
        // collected until another token arrives, which is then handled as the operator.
        for (const QByteArray& token : stream.simplified().split(' ')) {
            bool number = false;
            const double value = token.toDouble(&number);
            if (number) {
                operands << value;
                continue;
            }
            if (token == "q") {
                // Saves the state by pushing a copy, so a later cm changes the copy and Q returns
                // to the matrix below it.
                stack << stack.last();
            } else if (token == "Q" && stack.size() > 1) {
                // The first matrix is never removed. Even with one Q too many, last() still has an
                // entry to return.
                stack.removeLast();
            } else if (token == "cm" && operands.size() >= 6) {
                const auto o = operands.mid(operands.size() - 6);
                // The new matrix is applied first and the one in force afterwards, as PDF defines
                // cm. With the factors exchanged, an offset set earlier would be scaled by the
                // picture's size.
                stack.last() = Matrix{o[0], o[1], o[2], o[3], o[4], o[5]}.then(stack.last());
            } else if (token == "Do" && last_name.startsWith("/Im")) {
                // An image fills the unit square of its coordinate system, so the corners (0, 0)
                // and (1, 1) give its rectangle. The min and max below also allow for a flipped
                // picture.
                const QPointF p = stack.last().map(0, 0);
                const QPointF q = stack.last().map(1, 1);
                // Turns y around so that it counts from the top: a picture between 400 and 580
                // above the bottom edge gets top 792 - 580 = 212 and bottom 792 - 400 = 392.
                images << QRectF(
                    QPointF(std::min(p.x(), q.x()), kPageHeight - std::max(p.y(), q.y())),
                    QPointF(std::max(p.x(), q.x()), kPageHeight - std::min(p.y(), q.y())));
            }
            // A Do takes the name right before it, for example "/Im1 Do". Any other operator in
            // between clears the name, so an old one is never used again.
            last_name = token.startsWith('/') ? token : QByteArray();
            operands.clear();
        }
    }
    return images;
}

// A file that cannot be opened looks like an empty one. The comparisons below still fail in that
// case, because they expect certain content.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString& dir)
{
    // Hidden and system entries are included, so that a temporary file left behind shows up.
    // Sorting by name makes two listings directly comparable.
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Pixels that are clearly not paper white.
QColor darkest_pixel(const QImage& image, const QRect& area)
{
    // An area without ink returns white. The area has to lie within the image.
    QColor darkest(Qt::white);
    // bottom() and right() of a QRect belong to the rectangle, hence the <=.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.red() + colour.green() + colour.blue() <
                darkest.red() + darkest.green() + darkest.blue())
                darkest = colour;
        }
    }
    return darkest;
}

} // namespace

// The tests write under different names into one folder, so they do not depend on each other's
// files. Apart from that folder they share only the rendered page that text_colours() keeps from
// row to row.
class TestReportPdf : public QObject {
    Q_OBJECT
private slots:
    void page_texts_data();
    void page_texts();
    void subtitle_names_the_period();
    void fonts_are_embedded();
    void chart_images_data();
    void chart_images();
    void text_colours_data();
    void text_colours();
    void monthly_chart();
    void monthly_chart_labels_every_bar_data();
    void monthly_chart_labels_every_bar();
    void top_list_chart();
    void replaces_previous_report();
    void failures_data();
    void failures();

private:
    QTemporaryDir _dir;
    // Declared after the folder and therefore destroyed before it, so the document is closed by
    // the time its file is removed.
    std::unique_ptr<Poppler::Document> _colour_document;
    QImage _colour_page;
};

void TestReportPdf::page_texts_data()
{
    QTest::addColumn<Kpis>("kpis");
    QTest::addColumn<QString>("rfc");
    QTest::addColumn<QStringList>("expected");

    // The fixed wording of the page. Rows that add it to their own texts check the whole form, the
    // others just the piece they are about.
    const QStringList labels{QStringLiteral("Reporte Financiero CFDI"),
                             QStringLiteral("Total Ingresos"),
                             QStringLiteral("Total Egresos"),
                             QStringLiteral("Neto (I-E)"),
                             QStringLiteral("CFDIs Clasificados"),
                             QStringLiteral("Impuestos de ventas (facturas emitidas, menos notas "
                                            "de crédito)"),
                             QStringLiteral("IVA trasladado"),
                             QStringLiteral("IEPS trasladado"),
                             QStringLiteral("IVA retenido por clientes"),
                             QStringLiteral("ISR retenido por clientes"),
                             QStringLiteral("Impuestos de compras (facturas recibidas, menos notas "
                                            "de crédito)"),
                             QStringLiteral("IVA de compras"),
                             QStringLiteral("IEPS de compras"),
                             QStringLiteral("IVA retenido a proveedores"),
                             QStringLiteral("ISR retenido a proveedores")};

    QTest::newRow("typical") << sample_kpis() << QStringLiteral("GODE561231GR8")
                             << labels +
                                    QStringList{QStringLiteral("RFC: GODE561231GR8 | Generado: "),
                                                QStringLiteral("$1,500,000.25"),
                                                QStringLiteral("$2,734,500.75"),
                                                QStringLiteral("-$1,234,500.50"),
                                                QStringLiteral("42"),
                                                QStringLiteral("$240,000.04 $0.00 $3,333.33 "
                                                               "$1,250.50"),
                                                QStringLiteral("$98,765.43 $12.50 $0.00 "
                                                               "$4,321.00"),
                                                QStringLiteral(
                                                    "Control de Calidad: 3 archivos inválidos | 7 "
                                                    "duplicados omitidos | 11 CFDI Versión 3.3")};

    // Sets the expenses and the net amount only. The minus sign has to stand before the dollar
    // sign.
    Kpis negative;
    negative.total_egresos = 1'234.5;
    negative.neto = -1'234.5;
    QTest::newRow("negative net") << negative << QStringLiteral("GODE561231GR8")
                                  << QStringList{QStringLiteral("-$1,234.50")};

    // Default figures and an empty RFC still give a complete page. The gap after "RFC:" shrinks to
    // one blank because the test simplifies the extracted text.
    QTest::newRow("nothing counted, no RFC")
        << Kpis() << QString()
        << labels + QStringList{QStringLiteral("RFC: | Generado: "),
                                QStringLiteral("Control de Calidad: 0 archivos inválidos | 0 "
                                               "duplicados omitidos | 0 CFDI Versión 3.3")};

    // With amounts that lack an exchange rate, the quality line goes on after the version count
    // and says that these are left out of the totals.
    Kpis unconvertible = sample_kpis();
    unconvertible.calidad.sin_tipo_cambio = 2;
    QTest::newRow("sin tipo de cambio on the quality line")
        << unconvertible << QStringLiteral("GODE561231GR8")
        << QStringList{QStringLiteral("11 CFDI Versión 3.3 | 2 sin tipo de cambio (fuera de los "
                                      "montos)")};

    // The RFC has to appear literally. If it were read as markup, "<C>" would vanish as a tag and
    // "&amp;" would turn into "&".
    QTest::newRow("RFC with markup characters")
        << sample_kpis() << QStringLiteral("A&B<C>&amp;01")
        << QStringList{QStringLiteral("RFC: A&B<C>&amp;01 | Generado: ")};
}

// Passes a period as the last argument, which the other tests leave out. It then stands between
// the RFC and the time stamp, and the quality line gets its longer opening.
void TestReportPdf::subtitle_names_the_period()
{
    const QString path = _dir.filePath(QStringLiteral("period.pdf"));
    generate_report(path, {}, sample_kpis(), QStringLiteral("GODE561231GR8"),
                    QStringLiteral("2024-01 a 2024-05"));
    const auto document = open_pdf(path);
    QVERIFY(document);
    const QString text = document->page(0)->text(QRectF()).simplified();
    QVERIFY2(text.contains(
                 QStringLiteral("RFC: GODE561231GR8 | Periodo: 2024-01 a 2024-05 | Generado: ")),
             qPrintable(text));
    // The figures are the period's, the file counts the whole load's: the
    // quality line says which.
    QVERIFY2(text.contains(QStringLiteral("Control de Calidad (archivos de toda la carga): 3 "
                                          "archivos inválidos")),
             qPrintable(text));
}

void TestReportPdf::page_texts()
{
    QFETCH(Kpis, kpis);
    QFETCH(QString, rfc);
    QFETCH(QStringList, expected);

    const QString path = _dir.filePath(QStringLiteral("texts.pdf"));
    // Taken right before and after the call, so the time printed on the page can be checked
    // without knowing it in advance.
    const QDateTime before = QDateTime::currentDateTime();
    generate_report(path, {}, kpis, rfc);
    const QDateTime after = QDateTime::currentDateTime();

    const auto document = open_pdf(path);
    QVERIFY(document);
    QCOMPARE(document->numPages(), 1);
    const auto page = document->page(0);
    QCOMPARE(page->pageSizeF(), QSizeF(kPageWidth, kPageHeight));

    // Line breaks and doubled blanks depend on the text extraction, not on the page.
    const QString text = page->text(QRectF()).simplified();
    for (const QString& piece : expected)
        QVERIFY2(text.contains(piece.simplified()),
                 qPrintable(piece + QStringLiteral(" in ") + text));

    const auto stamp =
        QRegularExpression(QStringLiteral("Generado: (\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d)"))
            .match(text);
    QVERIFY(stamp.hasMatch());
    const QDateTime generated =
        QDateTime::fromString(stamp.captured(1), QStringLiteral("dd/MM/yyyy HH:mm"));
    // The stamp has no seconds and may lie up to a minute before the start. With a start at
    // 10:15:42 the page says 10:15, read as 10:15:00; a minute later is 10:16:00, which is after
    // the start.
    QVERIFY(generated.addSecs(60) > before && generated <= after);

    // Nothing runs into the margins or off the page.
    for (const auto& box : page->textList()) {
        // Poppler gives the box in points from the top-left corner, the same units as the
        // constants.
        const QRectF area = box->boundingBox();
        QVERIFY2(area.left() >= kMargin && area.right() <= kPageWidth - kMargin &&
                     area.top() >= kMargin && area.bottom() <= kPageHeight - kMargin,
                 qPrintable(box->text()));
    }
}

void TestReportPdf::fonts_are_embedded()
{
    const QString path = _dir.filePath(QStringLiteral("fonts.pdf"));
    generate_report(path, {}, sample_kpis(), QStringLiteral("GODE561231GR8"));
    const auto document = open_pdf(path);
    QVERIFY(document);

    // Helvetica or a face with its metrics, in both weights, travels with the file.
    static const QRegularExpression helvetica_metric(
        QStringLiteral("Helvetica|NimbusSans|LiberationSans|Arial"));
    // Set by the name of each font: one containing "Bold" counts as bold, any other as regular.
    // Both have to occur, so a page set in a single weight fails.
    bool regular = false;
    bool bold = false;
    for (const Poppler::FontInfo& font : document->fonts()) {
        QVERIFY2(font.isEmbedded(), qPrintable(font.name()));
        QVERIFY2(helvetica_metric.match(font.name()).hasMatch(), qPrintable(font.name()));
        (font.name().contains(QStringLiteral("Bold")) ? bold : regular) = true;
    }
    QVERIFY(regular);
    QVERIFY(bold);
}

void TestReportPdf::chart_images_data()
{
    QTest::addColumn<AmountList>("top_clientes");
    QTest::addColumn<int>("images");

    QTest::newRow("monthly and clients") << sample_kpis().top_clientes << 2;
    // Without clients the second picture is dropped, since _create_chart_top_list() returns
    // nothing for an empty list, while the monthly chart is always drawn.
    QTest::newRow("no clients: monthly alone") << AmountList() << 1;
}

void TestReportPdf::chart_images()
{
    QFETCH(AmountList, top_clientes);
    QFETCH(int, images);

    Kpis kpis = sample_kpis();
    kpis.top_clientes = top_clientes;
    const QString path = _dir.filePath(QStringLiteral("images.pdf"));
    generate_report(path, {}, kpis, QStringLiteral("GODE561231GR8"));
    const QByteArray pdf = read_all(path);

    // Counts the image objects in the raw file. A transparency mask is an image object of its own
    // in PDF, so a chart stored with one would raise the number.
    static const QRegularExpression image_object(QStringLiteral("/Subtype\\s*/Image\\b"));
    QCOMPARE(int(QString::fromLatin1(pdf).count(image_object)), images);

    // Each picture is stretched to 3.5 × 2.5 inches; the row is centred on the page.
    const QList<QRectF> drawn = drawn_images(pdf);
    // Comes before the use of first() and last(), which need a list that is not empty.
    QCOMPARE(int(drawn.size()), images);
    // From the left edge of the first picture to the right edge of the last. The middle must be at
    // 306, whether there are one or two.
    const double row_centre = (drawn.first().left() + drawn.last().right()) / 2;
    QVERIFY(qAbs(row_centre - kPageWidth / 2) < 0.1);
    for (const QRectF& image : drawn) {
        // 3.5 × 72 = 252 points wide and 2.5 × 72 = 180 points high.
        QVERIFY(qAbs(image.width() - 252.0) < 0.01);
        QVERIFY(qAbs(image.height() - 180.0) < 0.01);
        QCOMPARE(image.top(), drawn.first().top());
    }
    if (images == 2) // 3.8-inch columns
        QVERIFY(qAbs(drawn.last().center().x() - drawn.first().center().x() - 273.6) < 0.01);
}

void TestReportPdf::text_colours_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("income value green")
        << QStringLiteral("$1,500,000.25") << QColor(0x00, 0x80, 0x00);
    QTest::newRow("expenses value red")
        << QStringLiteral("$2,734,500.75") << QColor(0xFF, 0x00, 0x00);
    QTest::newRow("net value blue") << QStringLiteral("-$1,234,500.50") << QColor(0x00, 0x00, 0xFF);
    // Each entry must be a single word, because the test compares it with whole text boxes and not
    // with parts of a line.
    QTest::newRow("count black") << QStringLiteral("42") << QColor(Qt::black);
    QTest::newRow("second table black") << QStringLiteral("$240,000.04") << QColor(Qt::black);
    // Occurs twice on the page, after IVA and after IEPS, and the test checks the colour of both.
    QTest::newRow("label black") << QStringLiteral("trasladado") << QColor(Qt::black);
    // This RFC is also a client in the sample, but there it is part of a chart picture and not
    // page text, so only the subtitle matches.
    QTest::newRow("subtitle gray") << QStringLiteral("GODE561231GR8") << QColor(0x80, 0x80, 0x80);
    QTest::newRow("footer darkgray") << QStringLiteral("Calidad:") << QColor(0xA9, 0xA9, 0xA9);
}

void TestReportPdf::text_colours()
{
    QFETCH(QString, word);
    QFETCH(QColor, colour);

    // One page serves every row.
    constexpr double dpi = 300.0;
    // The first row creates the document and the picture, later rows reuse them. Rendering a whole
    // page at 300 dpi for every row would repeat the same work.
    if (!_colour_document) {
        const QString path = _dir.filePath(QStringLiteral("colours.pdf"));
        generate_report(path, {}, sample_kpis(), QStringLiteral("GODE561231GR8"));
        _colour_document = open_pdf(path);
        QVERIFY(_colour_document);
        _colour_page = _colour_document->page(0)->renderToImage(dpi, dpi);
    }
    const auto page = _colour_document->page(0);
    const QImage& image = _colour_page;

    bool found = false;
    for (const auto& box : page->textList()) {
        if (box->text() != word)
            continue;
        found = true;
        // From points to pixels: 300 / 72 is about 4.17, so the page is 2550 by 3300 pixels.
        const double scale = dpi / 72.0;
        const QRectF area = box->boundingBox();
        // Rounded outwards on all sides, so no pixel at the edge of the word is lost.
        const QRect pixels(QPoint(qFloor(area.left() * scale), qFloor(area.top() * scale)),
                           QPoint(qCeil(area.right() * scale), qCeil(area.bottom() * scale)));
        // Glyph stems are several pixels wide at this resolution, so the
        // darkest pixel carries the full text colour.
        const QColor ink = darkest_pixel(image, pixels);
        // Smoothing and rendering may shift the colour a little, so each channel may be off by 24
        // of 255.
        QVERIFY2(qAbs(ink.red() - colour.red()) <= 24 && qAbs(ink.green() - colour.green()) <= 24 &&
                     qAbs(ink.blue() - colour.blue()) <= 24,
                 qPrintable(ink.name() + QStringLiteral(" instead of ") + colour.name()));
    }
    // Without this, a word missing from the page would pass, as the loop would have nothing to
    // check.
    QVERIFY2(found, qPrintable(word));
}

void TestReportPdf::monthly_chart()
{
    // Always drawn, also without months, at 6 × 3 inches.
    const QImage empty = QImage::fromData(_create_chart_totales_mes(Kpis()), "PNG");
    // The size follows from the resolution constant, so another resolution does not break the
    // test.
    QCOMPARE(empty.size(), QSize(6 * report_chart_dpi, 3 * report_chart_dpi));

    // Income stands left of the expenses of the same month.
    Kpis kpis;
    kpis.ingresos_por_mes = {{QStringLiteral("2024-03"), 100.0}};
    kpis.egresos_por_mes = {{QStringLiteral("2024-03"), 80.0}};
    const QImage chart = QImage::fromData(_create_chart_totales_mes(kpis), "PNG");
    QCOMPARE(chart.size(), empty.size());
    // A bar is a column of its colour taller than any legend swatch.
    auto leftmost_bar = [&chart](QRgb colour) {
        // Goes from left to right and returns the first column in which the colour covers more
        // than a fifth of the height. The mask drops the alpha byte before the comparison, and -1
        // means that there is no such column.
        for (int x = 0; x < chart.width(); ++x) {
            int run = 0;
            for (int y = 0; y < chart.height(); ++y)
                run += (chart.pixel(x, y) & 0xffffff) == colour;
            if (run > chart.height() / 5)
                return x;
        }
        return -1;
    };
    const int income = leftmost_bar(0x4CAF50);
    const int expenses = leftmost_bar(0xF44336);
    // Checked before the comparison, because a missing income bar gives -1 and would count as
    // standing to the left.
    QVERIFY(income >= 0);
    QVERIFY(expenses >= 0);
    QVERIFY(income < expenses);
}

void TestReportPdf::monthly_chart_labels_every_bar_data()
{
    QTest::addColumn<int>("months");
    QTest::addColumn<bool>("undated");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("a month") << 1 << false << QStringLiteral("Totales por mes")
                             << QStringList{QStringLiteral("2021-01")};
    QTest::newRow("undated invoices have a bar of their own")
        << 2 << true << QStringLiteral("Totales por mes")
        << QStringList{QStringLiteral("Sin fecha"), QStringLiteral("2021-01"),
                       QStringLiteral("2021-02")};
    // Three years still fit month by month; five do not, and go by year.
    QTest::newRow("three years by month")
        << 36 << false << QStringLiteral("Totales por mes") << QStringList();
    // 60 months from January 2021 reach to December 2025, so five years and the undated bar make
    // six bars.
    QTest::newRow("five years by year")
        << 60 << true << QStringLiteral("Totales por año")
        << QStringList{QStringLiteral("Sin fecha"), QStringLiteral("2021"), QStringLiteral("2022"),
                       QStringLiteral("2023"),      QStringLiteral("2024"), QStringLiteral("2025")};
}

// A bar without a label tells the reader nothing: every bar of the chart
// has one, and the bars add up to the same totals.
void TestReportPdf::monthly_chart_labels_every_bar()
{
    QFETCH(int, months);
    QFETCH(bool, undated);
    QFETCH(QString, title);
    QFETCH(QStringList, labels);
    Kpis kpis;
    // Undated income only, with an amount unlike that of the months, so its loss would show in the
    // sum.
    if (undated)
        kpis.ingresos_por_mes.append({QString(), 7.0});
    for (int i = 0; i < months; ++i) {
        // Traced for i = 13: the year is 2021 + 1 = 2022 and the month 13 % 12 + 1 = 2, padded to
        // "2022-02".
        const QString month =
            QStringLiteral("%1-%2").arg(2021 + i / 12).arg(i % 12 + 1, 2, 10, QLatin1Char('0'));
        kpis.ingresos_por_mes.append({month, 100.0});
        kpis.egresos_por_mes.append({month, 1.0});
    }
    const ReportPeriodBars bars = _report_period_bars(kpis);
    QCOMPARE(bars.title, title);
    if (!labels.isEmpty())
        QCOMPARE(bars.labels, labels);
    // One label for each income bar; together with the next loop this leaves no bar unnamed.
    QCOMPARE(bars.labels.size(), bars.ingresos.size());
    for (const QString& label : bars.labels)
        QVERIFY(!label.isEmpty());
    double ingresos = 0.0;
    for (double amount : bars.ingresos)
        ingresos += amount;
    // Grouping must not lose money: 60 months of 100 and the undated 7 have to give 6007, whether
    // the bars stand for months or years.
    QCOMPARE(ingresos, months * 100.0 + (undated ? 7.0 : 0.0));
}

void TestReportPdf::top_list_chart()
{
    // Unlike the monthly chart, an empty list gives no picture at all.
    QVERIFY(_create_chart_top_list({}, QStringLiteral("Top 5 Clientes")).isEmpty());

    // The first entry is drawn on top, however the amounts compare.
    const AmountList list{{QStringLiteral("AAA010101AAA"), 10.0},
                          {QStringLiteral("BBB010101BBB"), 100.0}};
    const QImage chart =
        QImage::fromData(_create_chart_top_list(list, QStringLiteral("Top")), "PNG");
    QCOMPARE(chart.size(), QSize(4 * report_chart_dpi, qRound(2.5 * report_chart_dpi)));
    // Counts the pixels of the bar colour in one row of the picture, which is the length of the
    // bar that the row crosses.
    auto bar_length = [&chart](int y) {
        int length = 0;
        for (int x = 0; x < chart.width(); ++x)
            length += (chart.pixel(x, y) & 0xffffff) == 0x2196F3;
        return length;
    };
    // The first and the last row that contain the bar colour. They belong to the upper and the
    // lower bar.
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < chart.height(); ++y) {
        if (bar_length(y) > 0) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    QVERIFY(top >= 0);
    // Measured two rows inside each bar, away from its edge. The amounts are 10 and 100, so the
    // lower bar should be about ten times as long; a factor of five is enough to tell the order.
    QVERIFY(bar_length(top + 2) * 5 < bar_length(bottom - 2));
}

void TestReportPdf::replaces_previous_report()
{
    // The old file is 300,000 bytes of "x". If the new report were written over it without cutting
    // it off, a run of these would remain at the end.
    const QString path =
        test::write_file(_dir.filePath(QStringLiteral("replace")),
                         QStringLiteral("CFDI_report.pdf"), QByteArray(300'000, 'x'));
    generate_report(path, {}, sample_kpis(), QStringLiteral("GODE561231GR8"));
    const QByteArray pdf = read_all(path);
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY(!pdf.contains("xxxx"));
    // The report is the only entry, so no temporary or backup file stays next to it.
    QCOMPARE(entries(QFileInfo(path).absolutePath()),
             QStringList{QStringLiteral("CFDI_report.pdf")});
}

// The obstacles that failures() can set up, one per row of failures_data(). The type stands
// outside the anonymous namespace because its metatype declaration below needs the global scope.
enum class Failure { TargetIsFolder, UnderRegularFile, MissingFolder, ReadOnlyFolder, DiskFull };
Q_DECLARE_METATYPE(Failure)

void TestReportPdf::failures_data()
{
    QTest::addColumn<Failure>("failure");
    // A fragment of the Spanish message, which has to name the actual cause and not just say that
    // saving failed.
    QTest::addColumn<QString>("reason");

    QTest::newRow("target is a folder")
        << Failure::TargetIsFolder << QStringLiteral("es una carpeta");
    QTest::newRow("folder is a regular file")
        << Failure::UnderRegularFile << QStringLiteral("es un archivo");
    QTest::newRow("folder missing") << Failure::MissingFolder << QStringLiteral("no existe");
    QTest::newRow("read-only folder") << Failure::ReadOnlyFolder << QStringLiteral("permiso");
    QTest::newRow("file system full") << Failure::DiskFull << QStringLiteral("disco esté lleno");
}

void TestReportPdf::failures()
{
    QFETCH(Failure, failure);
    QFETCH(QString, reason);

    // A folder for each row, not the shared one, since some rows change its permissions or
    // contents.
    QTemporaryDir dir;
    const QByteArray previous("an earlier report");
    // Every row starts with an earlier report in the folder, whose bytes are compared at the end.
    QString target = test::write_file(dir.path(), QStringLiteral("CFDI_report.pdf"), previous);
    QString watched = dir.path(); // the folder whose contents must not change
    // Does nothing unless a case replaces it, so it can be called without asking which case ran.
    std::function<void()> undo = [] {};

    switch (failure) {
    case Failure::TargetIsFolder:
        // Writing a file below it creates the folder Reportes.pdf. The target is this folder
        // itself, although its name looks like a report.
        target = QFileInfo(test::write_file(dir.path(), QStringLiteral("Reportes.pdf/a.txt"), "a"))
                     .absolutePath();
        break;
    case Failure::UnderRegularFile:
        // CFDI_report.pdf is the regular file written above, so this path leads through a file as
        // if it were a folder.
        target = dir.filePath(QStringLiteral("CFDI_report.pdf/nuevo.pdf"));
        break;
    case Failure::MissingFolder:
        target = dir.filePath(QStringLiteral("no-existe/CFDI_report.pdf"));
        break;
    case Failure::ReadOnlyFolder: {
        // Without write permission no file can be created in the folder, while reading and
        // entering it still work for the listings below.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        undo = [&dir] {
            QFile::setPermissions(dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        // Root may write in spite of the permission bits. The row is then skipped, but only after
        // undo(), as QSKIP leaves the function and the folder still has to be deleted.
        if (::access(qPrintable(dir.path()), W_OK) == 0) {
            undo();
            QSKIP("Permissions do not bind this user (root)");
        }
        break;
    }
    case Failure::DiskFull: {
        // The file size limit makes writes fail as on a full disk.
        rlimit old_limit{};
        getrlimit(RLIMIT_FSIZE, &old_limit);
        rlimit small = old_limit;
        // Only the soft limit is lowered, to 16,384 bytes. The hard limit stays, so the old value
        // can be restored without special rights. The row works as long as the report is larger
        // than this.
        small.rlim_cur = 16 * 1024;
        // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it makes
        // the write return an error instead, so this has to come before the limit is set.
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        // Captures copies because both variables belong to this case block and are gone when
        // undo() runs. The limit is restored first, while the signal is still ignored.
        undo = [old_limit, old_handler] {
            setrlimit(RLIMIT_FSIZE, &old_limit);
            std::signal(SIGXFSZ, old_handler);
        };
        break;
    }
    }

    // Listed after the obstacle is in place, so that the preparation itself does not count as a
    // change.
    const QStringList before = entries(watched);
    QString description;
    try {
        generate_report(target, {}, sample_kpis(), QStringLiteral("GODE561231GR8"));
    } catch (const ExportError& error) {
        description = error.description();
    }
    // Has to come before the checks: a failed one returns from the function at once and would
    // leave the limit or the permissions changed for the following rows.
    undo();

    QVERIFY2(!description.isEmpty(), "no ExportError");
    // The message must name the requested file, for instance "nuevo.pdf" in the row whose folder
    // is a regular file.
    QVERIFY2(description.contains(QFileInfo(target).fileName()), qPrintable(description));
    QVERIFY2(description.contains(reason), qPrintable(description));
    // No partial or temporary file may remain after the failure, and the earlier report must still
    // have its exact bytes.
    QCOMPARE(entries(watched), before);
    QCOMPARE(read_all(dir.filePath(QStringLiteral("CFDI_report.pdf"))), previous);
}

QTEST_MAIN(TestReportPdf)
#include "tst_report_pdf.moc"
