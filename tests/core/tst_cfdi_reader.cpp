/*
 * Runs the CFDI reader over small invoices built in code and over fixture files, then checks the
 * invoice, its concepts, the payment receipt or the reason why nothing was read. Documents go in
 * through parse_cfdi for a path, through the read helper for bytes, or through a CfdiReader used
 * directly. Most tests are tables: a slot ending in _data fills rows, and the slot of the same
 * name fetches one row at a time. The tests share a temporary directory, whose FIFO has to be made
 * before any row uses it, and one of them swaps the entity loader that libxml2 keeps for the whole
 * process.
 */
#include "core/cfdi_reader.h"
#include "core/cfdi_reader_p.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <libxml/parser.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace kontaro;
using kontaro::test::data_path;
using namespace Qt::StringLiterals;

namespace {

// Both constants are complete xmlns attributes, ready to paste into a start tag. An element that
// uses the prefix has to carry the constant itself or sit inside one that does.
const QByteArray kCfdiNs = QByteArray("xmlns:cfdi=\"http://www.sat.gob.mx/cfd/4\"");
const QByteArray kTfdNs = QByteArray("xmlns:tfd=\"http://www.sat.gob.mx/TimbreFiscalDigital\"");

// The stamp binds its own tfd prefix, so it can be placed under any parent, even a root that knows
// nothing of the namespace. The uuid is pasted in unescaped, and an empty one gives UUID="" rather
// than no attribute.
QByteArray stamp(const QByteArray& uuid)
{
    return "<tfd:TimbreFiscalDigital " + kTfdNs + " UUID=\"" + uuid + "\"/>";
}

// The cfdi prefix is left unbound here, so the result is only usable inside an element that
// declares it, as the root written by invoice does.
QByteArray complemento(const QByteArray& content)
{
    return "<cfdi:Complemento>" + content + "</cfdi:Complemento>";
}

// A stamped invoice whose root carries `attrs` and holds `body` before the stamp.
QByteArray invoice(const QByteArray& attrs, const QByteArray& body = {},
                   const QByteArray& stamp_part = complemento(stamp("UUID-1")))
{
    // `attrs` is pasted as raw XML, and when it is empty just a blank is left before the bracket.
    // Passing {} as the third argument gives an invoice with no stamp at all.
    return "<cfdi:Comprobante " + kCfdiNs + " " + attrs + ">" + body + stamp_part +
           "</cfdi:Comprobante>";
}

// The size goes along with the pointer, so a document with a zero byte in its middle is handed
// over whole and not cut there.
ParsedCfdi read(const QByteArray& xml)
{
    return parse_cfdi_bytes(xml.constData(), xml.size());
}

// Fixture names are relative to the parser folder of the test data; the payment samples live in
// another folder and call data_path themselves.
QString fixture(const char* name)
{
    return data_path(QStringLiteral("parser/") + QString::fromUtf8(name));
}

// Absolute tolerance for sums of amounts, where adding decimals may leave a last-digit difference.
// It suits the small amounts used here: beyond about 8.4 million, neighbouring doubles already lie
// further apart than 1e-9. A NaN on either side compares as different.
bool same(double a, double b)
{
    return std::fabs(a - b) < 1e-9;
}

// The loader callback of libxml2 has no argument for user data, so the count has to live outside
// the test object.
std::atomic<int> loads_attempted{0};

// Stands in the place of libxml2's entity loader during one test. Returning null tells the parser
// that nothing could be loaded, so a request is counted but no file or address is opened.
xmlParserInputPtr counting_loader(const char*, const char*, xmlParserCtxtPtr)
{
    ++loads_attempted;
    return nullptr;
}

} // namespace

// QtTest runs the private slots in the order they are declared, initTestCase first, and calls each
// _data slot just before the test it feeds. A new table therefore needs both slots declared, with
// names that match.
class TestCfdiReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void reads_every_field();
    void namespace_forms_data();
    void namespace_forms();
    void attribute_escapes_data();
    void attribute_escapes();
    void stamp_placement_data();
    void stamp_placement();
    void type_and_version_data();
    void type_and_version();
    void amounts_and_defaults_data();
    void amounts_and_defaults();
    void fecha_data();
    void fecha();
    void safe_float_data();
    void safe_float();
    void tax_totals_data();
    void tax_totals();
    void concept_tax_maps();
    void each_document_keeps_its_own_texts();

    void unusable_files_data();
    void unusable_files();
    void reason_for_no_record_data();
    void reason_for_no_record();
    void reads_payment_receipts();
    void amount_paid_when_left_out_data();
    void amount_paid_when_left_out();
    void instalment_numbers_data();
    void instalment_numbers();
    void encodings_and_prologue_data();
    void encodings_and_prologue();
    void reads_in_place_as_the_copying_parser_data();
    void reads_in_place_as_the_copying_parser();
    void nothing_is_fetched_or_expanded_data();
    void nothing_is_fetched_or_expanded();
    void attribute_of_several_megabytes();
    void document_of_200_megabytes();
    void hundred_thousand_concepts();
    void deep_nesting();
    void readers_in_parallel();

private:
    // Created with the test object and deleted with it, contents included. It holds the FIFO, the
    // file that the entity rows point at and, for a short while, the 200 MB document; missing.xml
    // is named in two tables but never created.
    QTemporaryDir _dir;
};

// Makes a FIFO that nobody writes to. Opening such a file for plain reading blocks until a writer
// turns up, so a reader that did not look at the file type first would hang the run instead of
// failing a row.
void TestCfdiReader::initTestCase()
{
    QVERIFY(_dir.isValid());
    QVERIFY(::mkfifo(QFile::encodeName(_dir.filePath(QStringLiteral("fifo.xml"))).constData(),
                     0600) == 0);
}

void TestCfdiReader::reads_every_field()
{
    const ParsedCfdi parsed = parse_cfdi(fixture("utf8.xml"));
    // A failed QVERIFY returns from the slot, which keeps the next line from dereferencing an
    // empty optional. The other tests rely on the same order.
    QVERIFY(parsed.cfdi);
    const CFDI& c = *parsed.cfdi;
    QCOMPARE(c.uuid, QStringLiteral("6F1A2B3C-0001-4D5E-8F90-ABCDEF012345"));
    // The date is expected in UTC, with the clock time exactly as written in the document, so the
    // result does not depend on the time zone of the machine.
    QCOMPARE(c.fecha, QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30), Qt::UTC));
    QCOMPARE(c.tipo, QStringLiteral("I"));
    QCOMPARE(c.serie, QStringLiteral("A"));
    QCOMPARE(c.folio, QStringLiteral("17"));
    QCOMPARE(c.emisor_rfc, QStringLiteral("CTN010101AB1"));
    QCOMPARE(c.emisor_nombre, QStringLiteral("Compañía Técnica Núñez"));
    QCOMPARE(c.emisor_regimen, QStringLiteral("601"));
    QCOMPARE(c.receptor_rfc, QStringLiteral("PEGJ800101XY2"));
    QCOMPARE(c.receptor_nombre, QStringLiteral("José Pérez Güémez"));
    QCOMPARE(c.receptor_regimen, QStringLiteral("612"));
    QCOMPARE(c.uso_cfdi, QStringLiteral("G03"));
    QCOMPARE(c.subtotal, 1000.0);
    QCOMPARE(c.descuento, 0.0);
    QCOMPARE(c.total, 1160.0);
    QCOMPARE(c.moneda, QStringLiteral("MXN"));
    // Zero stands for a rate that was not given; it is not replaced by 1. The amounts_and_defaults
    // rows pin the same default.
    QCOMPARE(c.tipo_cambio, 0.0);
    QCOMPARE(c.forma_pago, QStringLiteral("03"));
    QCOMPARE(c.metodo_pago, QStringLiteral("PUE"));
    QCOMPARE(c.lugar_expedicion, QStringLiteral("64000"));
    QCOMPARE(c.iva_trasladado, 160.0);
    QCOMPARE(c.isr_retenido, 0.0);
    QCOMPARE(c.iva_retenido, 0.0);
    QCOMPARE(c.ieps, 0.0);
    QCOMPARE(c.num_conceptos, 1);
    QCOMPARE(c.version, QStringLiteral("4.0"));
    QVERIFY(c.warnings.isEmpty());
    // A record fresh from the reader already carries this text as its classification, not an empty
    // string.
    QCOMPARE(c.clasificacion, QStringLiteral("No clasificado"));

    // The count is checked before first() is called, because first() on an empty list is not
    // allowed.
    QCOMPARE(parsed.concepts.size(), 1);
    const Concepto& k = parsed.concepts.first();
    QCOMPARE(k.uuid, c.uuid);
    QCOMPARE(k.clave_prod_serv, QStringLiteral("84111506"));
    QCOMPARE(k.cantidad, 1.0);
    QCOMPARE(k.clave_unidad, QStringLiteral("E48"));
    QCOMPARE(k.unidad, QStringLiteral("Servicio"));
    QCOMPARE(k.descripcion, QStringLiteral("Asesoría contable"));
    QCOMPARE(k.valor_unitario, 1000.0);
    QCOMPARE(k.importe, 1000.0);
    QCOMPARE(k.descuento, 0.0);
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    QCOMPARE(k.impuestos_traslado, (TaxMap{{QStringLiteral("002"), 160.0}}));
    QVERIFY(k.impuestos_retencion.isEmpty());
}

// Rows for how the CFDI namespace is found. If the root binds the prefix cfdi, that binding
// decides; otherwise the default namespace does; with neither there is no record. Child elements
// must then be in that same namespace, whatever prefix the document has for others.
void TestCfdiReader::namespace_forms_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("uuid"); // empty: no record
    QTest::addColumn<QString>("emisor_rfc");

    // Shared content for the rows that write their own root; that root has to bind cfdi for it to
    // be well-formed.
    const QByteArray inside = R"(<cfdi:Emisor Rfc="AAA010101AAA"/>)" + complemento(stamp("U-1"));
    QTest::newRow("cfdi prefix") << invoice("Version=\"4.0\"",
                                            R"(<cfdi:Emisor Rfc="AAA010101AAA"/>)",
                                            complemento(stamp("U-1")))
                                 << u"U-1"_s << u"AAA010101AAA"_s;
    // No prefix anywhere except on the stamp: root, Emisor and Complemento all take their
    // namespace from the plain xmlns.
    QTest::newRow("default namespace")
        << QByteArray(R"(<Comprobante xmlns="http://www.sat.gob.mx/cfd/4" Version="4.0">)"
                      R"(<Emisor Rfc="AAA010101AAA"/><Complemento>)" +
                      stamp("U-2") + "</Complemento></Comprobante>")
        << u"U-2"_s << u"AAA010101AAA"_s;
    // The cfdi prefix leads to a different namespace name here and the invoice is still read, so
    // the reader follows the binding and does not insist on the 4.0 name.
    QTest::newRow("cfdi prefix on a 3.3 namespace")
        << QByteArray(
               R"(<cfdi:Comprobante xmlns:cfdi="http://www.sat.gob.mx/cfd/3" Version="3.3">)" +
               inside + "</cfdi:Comprobante>")
        << u"U-1"_s << u"AAA010101AAA"_s;
    // The stamp element declares nothing itself and takes tfd from the root. There is no Emisor,
    // which leaves its RFC empty without costing the record.
    QTest::newRow("tfd bound on the root")
        << QByteArray(
               "<cfdi:Comprobante " + kCfdiNs + " " + kTfdNs +
               R"(><cfdi:Complemento>)"
               R"(<tfd:TimbreFiscalDigital UUID="U-3"/></cfdi:Complemento></cfdi:Comprobante>)")
        << u"U-3"_s << u""_s;
    // Both bindings are present and differ. Were the default one chosen, none of the cfdi children
    // would match and the record would be lost.
    QTest::newRow("prefix cfdi wins over a default namespace")
        << QByteArray(R"(<cfdi:Comprobante xmlns="urn:otro" )" + kCfdiNs + ">" + inside +
                      "</cfdi:Comprobante>")
        << u"U-1"_s << u"AAA010101AAA"_s;
    // The element names are all right, but names without a namespace do not make an invoice.
    QTest::newRow("no namespace")
        << QByteArray(R"(<Comprobante Version="4.0"><Emisor Rfc="AAA010101AAA"/><Complemento>)"
                      R"(<TimbreFiscalDigital UUID="U-4"/></Complemento></Comprobante>)")
        << u""_s << u""_s;
    // The namespace name is the right one, yet it is bound to x, which is neither the cfdi prefix
    // nor the default, so the document is turned away.
    QTest::newRow("another prefix only")
        << QByteArray(R"(<x:Comprobante xmlns:x="http://www.sat.gob.mx/cfd/4" Version="4.0">)"
                      R"(<x:Emisor Rfc="AAA010101AAA"/><x:Complemento>)" +
                      stamp("U-5") + "</x:Complemento></x:Comprobante>")
        << u""_s << u""_s;
    // The root matches, but its unprefixed children fall into urn:otro. The Complemento is
    // therefore not recognised and the good stamp inside it is not reached.
    QTest::newRow("children outside the cfdi namespace")
        << QByteArray(R"(<cfdi:Comprobante xmlns="urn:otro" )" + kCfdiNs +
                      R"(><Emisor Rfc="AAA010101AAA"/><Complemento>)" + stamp("U-6") +
                      "</Complemento></cfdi:Comprobante>")
        << u""_s << u""_s;
    // The local name of the stamp matches and its place is right; the namespace alone rules it
    // out.
    QTest::newRow("stamp in a foreign namespace")
        << invoice("", {}, complemento(R"(<TimbreFiscalDigital xmlns="urn:otro" UUID="U-7"/>)"))
        << u""_s << u""_s;
}

void TestCfdiReader::namespace_forms()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, uuid);
    QFETCH(QString, emisor_rfc);
    const ParsedCfdi parsed = read(xml);
    // One column serves two checks: an empty uuid means that no record is expected, any other text
    // is the value that the record must hold.
    QCOMPARE(parsed.cfdi.has_value(), !uuid.isEmpty());
    if (parsed.cfdi) {
        QCOMPARE(parsed.cfdi->uuid, uuid);
        QCOMPARE(parsed.cfdi->emisor_rfc, emisor_rfc);
    } else {
        QVERIFY(parsed.concepts.isEmpty());
    }
}

void TestCfdiReader::attribute_escapes_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("read");
    QTest::newRow("ampersand") << QByteArray("Pérez &amp; Hijos") << u"Pérez & Hijos"_s;
    QTest::newRow("two ampersands") << QByteArray("A &amp;&amp; B") << u"A && B"_s;
    // Decimal 38 and hexadecimal 26 are both the ampersand, 241 is ñ, and hexadecimal D1, which is
    // 209, is Ñ.
    QTest::newRow("character references") << QByteArray("&#38;&#x26;&#241;&#xD1;") << u"&&ñÑ"_s;
    QTest::newRow("predefined entities")
        << QByteArray("&lt;S.A.&gt; &quot;x&quot; &apos;y&apos;") << u"<S.A.> \"x\" 'y'"_s;
    // Guards against decoding twice. &amp; becomes an ampersand and the rest, #38;, stays as text;
    // a second pass would turn the whole into a single ampersand.
    QTest::newRow("an escape written as text") << QByteArray("&amp;#38;") << u"&#38;"_s;
    // XML itself asks for this: a literal tab or line feed inside an attribute value is passed on
    // as one blank each.
    QTest::newRow("tab and line feed become blanks") << QByteArray("a\tb\nc") << u"a b c"_s;
}

void TestCfdiReader::attribute_escapes()
{
    QFETCH(QByteArray, written);
    QFETCH(QString, read);
    // The fetched variable `read` hides the helper of the same name, hence the leading colons on
    // the call. The value is pasted between the quotes unescaped, so each row has to be legal
    // attribute text.
    const ParsedCfdi parsed =
        ::read(invoice({}, R"(<cfdi:Emisor Rfc="AAA010101AAA" Nombre=")" + written + R"("/>)"));
    QVERIFY(parsed.cfdi);
    QCOMPARE(parsed.cfdi->emisor_nombre, read);
}

// The stamp counts only as a direct child of a Complemento that is itself a direct child of the
// root. Each refusing row breaks one link of that chain or leaves the UUID out.
void TestCfdiReader::stamp_placement_data()
{
    QTest::addColumn<QByteArray>("stamp_part");
    QTest::addColumn<QString>("uuid"); // empty: no record

    // A Complemento with foreign content, used both ahead of the stamped one and alone.
    const QByteArray other = complemento(R"(<otro:Pagos xmlns:otro="urn:otro"/>)");
    QTest::newRow("first Complemento") << complemento(stamp("U-1")) << u"U-1"_s;
    // The search must go on past a Complemento that holds no stamp.
    QTest::newRow("second Complemento")
        << QByteArray(other + complemento(stamp("U-2"))) << u"U-2"_s;
    QTest::newRow("two stamps: the first one wins")
        << QByteArray(complemento(stamp("U-1")) + complemento(stamp("U-2"))) << u"U-1"_s;
    // Neither trimmed nor changed in case: the two blanks and the mixed letters must come back as
    // they are. Code that compares UUIDs cannot expect the reader to have normalised them.
    QTest::newRow("UUID kept as written") << complemento(stamp(" ab-Cd ")) << u" ab-Cd "_s;
    QTest::newRow("no Complemento") << QByteArray() << u""_s;
    QTest::newRow("Complemento without stamp") << other << u""_s;
    // One level too deep: the wrapper is the child of Complemento, and the stamp is only its
    // grandchild.
    QTest::newRow("stamp below a direct child")
        << complemento(R"(<x:Envoltura xmlns:x="urn:x">)" + stamp("U-3") + "</x:Envoltura>")
        << u""_s;
    QTest::newRow("Complemento not a direct child of the root")
        << QByteArray("<cfdi:Addenda>" + complemento(stamp("U-4")) + "</cfdi:Addenda>") << u""_s;
    // A missing UUID and an empty one, in the next row, lead to the same result: the stamp does
    // not count.
    QTest::newRow("stamp without UUID")
        << complemento("<tfd:TimbreFiscalDigital " + kTfdNs + R"( Version="1.1"/>)") << u""_s;
    QTest::newRow("empty UUID") << complemento(stamp("")) << u""_s;
}

void TestCfdiReader::stamp_placement()
{
    QFETCH(QByteArray, stamp_part);
    QFETCH(QString, uuid);
    const ParsedCfdi parsed = read(invoice(R"(Version="4.0")", {}, stamp_part));
    QCOMPARE(parsed.cfdi.has_value(), !uuid.isEmpty());
    if (parsed.cfdi)
        QCOMPARE(parsed.cfdi->uuid, uuid);
}

// Rows with `record` set to false still fill the other columns, since a row needs a value for each
// column; those values are not looked at.
void TestCfdiReader::type_and_version_data()
{
    QTest::addColumn<QByteArray>("attrs");
    QTest::addColumn<bool>("record");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("warnings");

    const QStringList none;
    const QStringList cfdi33 = {
        QStringLiteral("⚠️ CFDI 3.3 detectado: procesado, pero se recomienda CFDI 4.0")};
    QTest::newRow("4.0 income") << QByteArray(R"(Version="4.0" TipoDeComprobante="I")") << true
                                << u"I"_s << u"4.0"_s << none;
    QTest::newRow("3.3 carries the warning") << QByteArray(R"(Version="3.3" TipoDeComprobante="I")")
                                             << true << u"I"_s << u"3.3"_s << cfdi33;
    // An empty Version is treated as if it were absent, so the lower-case spelling supplies 3.3,
    // and with it the warning.
    QTest::newRow("lower-case version attribute")
        << QByteArray(R"(Version="" version="3.3" TipoDeComprobante="E")") << true << u"E"_s
        << u"3.3"_s << cfdi33;
    // A missing version is no ground for refusal, and it brings no warning either.
    QTest::newRow("no version") << QByteArray(R"(TipoDeComprobante="I")") << true << u"I"_s << u""_s
                                << none;
    // The type is put into upper case, so "e" is stored as "E". The payment check has to hold for
    // "p" as well, as a row further down shows.
    QTest::newRow("type upper-cased") << QByteArray(R"(Version="4.0" TipoDeComprobante="e")")
                                      << true << u"E"_s << u"4.0"_s << none;
    // The other spelling of the attribute is read when TipoDeComprobante is not there.
    QTest::newRow("TipoComprobante spelling")
        << QByteArray(R"(TipoComprobante="N")") << true << u"N"_s << u""_s << none;
    // A payment type yields no invoice record, although the document is stamped and well-formed.
    // What is reported instead is checked in reason_for_no_record.
    QTest::newRow("payment") << QByteArray(R"(Version="4.0" TipoDeComprobante="P")") << false
                             << u""_s << u""_s << none;
    QTest::newRow("payment in lower case")
        << QByteArray(R"(Version="3.3" TipoDeComprobante="p")") << false << u""_s << u""_s << none;
    QTest::newRow("payment in the other spelling")
        << QByteArray(R"(TipoComprobante="P")") << false << u""_s << u""_s << none;
}

void TestCfdiReader::type_and_version()
{
    QFETCH(QByteArray, attrs);
    QFETCH(bool, record);
    QFETCH(QString, tipo);
    QFETCH(QString, version);
    QFETCH(QStringList, warnings);
    const ParsedCfdi parsed = read(invoice(attrs));
    QCOMPARE(parsed.cfdi.has_value(), record);
    if (!record)
        return;
    QCOMPARE(parsed.cfdi->tipo, tipo);
    QCOMPARE(parsed.cfdi->version, version);
    QCOMPARE(parsed.cfdi->warnings, warnings);
}

void TestCfdiReader::amounts_and_defaults_data()
{
    QTest::addColumn<QByteArray>("attrs");
    QTest::addColumn<QString>("moneda");
    QTest::addColumn<double>("tipo_cambio");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("descuento");

    // The defaults: MXN for the currency and 0.0 for each amount, the exchange rate included.
    QTest::newRow("all absent") << QByteArray() << u"MXN"_s << 0.0 << 0.0 << 0.0;
    QTest::newRow("empty Moneda") << QByteArray(R"(Moneda="")") << u"MXN"_s << 0.0 << 0.0 << 0.0;
    QTest::newRow("dollars at a rate")
        << QByteArray(R"(Moneda="USD" TipoCambio="17.2530" Total="58.00" Descuento="1.25")")
        << u"USD"_s << 17.253 << 58.0 << 1.25;
    // A value that cannot be read as a number becomes 0.0 and the record is kept, so a total of
    // zero does not prove that the invoice said zero.
    QTest::newRow("Total not a number")
        << QByteArray(R"(Total="N/A")") << u"MXN"_s << 0.0 << 0.0 << 0.0;
    // The blanks around the number are skipped and the exponent counts: 1.5 times 1000 gives 1500.
    QTest::newRow("blanks and an exponent")
        << QByteArray(R"(Total=" 1.5E3 ")") << u"MXN"_s << 0.0 << 1500.0 << 0.0;
    // Reading must not stop at the comma and return 1. As the whole text is not a number, the
    // result is 0.0.
    QTest::newRow("thousands separator is not a number")
        << QByteArray(R"(Total="1,160.00")") << u"MXN"_s << 0.0 << 0.0 << 0.0;
}

void TestCfdiReader::amounts_and_defaults()
{
    QFETCH(QByteArray, attrs);
    QFETCH(QString, moneda);
    QFETCH(double, tipo_cambio);
    QFETCH(double, total);
    QFETCH(double, descuento);
    const ParsedCfdi parsed = read(invoice(attrs));
    QVERIFY(parsed.cfdi);
    QCOMPARE(parsed.cfdi->moneda, moneda);
    // QCOMPARE on doubles allows a relative difference of about one part in 10^12, so 17.253 needs
    // no exact bit pattern. That margin shrinks to nothing at zero: an expected 0.0 is matched by
    // zero alone.
    QCOMPARE(parsed.cfdi->tipo_cambio, tipo_cambio);
    QCOMPARE(parsed.cfdi->total, total);
    QCOMPARE(parsed.cfdi->descuento, descuento);
}

void TestCfdiReader::fecha_data()
{
    QTest::addColumn<QByteArray>("attrs");
    QTest::addColumn<QString>("expected"); // ISO text, empty for none

    QTest::newRow("date-time") << QByteArray(R"(Fecha="2024-03-15T10:20:30")")
                               << u"2024-03-15T10:20:30"_s;
    // The comparison prints whole seconds, so this row shows that a fraction and a Z are accepted,
    // not what becomes of the .123.
    QTest::newRow("fraction and Z")
        << QByteArray(R"(Fecha="2024-03-15T10:20:30.123Z")") << u"2024-03-15T10:20:30"_s;
    QTest::newRow("lower-case attribute")
        << QByteArray(R"(fecha="2024-01-02T03:04:05")") << u"2024-01-02T03:04:05"_s;
    // Same rule as for the version: an empty attribute gives way to the lower-case one.
    QTest::newRow("empty Fecha, lower-case filled")
        << QByteArray(R"(Fecha="" fecha="2024-01-02T03:04:05")") << u"2024-01-02T03:04:05"_s;
    // A date in another format leaves the field unset; the record itself survives, as the test
    // checks it first.
    QTest::newRow("day/month/year") << QByteArray(R"(Fecha="15/03/2024")") << u""_s;
    QTest::newRow("absent") << QByteArray() << u""_s;
}

void TestCfdiReader::fecha()
{
    QFETCH(QByteArray, attrs);
    QFETCH(QString, expected);
    const ParsedCfdi parsed = read(invoice(attrs));
    QVERIFY(parsed.cfdi);
    QCOMPARE(parsed.cfdi->fecha.has_value(), !expected.isEmpty());
    // ISO text ends in Z for a date-time in UTC and has no suffix for one in local time, so adding
    // the Z also checks how the time is marked.
    if (parsed.cfdi->fecha)
        QCOMPARE(parsed.cfdi->fecha->toString(Qt::ISODate), expected + u'Z');
}

// Rows for _safe_float, which is called here without any XML around it. The whole text must be a
// plain decimal number, apart from blanks at either end; whatever is not gives 0.0.
void TestCfdiReader::safe_float_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("absent");
    QTest::addColumn<double>("value");

    // Absence needs a column of its own, because constData() of a null QByteArray points to an
    // empty string and is not a null pointer.
    QTest::newRow("absent") << QByteArray() << true << 0.0;
    QTest::newRow("empty") << QByteArray("") << false << 0.0;
    QTest::newRow("decimal") << QByteArray("1160.45") << false << 1160.45;
    QTest::newRow("negative") << QByteArray("-3.5") << false << -3.5;
    QTest::newRow("plus sign") << QByteArray("+4") << false << 4.0;
    QTest::newRow("surrounding blanks") << QByteArray(" \t12.5\n ") << false << 12.5;
    QTest::newRow("exponent") << QByteArray("1e3") << false << 1000.0;
    QTest::newRow("leading point") << QByteArray(".5") << false << 0.5;
    QTest::newRow("word") << QByteArray("abc") << false << 0.0;
    // The number at the start does not count on its own: 12.5 followed by other text is 0.0, not
    // 12.5.
    QTest::newRow("trailing junk") << QByteArray("12.5 MXN") << false << 0.0;
    QTest::newRow("decimal comma") << QByteArray("12,5") << false << 0.0;
    QTest::newRow("two signs") << QByteArray("+-1") << false << 0.0;
    // This form and the next two, inf and nan, are accepted by the C function strtod, so a
    // conversion built on it has to turn them away itself.
    QTest::newRow("hexadecimal") << QByteArray("0x10") << false << 0.0;
    QTest::newRow("infinity") << QByteArray("inf") << false << 0.0;
    QTest::newRow("not a number") << QByteArray("nan") << false << 0.0;
    // Too large for a double. The result is 0.0 and not infinity, which would spread through any
    // sum it entered.
    QTest::newRow("beyond a double") << QByteArray("1e999") << false << 0.0;
}

void TestCfdiReader::safe_float()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, absent);
    QFETCH(double, value);
    QCOMPARE(_safe_float(absent ? nullptr : text.constData()), value);
}

// The totals are built from the Impuestos element directly under the root. Code 001 is ISR, 002 is
// IVA and 003 is IEPS.
void TestCfdiReader::tax_totals_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<double>("iva_trasladado");
    QTest::addColumn<double>("isr_retenido");
    QTest::addColumn<double>("iva_retenido");
    QTest::addColumn<double>("ieps");

    const auto traslado = [](const char* code, const char* amount) -> QByteArray {
        return QByteArray(R"(<cfdi:Traslado Impuesto=")") + code + R"(" Importe=")" + amount +
               "\"/>";
    };
    const auto retencion = [](const char* code, const char* amount) -> QByteArray {
        return QByteArray(R"(<cfdi:Retencion Impuesto=")") + code + R"(" Importe=")" + amount +
               "\"/>";
    };
    // An empty argument leaves out the whole group element, so a row with withheld taxes only has
    // no Traslados at all.
    const auto impuestos = [](const QByteArray& traslados,
                              const QByteArray& retenciones = {}) -> QByteArray {
        QByteArray xml = "<cfdi:Impuestos>";
        if (!traslados.isEmpty())
            xml += "<cfdi:Traslados>" + traslados + "</cfdi:Traslados>";
        if (!retenciones.isEmpty())
            xml += "<cfdi:Retenciones>" + retenciones + "</cfdi:Retenciones>";
        return xml + "</cfdi:Impuestos>";
    };
    // Puts the taxes inside a single concept, the other place where an Impuestos element can
    // stand.
    const auto conceptos = [](const QByteArray& taxes) -> QByteArray {
        return "<cfdi:Conceptos><cfdi:Concepto Importe=\"1000\">" + taxes +
               "</cfdi:Concepto></cfdi:Conceptos>";
    };

    // The same 160.00 appears under the concept and under the root. Adding both would give 320.
    QTest::newRow("stated per concept and in the summary: counted once")
        << QByteArray(conceptos(impuestos(traslado("002", "160.00"))) +
                      impuestos(traslado("002", "160.00")))
        << 160.0 << 0.0 << 0.0 << 0.0;
    // 160.00 and 8.00 carry the same code and are added, giving 168; the later line does not
    // replace the earlier one.
    QTest::newRow("several lines of one tax add up")
        << impuestos(traslado("002", "160.00") + traslado("002", "8.00")) << 168.0 << 0.0 << 0.0
        << 0.0;
    QTest::newRow("withheld ISR and IVA")
        << impuestos({}, retencion("001", "100.00") + retencion("002", "106.67")) << 0.0 << 100.0
        << 106.67 << 0.0;
    // IEPS has one field for both directions, so 8.00 transferred and 2.00 withheld give 10.
    QTest::newRow("IEPS transferred and withheld together")
        << impuestos(traslado("003", "8.00"), retencion("003", "2.00")) << 0.0 << 0.0 << 0.0
        << 10.0;
    // Neither the 5.00 under an unknown code nor the 7.00 without a code may slip into one of the
    // four totals.
    QTest::newRow("unknown code and missing code add nothing")
        << impuestos(traslado("004", "5.00") + R"(<cfdi:Traslado Importe="7.00"/>)") << 0.0 << 0.0
        << 0.0 << 0.0;
    // The reader does not fall back on the concept lines when the summary is missing.
    QTest::newRow("concept taxes alone leave the totals at zero")
        << conceptos(impuestos(traslado("002", "160.00"), retencion("001", "100.00"))) << 0.0 << 0.0
        << 0.0 << 0.0;
}

void TestCfdiReader::tax_totals()
{
    QFETCH(QByteArray, body);
    QFETCH(double, iva_trasladado);
    QFETCH(double, isr_retenido);
    QFETCH(double, iva_retenido);
    QFETCH(double, ieps);
    const ParsedCfdi parsed = read(invoice(R"(Version="4.0")", body));
    QVERIFY(parsed.cfdi);
    // The tolerant comparison is used because these fields are sums of several parsed amounts.
    QVERIFY(same(parsed.cfdi->iva_trasladado, iva_trasladado));
    QVERIFY(same(parsed.cfdi->isr_retenido, isr_retenido));
    QVERIFY(same(parsed.cfdi->iva_retenido, iva_retenido));
    QVERIFY(same(parsed.cfdi->ieps, ieps));
}

void TestCfdiReader::concept_tax_maps()
{
    // The literal keeps its line breaks and indentation, so the reader also meets blank text
    // between the elements, as in a document printed for reading.
    const QByteArray body = R"(<cfdi:Conceptos>
        <cfdi:Concepto Descripcion="uno" Importe="100">
          <cfdi:Impuestos>
            <cfdi:Traslados>
              <cfdi:Traslado Impuesto="002" Importe="100.00"/>
              <cfdi:Traslado Impuesto="003" Importe="5.00"/>
              <cfdi:Traslado Impuesto="002" Importe="60.00"/>
              <cfdi:Traslado Importe="7.00"/>
            </cfdi:Traslados>
            <cfdi:Retenciones>
              <cfdi:Retencion Impuesto="001" Importe="10.00"/>
              <cfdi:Retencion Impuesto="002" Importe="10.67"/>
            </cfdi:Retenciones>
          </cfdi:Impuestos>
        </cfdi:Concepto>
        <cfdi:Concepto Descripcion="dos" Importe="50"/>
      </cfdi:Conceptos>)";
    const ParsedCfdi parsed = read(invoice(R"(Version="4.0")", body));
    QVERIFY(parsed.cfdi);
    QCOMPARE(parsed.cfdi->num_conceptos, 2);
    QCOMPARE(parsed.concepts.size(), 2);
    const Concepto& uno = parsed.concepts[0];
    QCOMPARE(uno.descripcion, QStringLiteral("uno"));
    // Two separate lines with code 002, 100.00 and 60.00, end up under one key as 160. The 003
    // line between them must not disturb that.
    QVERIFY(same(uno.impuestos_traslado.value(QStringLiteral("002")), 160.0));
    QVERIFY(same(uno.impuestos_traslado.value(QStringLiteral("003")), 5.0));
    QVERIFY(same(uno.impuestos_retencion.value(QStringLiteral("001")), 10.0));
    QVERIFY(same(uno.impuestos_retencion.value(QStringLiteral("002")), 10.67));
    // The size shows that the withheld map holds just these two codes and has picked up nothing
    // from the transferred lines.
    QCOMPARE(uno.impuestos_retencion.size(), 2);
    const Concepto& dos = parsed.concepts[1];
    QCOMPARE(dos.descripcion, QStringLiteral("dos"));
    // The stamp comes after the concepts in the document, so their uuid cannot be known while they
    // are being read and has to be filled in later. This concept, the last one, must have it too.
    QCOMPARE(dos.uuid, QStringLiteral("UUID-1"));
    // The second concept has no taxes; anything found here would have leaked over from the first.
    QVERIFY(dos.impuestos_traslado.isEmpty());
    QVERIFY(dos.impuestos_retencion.isEmpty());
    // Concept-level tax elements never reach the invoice totals.
    QCOMPARE(parsed.cfdi->iva_trasladado, 0.0);
}

void TestCfdiReader::each_document_keeps_its_own_texts()
{
    // One reader, documents in a row whose texts repeat, change, shrink to
    // a prefix, empty and go missing: the reader reuses a text read before
    // only for the very same bytes.
    const QList<std::pair<QByteArray, QString>> names = {{"Ñu &amp; Cía", u"Ñu & Cía"_s},
                                                         {"Ñu &amp; Cía", u"Ñu & Cía"_s},
                                                         {"Ñu", u"Ñu"_s},
                                                         {"Ña", u"Ña"_s},
                                                         {"", QString()},
                                                         {{}, QString()},
                                                         {"Ña", u"Ña"_s},
                                                         {"Ñu &#38; Cía", u"Ñu & Cía"_s},
                                                         {"Ño &#38; Cía", u"Ño & Cía"_s}};
    // Neighbouring rows are chosen to trip a wrong match: "Ñu" is a prefix of the name before it,
    // "Ña" has the same length as "Ñu" and differs in its last letter, and &amp; and &#38; are
    // different bytes for the same text.
    for (const auto& [written, name] : names) {
        // A null `written` leaves the attribute out, while an empty one writes it with no content.
        // Both are expected to read as an empty name.
        const QByteArray attribute = written.isNull() ? QByteArray() : " Nombre=\"" + written + '"';
        const QByteArray tax = written.isNull() ? QByteArray() : " Impuesto=\"" + written + '"';
        // The same text is written in three places, as a name, a unit and a tax code, so that
        // three different fields go through the change from one document to the next. Unidad is
        // written even when `written` is null, and is then empty.
        const QByteArray body = "<cfdi:Emisor Rfc=\"AAA010101AAA\"" + attribute +
                                "/><cfdi:Conceptos><cfdi:Concepto Unidad=\"" + written +
                                "\"><cfdi:Impuestos><cfdi:Traslados><cfdi:Traslado" + tax +
                                " Importe=\"1\"/></cfdi:Traslados></cfdi:Impuestos>"
                                "</cfdi:Concepto></cfdi:Conceptos>";
        const ParsedCfdi parsed = read(invoice(R"(Version="4.0")", body));
        QVERIFY(parsed.cfdi);
        QCOMPARE(parsed.cfdi->emisor_nombre, name);
        QCOMPARE(parsed.concepts.size(), 1);
        QCOMPARE(parsed.concepts[0].unidad, name);
        // A tax line without a code, or with an empty one, is still kept in the concept's map
        // under an empty key, although such lines add nothing to the invoice totals.
        QCOMPARE(parsed.concepts[0].impuestos_traslado.keys(), QStringList{name});
    }
}

// Paths that must give neither a record nor concepts, and must return at all: the FIFO row would
// block and the entity rows would take very long if handled naively.
void TestCfdiReader::unusable_files_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("ill-formed") << fixture("ill_formed.xml");
    QTest::newRow("zero bytes") << fixture("zero_byte.xml");
    QTest::newRow("binary garbage") << fixture("binary_garbage.xml");
    QTest::newRow("missing file") << _dir.filePath(QStringLiteral("missing.xml"));
    QTest::newRow("a directory") << _dir.path();
    QTest::newRow("a FIFO") << _dir.filePath(QStringLiteral("fifo.xml"));
    QTest::newRow("entity bomb in an attribute") << fixture("entity_bomb_attribute.xml");
    QTest::newRow("entity bomb in text") << fixture("entity_bomb_text.xml");
    // Once the declaration is broken libxml2 stops calling the handlers; the
    // bomb must still not be expanded (it used to take minutes).
    QTest::newRow("entity bomb behind a broken declaration")
        << fixture("entity_bomb_broken_declaration.xml");
}

void TestCfdiReader::unusable_files()
{
    QFETCH(QString, path);
    const ParsedCfdi parsed = parse_cfdi(path);
    QVERIFY(!parsed.cfdi);
    QVERIFY(parsed.concepts.isEmpty());
}

// Each row gives one input and the reason expected for it. Where two faults meet in one document,
// the row fixes which one is reported.
void TestCfdiReader::reason_for_no_record_data()
{
    QTest::addColumn<QString>("path"); // a file, or empty to read `xml`
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("detail"); // what the detail starts with

    // The reason travels as an int because that is the type of its column. Leaving `detail` out
    // checks the reason alone, since any text starts with an empty one.
    const auto row = [](const char* name, const QString& path, const QByteArray& xml,
                        FileReason reason, const QString& detail = {}) {
        QTest::newRow(name) << path << xml << int(reason) << detail;
    };
    row("read", {}, invoice({}), FileReason::None);
    row("zero bytes", fixture("zero_byte.xml"), {}, FileReason::Empty);
    row("missing file", _dir.filePath(u"missing.xml"_s), {}, FileReason::CannotOpen,
        u"(ya no existe)"_s);
    row("a directory", _dir.path(), {}, FileReason::CannotOpen, u"(es una carpeta)"_s);
    row("a FIFO", _dir.filePath(u"fifo.xml"_s), {}, FileReason::NotRegularFile);
    row("ill-formed: line and the parser's message", fixture("ill_formed.xml"), {},
        FileReason::Malformed, u"(línea "_s);
    row("binary garbage", fixture("binary_garbage.xml"), {}, FileReason::Malformed);
    // Read in place, a document declaring UTF-16 goes to the copying parser,
    // which alone reports the mismatch.
    row("UTF-8 bytes declared UTF-16", {},
        R"(<?xml version="1.0" encoding="UTF-16"?>)" + invoice({}), FileReason::Malformed,
        u"(línea 1)"_s);
    row("only blanks", {}, "  \n\t ", FileReason::Malformed);
    // The mere declaration of an entity is reported, as a reason of its own; here the declaration
    // can be read, unlike in the next row.
    row("entity bomb", fixture("entity_bomb_attribute.xml"), {}, FileReason::DeclaresEntities);
    row("bomb behind a broken declaration", fixture("entity_bomb_broken_declaration.xml"), {},
        FileReason::Malformed);
    // An attribute declaration in the DTD could supply a Total that the document never wrote, so
    // the document is refused as a whole, even though this declaration is for an element c that
    // does not occur.
    row("attribute declared in the DTD", {},
        "<!DOCTYPE c [<!ATTLIST c Total CDATA \"1\">]>" + invoice({}),
        FileReason::DeclaresAttributes);
    // With no namespace to go by, the detail names the root element, which helps tell a foreign
    // XML file from an invoice.
    row("no namespace on the root", {}, "<factura UUID=\"X\"/>", FileReason::NoNamespace,
        u"(elemento «factura»)"_s);
    row("payment receipt without a payments complement", {}, invoice(R"(TipoDeComprobante="P")"),
        FileReason::PaymentReceipt);
    const QByteArray receipt_attrs = R"(Version="4.0" TipoDeComprobante="P")";
    // The prefix is x on purpose: the complement has to be recognised by its namespace. The same
    // helper serves for the right namespace and a wrong one.
    const auto pagos = [](const QByteArray& ns, const QByteArray& content) -> QByteArray {
        return "<x:Pagos xmlns:x=\"" + ns + "\" Version=\"2.0\">" + content + "</x:Pagos>";
    };
    const QByteArray pagos20 = "http://www.sat.gob.mx/Pagos20";
    const QByteArray good_pago = R"(<x:Pago FechaPago="2024-01-02T00:00:00" Monto="1.00"/>)";
    // The payment is complete and just the stamp is missing, so the reason is the same as for an
    // unstamped invoice.
    row("unstamped payment receipt", {},
        invoice(receipt_attrs, {}, complemento(pagos(pagos20, good_pago))), FileReason::NoStamp);
    // The name ends in Pagos20 but is another namespace, so the receipt counts as one without a
    // payments complement.
    row("payments complement in another namespace", {},
        invoice(receipt_attrs, {},
                complemento(pagos("http://example.com/Pagos20", good_pago) + stamp("U"))),
        FileReason::PaymentReceipt);
    row("payments complement without a Pago", {},
        invoice(receipt_attrs, {}, complemento(pagos(pagos20, {}) + stamp("U"))),
        FileReason::PaymentUnreadable, u"(sin ningún Pago)"_s);
    row("Pago without a date", {},
        invoice(
            receipt_attrs, {},
            complemento(pagos(pagos20, R"(<x:Pago FechaPago="ayer" Monto="1"/>)") + stamp("U"))),
        FileReason::PaymentUnreadable, u"(FechaPago"_s);
    // The first Pago is good and the second is not. The receipt is refused as a whole instead of
    // being returned with one payment fewer.
    row("Pago whose amount is not a number", {},
        invoice(receipt_attrs, {},
                complemento(
                    pagos(pagos20, good_pago + R"(<x:Pago FechaPago="2024-01-02" Monto="uno"/>)") +
                    stamp("U"))),
        FileReason::PaymentUnreadable, u"(Monto"_s);
    // Version 3.2 spells its attributes in lower case, which is why the version has to be looked
    // up under both spellings.
    const QByteArray cfdi32 = R"(version="3.2" tipoDeComprobante="ingreso" total="100.00")";
    row("CFDI 3.2", {}, invoice(cfdi32), FileReason::OlderVersion, u"CFDI 3.2"_s);
    // This document has two faults, an old version and no stamp. The version wins, as a stamp
    // would not have helped.
    row("CFDI 3.0 without a stamp: the version says more", {}, invoice(R"(version="3.0")", {}, {}),
        FileReason::OlderVersion, u"CFDI 3.0"_s);
    // The root has neither children nor a stamp; the version attribute and its namespace are
    // enough to call it CFD and not CFDI.
    row("CFD 2.2 in its own default namespace", {},
        R"(<Comprobante xmlns="http://www.sat.gob.mx/cfd/2" version="2.2"/>)",
        FileReason::OlderVersion, u"CFD 2.2"_s);
    // The blanks around 3.2 are ignored when versions are compared, and the old version is
    // reported ahead of the payment type.
    row("3.2 payment type: still turned away", {},
        invoice(R"(Version=" 3.2 " TipoDeComprobante="P")"), FileReason::OlderVersion,
        u"CFDI 3.2"_s);
    // Only a version known to be older is refused. Text that cannot be compared as a number
    // passes.
    row("a version that is no number is read", {}, invoice(R"(Version="cuatro")"),
        FileReason::None);
    row("no stamp", {}, invoice({}, {}, {}), FileReason::NoStamp);
    // The stamp is good but stands directly under the root, so it is reported as missing, not as
    // one without a UUID.
    row("stamp outside Complemento", {}, invoice({}, {}, stamp("U")), FileReason::NoStamp);
    // The empty argument writes UUID="", and that gets a reason of its own: the stamp was found,
    // but without an identifier.
    row("stamp without UUID", {}, invoice({}, {}, complemento(stamp({}))),
        FileReason::StampWithoutUuid);
}

void TestCfdiReader::reason_for_no_record()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, xml);
    QFETCH(int, reason);
    QFETCH(QString, detail);
    const ParsedCfdi parsed = path.isEmpty() ? read(xml) : parse_cfdi(path);
    QCOMPARE(int(parsed.reason), reason);
    // In this table a record is there exactly when the reason is None. A receipt that is read also
    // has no record, so that case has its own test.
    QCOMPARE(parsed.cfdi.has_value(), reason == int(FileReason::None));
    QVERIFY(!parsed.payment);
    QVERIFY2(parsed.detail.startsWith(detail), qPrintable(parsed.detail));
    // For ill-formed input the position alone is not enough. "(línea 1)" has 9 characters, so the
    // detail needs at least 14, which leaves room for the parser's message after it.
    if (reason == int(FileReason::Malformed) && !detail.isEmpty())
        QVERIFY2(parsed.detail.size() > detail.size() + 4, qPrintable(parsed.detail));
}

void TestCfdiReader::reads_payment_receipts()
{
    // Pagos 2.0 under the prefix "p", with its own taxes.
    const ParsedCfdi v20 = parse_cfdi(data_path(u"payments/pago20_recibido.xml"_s));
    // A receipt that was read fills `payment` and leaves `cfdi` empty; callers have to look at
    // both.
    QVERIFY(!v20.cfdi);
    QVERIFY(v20.payment);
    const PaymentReceipt& recibido = *v20.payment;
    QCOMPARE(recibido.uuid, u"BBBBBBBB-2222-4222-8222-000000000003"_s);
    QCOMPARE(recibido.version, u"2.0"_s);
    QCOMPARE(recibido.emisor_rfc, u"CCC010101CCC"_s);
    QCOMPARE(recibido.receptor_nombre, u"MI EMPRESA"_s);
    QCOMPARE(recibido.pagos.size(), 1);
    const Payment& pago = recibido.pagos.front();
    QCOMPARE(pago.fecha->date(), QDate(2024, 3, 20));
    QCOMPARE(pago.forma_pago, u"03"_s);
    QCOMPARE(pago.moneda, u"MXN"_s);
    QVERIFY(same(pago.tipo_cambio, 1.0));
    QVERIFY(same(pago.monto, 1160.0));
    QVERIFY(same(pago.traslados.value(u"002"_s), 160.0));
    QVERIFY(same(pago.retenciones.value(u"001"_s), 100.0));
    QCOMPARE(pago.documentos.size(), 1);
    const RelatedDocument& documento = pago.documentos.front();
    QCOMPARE(documento.id_documento, u"CCCCCCCC-3333-4333-8333-000000000001"_s);
    QCOMPARE(documento.num_parcialidad, 1);
    QVERIFY(same(documento.equivalencia, 1.0));
    QVERIFY(same(documento.saldo_anterior, 2320.0));
    QVERIFY(same(documento.importe_pagado, 1160.0));
    // The balance is an optional, so a missing one can be told from a zero. The figures agree:
    // 2320 before, 1160 paid, 1160 left.
    QCOMPARE(documento.saldo_insoluto, std::optional<double>(1160.0));

    // Pagos 1.0 declaring its namespace on the complement itself: its
    // Impuestos are not read (the taxes come from the invoices it pays).
    const ParsedCfdi v10 = parse_cfdi(data_path(u"payments/pago10_marzo.xml"_s));
    QVERIFY(v10.payment);
    QCOMPARE(v10.payment->version, u"1.0"_s);
    const RelatedDocument& segundo = v10.payment->pagos.front().documentos.front();
    QCOMPARE(segundo.serie, u"F"_s);
    QCOMPARE(segundo.folio, u"1"_s);
    QCOMPARE(segundo.moneda, u"MXN"_s);
    QCOMPARE(segundo.num_parcialidad, 2);
    // Fully paid: the balance is present and zero, which an empty optional would not match.
    QCOMPARE(segundo.saldo_insoluto, std::optional<double>(0.0));
    QVERIFY(v10.payment->pagos.front().traslados.isEmpty());

    // An invoice naming the payments namespace stays an invoice.
    const QByteArray invoice_with_pagos = invoice(
        R"(TipoDeComprobante="I")", {},
        complemento(
            R"(<x:Pagos xmlns:x="http://www.sat.gob.mx/Pagos20"><x:Pago Monto="1"/></x:Pagos>)" +
            stamp("U")));
    const ParsedCfdi parsed = read(invoice_with_pagos);
    QVERIFY(parsed.cfdi);
    QVERIFY(!parsed.payment);
}

// Rows for a document that does not state ImpPagado. The payment's Monto, 580.00, takes its place
// only in Pagos 1.0, with one document in the Pago and no TipoCambioDR; in the other cases the
// amount stays 0.0.
void TestCfdiReader::amount_paid_when_left_out_data()
{
    QTest::addColumn<QByteArray>("pagos_ns");
    QTest::addColumn<QByteArray>("documents"); // the DoctoRelacionado elements of one Pago
    QTest::addColumn<QList<double>>("pagados");

    const QByteArray v10 = "http://www.sat.gob.mx/Pagos";
    const QByteArray v20 = "http://www.sat.gob.mx/Pagos20";
    // The tag is left open so that a row can add attributes before closing it with "/>".
    const QByteArray a = R"(<x:DoctoRelacionado IdDocumento="A" MonedaDR="MXN")";
    const QByteArray b = R"(<x:DoctoRelacionado IdDocumento="B" MonedaDR="MXN")";
    QTest::newRow("Pagos 1.0, one document without ImpPagado: the Monto")
        << v10 << a + "/>" << QList<double>{580.0};
    // A written amount stands even though it differs from the Monto, 100 against 580.
    QTest::newRow("Pagos 1.0, ImpPagado written: as written")
        << v10 << a + R"( ImpPagado="100.00"/>)" << QList<double>{100.0};
    QTest::newRow("Pagos 1.0, TipoCambioDR written: the Monto is in another currency")
        << v10 << a + R"( TipoCambioDR="0.05"/>)" << QList<double>{0.0};
    QTest::newRow("Pagos 1.0, two documents without ImpPagado: nothing says the share")
        << v10 << a + "/>" + b + "/>" << QList<double>{0.0, 0.0};
    // The remaining 480 is not worked out for the second document; it stays at 0.0.
    QTest::newRow("Pagos 1.0, one of two documents states it")
        << v10 << a + R"( ImpPagado="100.00"/>)" + b + "/>" << QList<double>{100.0, 0.0};
    QTest::newRow("Pagos 2.0 always states it") << v20 << a + "/>" << QList<double>{0.0};
}

// Whatever is not a count of at least 1 is read as 0, so 0 means that no usable instalment number
// was given.
void TestCfdiReader::instalment_numbers_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<int>("number");
    QTest::newRow("the first") << QByteArray("1") << 1;
    QTest::newRow("the twelfth") << QByteArray("12") << 12;
    QTest::newRow("absent") << QByteArray() << 0;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("negative") << QByteArray("-3") << 0;
    QTest::newRow("past any count (a crash of the fuzzer)")
        << QByteArray("2888888888888888888888888888888888888888888888888888888888888888888") << 0;
    QTest::newRow("not a number") << QByteArray("dos") << 0;
}

// A related document's instalment is a count; a number past what a count
// holds must not be converted as it is, which is undefined.
void TestCfdiReader::instalment_numbers()
{
    QFETCH(QByteArray, written);
    QFETCH(int, number);
    // A null `written` drops the attribute, which makes the "absent" row differ from one with an
    // empty value.
    const QByteArray attribute =
        written.isNull() ? QByteArray() : " NumParcialidad=\"" + written + '"';
    const ParsedCfdi parsed = read(invoice(
        R"(Version="4.0" TipoDeComprobante="P")", {},
        complemento(R"(<x:Pagos xmlns:x="http://www.sat.gob.mx/Pagos20" Version="2.0">)"
                    R"(<x:Pago FechaPago="2024-03-04T11:00:00" MonedaP="MXN" Monto="580.00">)"
                    R"(<x:DoctoRelacionado IdDocumento="A" ImpPagado="580.00")" +
                    attribute + "/></x:Pago></x:Pagos>" + stamp("U"))));
    // A bad instalment number does not cost the receipt; it is still read, with 0 in that field.
    QVERIFY(parsed.payment);
    QCOMPARE(parsed.payment->pagos.front().documentos.front().num_parcialidad, number);
}

void TestCfdiReader::amount_paid_when_left_out()
{
    QFETCH(QByteArray, pagos_ns);
    QFETCH(QByteArray, documents);
    QFETCH(QList<double>, pagados);
    // A second Pago follows, settled on its own.
    const QByteArray pago =
        R"(<x:Pago FechaPago="2024-03-04T11:00:00" MonedaP="MXN" Monto="580.00">)" + documents +
        "</x:Pago>";
    // Its Monto of 7.00 and ImpPagado of 1.00 differ on purpose. The 1.00 must survive, and this
    // document must not be counted with those of the first Pago, which would change the
    // single-document rows.
    const QByteArray second =
        R"(<x:Pago FechaPago="2024-03-05T11:00:00" Monto="7.00"><x:DoctoRelacionado IdDocumento="C" ImpPagado="1.00"/></x:Pago>)";
    // The complement says Version 1.0 in every row, the Pagos 2.0 one included, so it is the
    // namespace that decides whether the Monto may be used.
    const ParsedCfdi parsed =
        read(invoice(R"(Version="3.3" TipoDeComprobante="P")", {},
                     complemento("<x:Pagos xmlns:x=\"" + pagos_ns + "\" Version=\"1.0\">" + pago +
                                 second + "</x:Pagos>" + stamp("U"))));
    QVERIFY(parsed.payment);
    QCOMPARE(parsed.payment->pagos.size(), 2);
    QList<double> read_pagados;
    for (const RelatedDocument& document : parsed.payment->pagos.front().documentos)
        read_pagados.append(document.importe_pagado);
    // Comparing whole lists checks the order of the documents and their number along with the
    // amounts.
    QCOMPARE(read_pagados, pagados);
    QCOMPARE(parsed.payment->pagos.back().documentos.front().importe_pagado, 1.0);
}

// One invoice in several encodings and with different things ahead of the root element; each row
// must end in the same texts.
void TestCfdiReader::encodings_and_prologue_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("emisor");

    const QString plain = QStringLiteral("Compañía Técnica Núñez");
    QTest::newRow("UTF-8") << fixture("utf8.xml") << plain;
    QTest::newRow("UTF-8 with BOM") << fixture("utf8_bom.xml") << plain;
    QTest::newRow("ISO-8859-1") << fixture("latin1.xml") << plain;
    // The curly quotes and the dash have codes in Windows-1252 that are control characters in
    // ISO-8859-1, so this name shows whether the two encodings are kept apart.
    QTest::newRow("Windows-1252") << fixture("windows1252.xml")
                                  << QStringLiteral("Compañía “La Güera” – Núñez");
    QTest::newRow("UTF-16 LE with BOM") << fixture("utf16le_bom.xml") << plain;
    QTest::newRow("UTF-16 BE with BOM") << fixture("utf16be_bom.xml") << plain;
    // XML allows nothing before the declaration, not even a blank line. This row and the next need
    // the reader to find the real start first.
    QTest::newRow("blank lines before the declaration")
        << fixture("leading_blank_lines.xml") << plain;
    QTest::newRow("junk before the declaration") << fixture("junk_before_declaration.xml") << plain;
    // Naming an external DTD is accepted as long as nothing in the document depends on it.
    QTest::newRow("DOCTYPE naming a network DTD") << fixture("network_dtd.xml") << plain;
}

void TestCfdiReader::encodings_and_prologue()
{
    QFETCH(QString, path);
    QFETCH(QString, emisor);
    const ParsedCfdi parsed = parse_cfdi(path);
    QVERIFY(parsed.cfdi);
    QCOMPARE(parsed.cfdi->uuid, QStringLiteral("6F1A2B3C-0001-4D5E-8F90-ABCDEF012345"));
    QCOMPARE(parsed.cfdi->emisor_nombre, emisor);
    QCOMPARE(parsed.cfdi->receptor_nombre, QStringLiteral("José Pérez Güémez"));
    // value(0) gives an empty concept when the list is empty, so a lost concept shows up as a
    // failed comparison.
    QCOMPARE(parsed.concepts.value(0).descripcion, QStringLiteral("Asesoría contable"));
}

void TestCfdiReader::reads_in_place_as_the_copying_parser_data()
{
    QTest::addColumn<QByteArray>("xml");

    const QDir fixtures(data_path(QStringLiteral("parser")));
    QByteArray latin1;
    // Each file in the fixture folder becomes a row, broken ones included, so a new fixture is
    // covered here without further work.
    for (const QString& name : fixtures.entryList(QDir::Files, QDir::Name)) {
        QFile file(fixtures.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (name == u"latin1.xml")
            latin1 = bytes;
        QTest::newRow(qPrintable(name)) << bytes;
    }
    // A later row is built from these bytes. If the fixture were renamed, that row would go on
    // passing with nothing but junk in it.
    QVERIFY(!latin1.isEmpty());
    const QByteArray plain = invoice(R"(Moneda="MXN" Total="1.5")");
    QTest::newRow("declared utf-8 in lower case")
        << R"(<?xml version="1.0" encoding="utf-8"?>)" + plain;
    QTest::newRow("declared UTF8") << R"(<?xml version="1.0" encoding="UTF8"?>)" + plain;
    QTest::newRow("declared UTF-16") << R"(<?xml version="1.0" encoding="UTF-16"?>)" + plain;
    QTest::newRow("declared US-ASCII") << R"(<?xml version="1.0" encoding="US-ASCII"?>)" + plain;
    QTest::newRow("declared an unknown encoding")
        << R"(<?xml version="1.0" encoding="X-NADA"?>)" + plain;
    // The byte order mark says UTF-8 and the declaration says UTF-16. The mark is in an ordinary
    // literal of its own, because escapes are not decoded in a raw string.
    QTest::newRow("UTF-8 BOM, then UTF-16 declared")
        << "\xEF\xBB\xBF"
           R"(<?xml version="1.0" encoding="UTF-16"?>)" +
               plain;
    QTest::newRow("junk before a Latin-1 declaration") << "basura\n" + latin1;
    // The byte C9 opens a two-byte sequence in UTF-8, and the X after it cannot continue one, so
    // the text is not valid in the declared encoding.
    QTest::newRow("Latin-1 bytes declared UTF-8")
        << R"(<?xml version="1.0" encoding="UTF-8"?>)" + invoice("Moneda=\"M\xC9X\"");
    QTest::newRow("a zero byte inside") << plain.left(40) + '\0' + plain.mid(40);
    // Seven bytes fewer end the document within its last tag, at "</cfdi:Compr", after all the
    // data has already been read.
    QTest::newRow("cut short") << plain.left(plain.size() - 7);
    // Shorter than the four bytes that encoding detection usually looks at.
    QTest::newRow("three bytes") << QByteArray("<a>");
    // Past 500 bytes before the end, where the copying parser shrinks its copy.
    QTest::newRow("long document")
        << invoice(R"(Moneda="MXN")", QByteArray(4000, ' ') + "<cfdi:Conceptos/>");
}

// Reading in place must give what the copying parser gave, whatever the bytes.
void TestCfdiReader::reads_in_place_as_the_copying_parser()
{
    QFETCH(QByteArray, xml);
    CfdiReader copying;
    // Switches this reader to the copying route. The two routes get a reader each, so neither can
    // profit from texts that the other has kept.
    _read_through_copy(copying);
    CfdiReader in_place;
    const ParsedCfdi expected = copying.read_bytes(xml.constData(), xml.size());
    const ParsedCfdi parsed = in_place.read_bytes(xml.constData(), xml.size());
    QCOMPARE(int(parsed.reason), int(expected.reason));
    // The detail is compared too, so both routes must agree on the line and the message for
    // ill-formed input, not just on the refusal.
    QCOMPARE(parsed.detail, expected.detail);
    QCOMPARE(parsed.cfdi.has_value(), expected.cfdi.has_value());
    QCOMPARE(parsed.payment.has_value(), expected.payment.has_value());
    if (expected.cfdi) {
        QCOMPARE(parsed.cfdi->uuid, expected.cfdi->uuid);
        QCOMPARE(parsed.cfdi->moneda, expected.cfdi->moneda);
        QCOMPARE(parsed.cfdi->emisor_nombre, expected.cfdi->emisor_nombre);
        QCOMPARE(parsed.cfdi->total, expected.cfdi->total);
        QCOMPARE(parsed.concepts.size(), expected.concepts.size());
    }
}

void TestCfdiReader::nothing_is_fetched_or_expanded_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("record");

    const QString secret_path = _dir.filePath(QStringLiteral("secreto.txt"));
    // The file really exists, so an entity that was expanded would bring in real content instead
    // of failing to load for another reason.
    kontaro::test::write_file(_dir.path(), QStringLiteral("secreto.txt"), "CONTENIDO-SECRETO");
    const QByteArray url = QUrl::fromLocalFile(secret_path).toEncoded();
    const QByteArray external =
        "<!DOCTYPE cfdi:Comprobante [<!ENTITY s SYSTEM \"" + url + "\">]>\n";
    // A parameter entity is used inside the DTD itself, by %p;, so it would be fetched before the
    // parser even reaches the root element.
    const QByteArray parameter =
        "<!DOCTYPE cfdi:Comprobante [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]>\n";

    QTest::newRow("external entity in an attribute")
        << QByteArray(external + invoice(R"(Serie="&s;")")) << false;
    QTest::newRow("external entity in text")
        << QByteArray(external + invoice({}, "<cfdi:Addenda><nota>&s;</nota></cfdi:Addenda>"))
        << false;
    QTest::newRow("external parameter entity") << QByteArray(parameter + invoice({})) << false;
    // Only the DTD's location is given and no entity is declared. The invoice is read and the file
    // is left alone.
    QTest::newRow("external DTD naming the local file")
        << QByteArray("<!DOCTYPE cfdi:Comprobante SYSTEM \"" + url + "\">\n" +
                      invoice(R"(Serie="A")"))
        << true;
    // A DTD must never supply or reshape a value the record is built from.
    QTest::newRow("attribute default from the internal subset")
        << QByteArray("<!DOCTYPE cfdi:Comprobante [<!ATTLIST cfdi:Comprobante Total CDATA "
                      "\"999999.00\">]>\n" +
                      invoice(R"(Serie="A")"))
        << false;
    // The type NMTOKEN would make the parser trim " A " to "A". The default is #IMPLIED, so no
    // value is supplied, but the declaration alone is enough for refusal.
    QTest::newRow("attribute type from the internal subset")
        << QByteArray("<!DOCTYPE cfdi:Comprobante [<!ATTLIST cfdi:Comprobante Serie NMTOKEN "
                      "#IMPLIED>]>\n" +
                      invoice(R"(Serie=" A ")"))
        << false;
    QTest::newRow("network DTD") << QByteArray("<!DOCTYPE cfdi:Comprobante PUBLIC \"-//X//DTD "
                                               "CFDI//ES\" \"http://127.0.0.1:9/c.dtd\">\n" +
                                               invoice(R"(Serie="A")"))
                                 << true;
}

void TestCfdiReader::nothing_is_fetched_or_expanded()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, record);
    // The loader belongs to the whole process. It is put back before the first check, since a
    // failing QCOMPARE returns at once and would leave the counting loader in place for later
    // tests.
    const xmlExternalEntityLoader previous = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(counting_loader);
    // The slot runs once for each row, so the count has to start again from zero.
    loads_attempted = 0;
    const ParsedCfdi parsed = read(xml);
    xmlSetExternalEntityLoader(previous);

    // Checked for refused documents as well: a refusal after the file had been fetched would come
    // too late.
    QCOMPARE(loads_attempted.load(), 0);
    QCOMPARE(parsed.cfdi.has_value(), record);
    if (parsed.cfdi)
        QCOMPARE(parsed.cfdi->serie, QStringLiteral("A"));
}

void TestCfdiReader::attribute_of_several_megabytes()
{
    // Past the parser's default 10 MB limit on one value.
    const QByteArray nombre(12 << 20, 'N');
    const ParsedCfdi parsed = read(invoice({}, "<cfdi:Emisor Nombre=\"" + nombre + "\"/>"));
    QVERIFY(parsed.cfdi);
    QCOMPARE(parsed.cfdi->emisor_nombre.size(), nombre.size());
}

void TestCfdiReader::document_of_200_megabytes()
{
    // A stamped invoice carrying a 200 MB addenda (an embedded PDF, say), written in pieces.
    const QString path = _dir.filePath(QStringLiteral("grande.xml"));
    {
        // The inner block closes the file, which flushes what is still buffered, before its size
        // is checked and it is parsed.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray full =
            invoice(R"(Version="4.0" Total="1.00")", "<cfdi:Addenda><pdf>@</pdf></cfdi:Addenda>");
        // The @ occurs once in the document and marks the spot where the bulk goes; it is left out
        // when the tail is written.
        const qsizetype at = full.indexOf('@');
        file.write(full.left(at));
        const QByteArray line = QByteArray(76, 'Q') + '\n';
        // A line is 77 bytes and 13,617 of them fit into 1 MiB, so a chunk is 1,048,509 bytes and
        // 200 chunks are 209,701,800, just above the size checked below.
        const QByteArray chunk = line.repeated((1 << 20) / line.size());
        for (int i = 0; i < 200; ++i)
            QVERIFY(file.write(chunk) == chunk.size());
        file.write(full.mid(at + 1));
    }
    QVERIFY(QFileInfo(path).size() > 200'000'000);
    const ParsedCfdi parsed = parse_cfdi(path);
    // Removed before the checks, so that the disk space is freed even when one of them fails.
    QFile::remove(path);
    QVERIFY(parsed.cfdi);
    QCOMPARE(parsed.cfdi->total, 1.0);
}

void TestCfdiReader::hundred_thousand_concepts()
{
    constexpr int count = 100000;
    QByteArray body = "<cfdi:Conceptos>";
    body.reserve(count * 150);
    for (int i = 0; i < count; ++i) {
        body +=
            R"(<cfdi:Concepto Descripcion="c)" + QByteArray::number(i) +
            R"(" Importe="1.00"><cfdi:Impuestos><cfdi:Traslados>)"
            R"(<cfdi:Traslado Impuesto="002" Importe="0.16"/></cfdi:Traslados></cfdi:Impuestos>)"
            "</cfdi:Concepto>";
    }
    body += "</cfdi:Conceptos>";
    const ParsedCfdi parsed = read(invoice(R"(Version="4.0")", body));
    QVERIFY(parsed.cfdi);
    QCOMPARE(parsed.cfdi->num_conceptos, count);
    QCOMPARE(parsed.concepts.size(), count);
    // Numbering starts at 0, so the last one is c99999. Finding it at the end shows that the order
    // of the document was kept.
    QCOMPARE(parsed.concepts.last().descripcion, QStringLiteral("c99999"));
    QCOMPARE(parsed.concepts.last().impuestos_traslado.value(QStringLiteral("002")), 0.16);
}

void TestCfdiReader::deep_nesting()
{
    // A million nested elements in an addenda: the invoice around them is still read.
    constexpr int depth = 1000000;
    // Seven bytes a level, 7 MB in all. A reader that called itself once per level would be likely
    // to run out of stack.
    const QByteArray nested =
        QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
    const ParsedCfdi parsed =
        read(invoice(R"(Total="5.00")", "<cfdi:Addenda>" + nested + "</cfdi:Addenda>"));
    QVERIFY(parsed.cfdi);
    QCOMPARE(parsed.cfdi->total, 5.0);
}

void TestCfdiReader::readers_in_parallel()
{
    // Good and refused documents interleaved: each reader must come back
    // clean after a document it stopped half-way.
    const QStringList good = {fixture("utf8.xml"), fixture("latin1.xml"),
                              fixture("utf16le_bom.xml"), fixture("junk_before_declaration.xml")};
    const QStringList bad = {fixture("entity_bomb_text.xml"), fixture("binary_garbage.xml"),
                             fixture("ill_formed.xml")};
    // Called once, ahead of the threads: libxml2 wants its shared setup done before several
    // threads parse at the same time.
    init_cfdi_reader();
    // The threads count into atomics and the checks wait for the main thread, since a QVERIFY
    // inside the lambda would merely return from that lambda.
    std::atomic<int> records{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // One reader per thread, not shared, and kept for all 50 rounds, so each one reads 400
            // documents in a row.
            CfdiReader reader;
            for (int round = 0; round < 50; ++round) {
                for (int i = 0; i < good.size(); ++i) {
                    const ParsedCfdi parsed = reader.read(good[i]);
                    if (parsed.cfdi && parsed.cfdi->receptor_nombre == u"José Pérez Güémez")
                        ++records;
                    // With 4 good files and 3 bad ones the index wraps, so the fourth good file is
                    // followed by the first bad one. Apart from the very first read, each good
                    // document comes right after a refused one.
                    if (reader.read(bad[i % bad.size()]).cfdi)
                        ++wrong;
                }
            }
        });
    }
    // The lambdas hold references to the locals above, so all threads must have ended before the
    // counters are read or the function returns.
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(wrong.load(), 0);
    // 4 threads, 50 rounds and 4 good files make 800 records. A lower count means that some reader
    // did not recover after a refusal.
    QCOMPARE(records.load(), 4 * 50 * int(good.size()));
}

// Supplies a main function without an application object, which these tests do not need. The moc
// file has to be included below, because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_APPLESS_MAIN(TestCfdiReader)
#include "tst_cfdi_reader.moc"
