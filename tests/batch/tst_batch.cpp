// kontaro-batch run as a user runs it: exit status, messages and outputs.
#include "core/version.h"
#include "support/program_run.h"
#include "support/test_support.h"
#include "support/xlsx_reader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The RFC that most runs analyse for. The JSON test passes it in lower case and still expects the
// income and expense totals, so the option must not depend on case.
const QString kUserRfc = QStringLiteral("ZOR010101AB1");

// Takes a bare file name and returns its path in the scan folder. The same folder is also given
// whole to some runs, so a file added there enters those runs too.
QString fixture(const char* name)
{
    return kontaro::test::data_path(QStringLiteral("scan/") + QString::fromUtf8(name));
}

using Result = kontaro::test::ProgramRun;

// The one way the slots start the program. The result carries the exit status and the two output
// streams, which the slots check separately: summaries on out, refusals and notices on err.
Result run_batch(const QStringList& arguments)
{
    return kontaro::test::run_built_program(QStringLiteral("kontaro-batch"), arguments, 120000);
}

// The keys of the first object on the line that starts with `prefix`, in
// the order written.
QStringList keys_in_order(const QByteArray& json, const QByteArray& prefix)
{
    // Works on the raw bytes because a parsed QJsonObject sorts its keys and so loses the order in
    // which they were written.
    const qsizetype start = json.indexOf(prefix);
    // The cut at the newline keeps the keys of the next record out, so the writer has to put each
    // record on a line of its own.
    const QByteArray line = json.mid(start, json.indexOf('\n', start) - start);
    QStringList keys;
    // A key must begin with a lower-case letter and be followed by a colon and a space. Tax codes
    // such as "002", which are keys inside impuestos_traslado, begin with a digit and are passed
    // over, so nested taxes do not disturb the expected column list.
    static const QRegularExpression key(QStringLiteral("\"([a-z][a-z_0-9]*)\": "));
    auto matches = key.globalMatch(QString::fromUtf8(line));
    while (matches.hasNext())
        keys.append(matches.next().captured(1));
    return keys;
}

} // namespace

// Each slot starts the program as a separate process, then checks what it left behind: exit
// status, printed text and the files it wrote. Outputs go to a QTemporaryDir that is deleted when
// the slot ends, so no slot depends on the files of an earlier one. Across the slots the statuses
// are 0 for a finished run, 1 for an output that could not be written and 2 for bad usage.
class TestBatch : public QObject {
    Q_OBJECT
private slots:
    void refuses_bad_usage_data();
    void refuses_bad_usage();
    void prints_help();
    void prints_version();
    void writes_the_scan_as_json();
    void reports_an_output_it_cannot_write_data();
    void reports_an_output_it_cannot_write();
    void writes_workbook_and_report_without_display();
    void automatic_rfc_equals_the_explicit_run();
    void outputs_agree_for_a_period();
    void writes_payments_for_a_period();
    void sat_metadata_voids_cancelled_invoices();
};

// Each row holds an argument list and the beginning of the reason expected for it. The rows
// "nothing" and "no path" fix an order of checks too: with both the RFC and the path absent, the
// RFC is the one reported.
void TestBatch::refuses_bad_usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");

    // A folder that other runs read successfully, so that a refusal comes from the options around
    // it and not from the path.
    const QString folder = kontaro::test::data_path(QStringLiteral("scan"));
    QTest::newRow("nothing") << QStringList() << QStringLiteral("falta la opción --rfc");
    QTest::newRow("no RFC") << QStringList{folder} << QStringLiteral("falta la opción --rfc");
    QTest::newRow("invalid RFC") << QStringList{QStringLiteral("--rfc"), QStringLiteral("ABC"),
                                                folder}
                                 << QStringLiteral("el RFC «ABC» no es válido");
    QTest::newRow("no path") << QStringList{QStringLiteral("--rfc"), kUserRfc}
                             << QStringLiteral("falta al menos una RUTA");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--rfc"), kUserRfc, QStringLiteral("--csv"), folder}
        << QStringLiteral("opción desconocida: «--csv»");
    // The folder comes before --json here. Placed after it, the folder would be taken as the file
    // name and the value would no longer be missing.
    QTest::newRow("option without value")
        << QStringList{QStringLiteral("--rfc"), kUserRfc, folder, QStringLiteral("--json")}
        << QStringLiteral("falta el nombre de archivo de --json");
    // An option given with nothing after the equals sign is told apart from an absent one: "falta
    // el valor de --rfc" here, "falta la opción --rfc" in the first rows.
    QTest::newRow("empty value") << QStringList{QStringLiteral("--rfc="), folder}
                                 << QStringLiteral("falta el valor de --rfc");
    // Both values are the same and the two spellings of an option are mixed, so repetition itself
    // is refused, not just a contradiction.
    QTest::newRow("option twice") << QStringList{QStringLiteral("--rfc"), kUserRfc,
                                                 QStringLiteral("--rfc=") + kUserRfc, folder}
                                  << QStringLiteral("la opción --rfc se indicó dos veces");
    // The two names differ as text and agree only once the dots are resolved: /tmp/../tmp/x is
    // /tmp/x. A plain string comparison would let one output overwrite the other. The message
    // names --pdf first although --json comes first in the arguments.
    QTest::newRow("two outputs in one file")
        << QStringList{QStringLiteral("--rfc"),         kUserRfc,
                       QStringLiteral("--json=/tmp/x"), QStringLiteral("--pdf"),
                       QStringLiteral("/tmp/../tmp/x"), folder}
        << QStringLiteral("--pdf y --json indican el mismo archivo");
    // Puts a valid RFC before the options and a readable folder after them, which leaves the
    // options in between as the sole reason for a refusal.
    const auto with_rfc = [&](const QStringList& options) {
        return QStringList{QStringLiteral("--rfc"), kUserRfc} + options + QStringList{folder};
    };
    QTest::newRow("period with a day")
        << with_rfc({QStringLiteral("--periodo"), QStringLiteral("2024-05-01")})
        << QStringLiteral("el periodo «2024-05-01» no es válido: se espera AAAA");
    QTest::newRow("month 13") << with_rfc({QStringLiteral("--periodo=2024-13")})
                              << QStringLiteral("el periodo «2024-13» no es válido");
    // The range is complete and in order, from 2024-01 to 2024-02, so what remains to be refused
    // is its combination with --periodo.
    QTest::newRow("period and range")
        << with_rfc({QStringLiteral("--periodo=2024"), QStringLiteral("--desde=2024-01"),
                     QStringLiteral("--hasta=2024-02")})
        << QStringLiteral("--periodo no se combina con --desde ni con --hasta");
    QTest::newRow("from without to") << with_rfc({QStringLiteral("--desde=2024-01")})
                                     << QStringLiteral("--desde necesita también --hasta");
    // The end of a range must be a month; a bare year is not widened to its December.
    QTest::newRow("a year as the end of a range")
        << with_rfc({QStringLiteral("--desde=2024-01"), QStringLiteral("--hasta=2024")})
        << QStringLiteral("el mes «2024» de --hasta no es válido");
    // Each month is valid by itself; only the pair is wrong, since 2024-05 comes after 2024-04.
    QTest::newRow("range backwards")
        << with_rfc({QStringLiteral("--desde=2024-05"), QStringLiteral("--hasta=2024-04")})
        << QStringLiteral("el periodo termina antes de empezar");
    QTest::newRow("period without value") << with_rfc({QStringLiteral("--periodo=")})
                                          << QStringLiteral("falta el valor de --periodo");
}

// Runs once for each row above. A refusal must leave standard output empty, so that a script
// reading it does not take an error text for a result.
void TestBatch::refuses_bad_usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    const Result result = run_batch(arguments);
    QCOMPARE(result.status, 2);
    QVERIFY(result.out.isEmpty());
    const QStringList lines = result.err.split(u'\n', Qt::SkipEmptyParts);
    // value() returns an empty string when there is no such line, so a silent program fails the
    // check instead of stopping the test on a bad index. The comparison is by prefix because the
    // message may go on after the given reason.
    QVERIFY2(lines.value(0).startsWith(QStringLiteral("kontaro-batch: ") + reason),
             qPrintable(result.err));
    QVERIFY(lines.value(1).startsWith(QStringLiteral("Uso: kontaro-batch --rfc RFC")));
}

// Help that was asked for goes to standard output with status 0, without an RFC or a path. The
// same usage line after a mistake goes to standard error with status 2.
void TestBatch::prints_help()
{
    const Result result = run_batch({QStringLiteral("--help")});
    QCOMPARE(result.status, 0);
    QVERIFY(result.out.startsWith(QStringLiteral("Uso: kontaro-batch --rfc RFC")));
    QVERIFY(result.out.contains(QStringLiteral("Estado de salida")));
    QVERIFY(result.out.contains(QStringLiteral("--version")));
}

void TestBatch::prints_version()
{
    // Before any other option is checked, and without a display or an RFC.
    const Result result = run_batch({QStringLiteral("--version")});
    QCOMPARE(result.status, 0);
    // The whole output is compared, final newline included, so an extra line would fail the test.
    QCOMPARE(result.out, QStringLiteral("kontaro-batch ") + kontaro::application_version() + u'\n');
    // The anchors demand exactly three numbers: 1.2.3 passes, while 1.2 or 1.2.3-rc1 does not.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))
                .match(kontaro::application_version())
                .hasMatch());
}

// One run over six files and one path that does not exist, followed through the summary, the JSON
// and the CSV. The figures have to add up: 6 files less 2 unreadable and 1 duplicate leave 3
// invoices.
void TestBatch::writes_the_scan_as_json()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A date-less invoice with a total that only the shortest exact text keeps.
    QFile source(fixture("ajena_40.xml"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    // The replacements look for exact bytes and do nothing when the text is absent. If the fixture
    // is reworded, the odd invoice keeps its ordinary values and the checks on it further down
    // fail.
    QByteArray odd = source.readAll();
    odd.replace("Fecha=\"2024-01-10T12:00:00\"", "");
    // This is the double next above 0.3. Written with sixteen significant digits it turns into
    // 0.3; it takes seventeen to tell them apart.
    odd.replace("Total=\"116.00\"", "Total=\"0.30000000000000004\"");
    // The quotes, backslashes and tab must be unescaped from XML and escaped again for JSON. The
    // tab is written as a character reference because an XML parser turns a literal tab in an
    // attribute into a space.
    odd.replace("Nombre=\"Tercero\"", "Nombre=\"Comillas &quot;y&quot; \\diagonal\\ &#9;tab\"");
    const QString odd_path = kontaro::test::write_file(dir.path(), QStringLiteral("rara.xml"), odd);
    const QString output = dir.filePath(QStringLiteral("salida.json"));
    const QString csv = dir.filePath(QStringLiteral("archivos.csv"));
    const QString older = kontaro::test::data_path(QStringLiteral("older/cfdi32.xml"));

    // The order of the paths matters: ingreso_40.xml appears twice, and its second appearance is
    // the one that must be reported as the duplicate. The RFC is in lower case, and both spellings
    // of an option with its value are used.
    const Result result = run_batch(
        {QStringLiteral("--rfc"), QStringLiteral("zor010101ab1"), QStringLiteral("--json"), output,
         QStringLiteral("--archivos=") + csv, fixture("ingreso_40.xml"), fixture("egreso_33.xml"),
         fixture("truncado.xml"), fixture("ingreso_40.xml"), odd_path, older,
         dir.filePath(QStringLiteral("no-existe"))});
    // Unreadable files and a missing path do not make the run fail; they are reported and the rest
    // is processed.
    QCOMPARE(result.status, 0);
    // Not a terminal: no progress bar, only the summary and a notice.
    QCOMPARE(result.err, QStringLiteral("kontaro-batch: aviso: no existe «%1»\n")
                             .arg(dir.filePath(QStringLiteral("no-existe"))));
    // The net figure is 1,740.00 less 580.00. The reasons are searched as one block, heading and
    // lines together, so their order and their counts are fixed as well: three lines of one file
    // each, for the 2 invalid and the 1 duplicate.
    for (const QString& line :
         {QStringLiteral("Total:           6"), QStringLiteral("Inválidos:       2"),
          QStringLiteral("Duplicados:      1"), QStringLiteral("CFDI 3.3:        1"),
          QStringLiteral("Total Ingresos:  $1,740.00"), QStringLiteral("Total Egresos:   $580.00"),
          QStringLiteral("Neto:            $1,160.00"),
          QStringLiteral("Archivos no leídos y duplicados, por motivo:\n"
                         "        1  Duplicado\n"
                         "        1  XML mal formado\n"
                         "        1  Versión anterior no soportada\n"),
          QStringLiteral("JSON guardado en «%1»").arg(output),
          QStringLiteral("CSV guardado en «%1»").arg(csv)})
        QVERIFY2(result.out.contains(line), qPrintable(result.out));

    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The raw bytes are kept beside the parsed object, since the order of keys and the spelling of
    // numbers can be checked only in the text.
    const QByteArray json = file.readAll();
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(json, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);

    QVERIFY(json.startsWith("{\"counts\": {\"total\": 6, \"invalid\": 2, \"duplicates\": 1, "
                            "\"cfdi33\": 1, \"payments\": 0},"));
    QVERIFY(json.indexOf("\"cfdis\"") < json.indexOf("\"concepts\""));
    QVERIFY(json.indexOf("\"concepts\"") < json.indexOf("\"kpis\""));
    // Concept lines also begin with a UUID. The search takes the first match, which is the invoice
    // because the cfdis section comes before the concepts.
    QCOMPARE(keys_in_order(json, "  {\"uuid\": \"6F1A0C2E-1111"),
             QStringLiteral("uuid fecha tipo serie folio emisor_rfc emisor_nombre emisor_regimen "
                            "receptor_rfc receptor_nombre receptor_regimen uso_cfdi subtotal "
                            "descuento total moneda tipo_cambio forma_pago metodo_pago "
                            "lugar_expedicion iva_trasladado isr_retenido iva_retenido ieps "
                            "num_conceptos version warnings clasificacion")
                 .split(u' '));
    // The invoice with this UUID has a line that begins alike. Carrying the prefix on to
    // clave_prod_serv skips it and lands on the first concept.
    QCOMPARE(keys_in_order(json, "  {\"uuid\": \"6F1A0C2E-2222-4A3B-9C2D-000000000002\", "
                                 "\"clave_prod_serv\""),
             QStringLiteral("uuid clave_prod_serv cantidad clave_unidad unidad descripcion "
                            "valor_unitario importe descuento impuestos_traslado "
                            "impuestos_retencion")
                 .split(u' '));

    const QJsonArray cfdis = root.value(QStringLiteral("cfdis")).toArray();
    QCOMPARE(cfdis.size(), 3);
    const QJsonObject ingreso = cfdis.at(0).toObject();
    QCOMPARE(ingreso.value(QStringLiteral("fecha")).toString(),
             QStringLiteral("2024-03-05T10:15:00"));
    QCOMPARE(ingreso.value(QStringLiteral("total")).toDouble(), 1740.0);
    QCOMPARE(ingreso.value(QStringLiteral("num_conceptos")).toInt(), 2);
    QCOMPARE(ingreso.value(QStringLiteral("receptor_nombre")).toString(),
             QStringLiteral("PEÑA & ASOCIADOS"));
    QCOMPARE(ingreso.value(QStringLiteral("clasificacion")).toString(), QStringLiteral("Ingresos"));
    // After parsing, 1740 and 1740.0 are the same number, so the decimal part that marks an amount
    // is looked for in the text.
    QVERIFY(json.contains("\"total\": 1740.0,"));
    const QJsonObject egreso = cfdis.at(1).toObject();
    QCOMPARE(egreso.value(QStringLiteral("warnings")).toArray().size(), 1);
    QCOMPARE(egreso.value(QStringLiteral("clasificacion")).toString(), QStringLiteral("Egresos"));
    const QJsonObject rara = cfdis.at(2).toObject();
    // isNull() is false for a key that is not there, so a missing date has to be written as an
    // explicit null and not left out.
    QVERIFY(rara.value(QStringLiteral("fecha")).isNull());
    QCOMPARE(rara.value(QStringLiteral("total")).toDouble(), 0.30000000000000004);
    QCOMPARE(rara.value(QStringLiteral("receptor_nombre")).toString(),
             QStringLiteral("Comillas \"y\" \\diagonal\\ \ttab"));
    QCOMPARE(rara.value(QStringLiteral("warnings")).toArray().size(), 0);

    const QJsonArray concepts = root.value(QStringLiteral("concepts")).toArray();
    // Two belong to the first invoice, as its num_conceptos says; the other two come from the
    // remaining invoices.
    QCOMPARE(concepts.size(), 4);
    // The concepts follow the order of the invoices, so the first one must carry the UUID of the
    // first invoice.
    const QJsonObject first = concepts.at(0).toObject();
    QCOMPARE(first.value(QStringLiteral("uuid")).toString(),
             ingreso.value(QStringLiteral("uuid")).toString());
    QCOMPARE(first.value(QStringLiteral("impuestos_traslado"))
                 .toObject()
                 .value(QStringLiteral("002"))
                 .toDouble(),
             160.0);
    QVERIFY(first.value(QStringLiteral("impuestos_retencion")).toObject().isEmpty());
    QVERIFY(root.value(QStringLiteral("kpis")).isObject());

    // Every collected file, in collection order, after everything else.
    QVERIFY(json.indexOf("\"kpis\"") < json.indexOf("\"files\""));
    const QJsonArray files = root.value(QStringLiteral("files")).toArray();
    // Expected paths and outcomes run in parallel by index, in the order of the command line. The
    // missing path has no entry, because no file was collected for it.
    const QStringList paths{fixture("ingreso_40.xml"),
                            fixture("egreso_33.xml"),
                            fixture("truncado.xml"),
                            fixture("ingreso_40.xml"),
                            odd_path,
                            older};
    const QStringList outcomes{u"leído"_s,     u"leído"_s, u"no leído"_s,
                               u"duplicado"_s, u"leído"_s, u"no leído"_s};
    QCOMPARE(files.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QJsonObject entry = files.at(i).toObject();
        // keys() returns the names sorted, so this fixes which keys an entry has and not the order
        // they are written in.
        QCOMPARE(entry.keys(), (QStringList{u"outcome"_s, u"path"_s, u"reason"_s}));
        QCOMPARE(entry.value(u"path"_s).toString(), paths.at(i));
        QCOMPARE(entry.value(u"outcome"_s).toString(), outcomes.at(i));
    }
    // Only the beginning is compared: a line number and further text follow it.
    QVERIFY(files.at(2)
                .toObject()
                .value(u"reason"_s)
                .toString()
                .startsWith(u"XML mal formado (línea "_s));
    // The duplicate points back to the copy that was read first, by UUID and by path, so that a
    // user can find both files.
    QCOMPARE(files.at(3).toObject().value(u"reason"_s).toString(),
             u"Duplicado de 6F1A0C2E-1111-4A3B-9C2D-000000000001 (leído de %1)"_s.arg(paths.at(0)));
    QCOMPARE(files.at(5).toObject().value(u"reason"_s).toString(),
             u"CFDI 3.2: versión anterior no soportada"_s);

    // The same list as CSV, with the UUID of each file that has one.
    QFile list(csv);
    QVERIFY(list.open(QIODevice::ReadOnly));
    // Splitting on CRLF checks the line ends too: with bare newlines the whole list would stay in
    // one piece and the count below would fail.
    const QStringList lines = QString::fromUtf8(list.readAll()).split(u"\r\n"_s);
    QCOMPARE(lines.size(), paths.size() + 2); // header, files, and the empty rest
    QCOMPARE(lines.at(0), u"Archivo,Resultado,Motivo,UUID"_s);
    QCOMPARE(lines.at(1), paths.at(0) + u",Leído,,6F1A0C2E-1111-4A3B-9C2D-000000000001"_s);
    QVERIFY(lines.at(3).startsWith(paths.at(2) + u",No leído,"_s));
    QVERIFY(lines.at(3).contains(u"XML mal formado (línea "_s));
    QVERIFY(lines.at(5).startsWith(odd_path + u",Leído,,"_s));
    // The row ends in a comma: the UUID column stays in place, empty, for a file that was not
    // read.
    QCOMPARE(lines.at(6), older + u",No leído,CFDI 3.2: versión anterior no soportada,"_s);
    QCOMPARE(lines.at(7), QString());
}

void TestBatch::reports_an_output_it_cannot_write_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("target"); // relative to a temporary folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("JSON in a missing folder")
        << QStringLiteral("--json") << QStringLiteral("falta/salida.json")
        << QStringLiteral("no existe");
    // The dot stands for the temporary folder itself, which exists and therefore cannot be
    // replaced by a file.
    QTest::newRow("workbook onto a folder")
        << QStringLiteral("--xlsx") << QStringLiteral(".") << QStringLiteral("es una carpeta");
    QTest::newRow("report in a missing folder")
        << QStringLiteral("--pdf") << QStringLiteral("falta/reporte.pdf")
        << QStringLiteral("no existe");
}

// The single invoice is readable and the usage is correct, which leaves the output as the only
// thing that can fail. Nothing creates the folder "falta" in the new temporary folder, so it is
// missing.
void TestBatch::reports_an_output_it_cannot_write()
{
    QFETCH(QString, option);
    QFETCH(QString, target);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The message must quote the path as it was given. The folder is passed without a trailing
    // "/.", so that the expected text and the argument are the same string.
    const QString path = target == u'.' ? dir.path() : dir.filePath(target);
    const Result result =
        run_batch({QStringLiteral("--rfc"), kUserRfc, option, path, fixture("ingreso_40.xml")});
    QCOMPARE(result.status, 1);
    // A match at the start means that no other notice comes ahead of the error.
    QVERIFY2(
        result.err.startsWith(QStringLiteral("kontaro-batch: no se puede escribir «%1»").arg(path)),
        qPrintable(result.err));
    QVERIFY2(result.err.contains(reason), qPrintable(result.err));
}

// Checks that both files are produced and begin with the right signature: an xlsx file is a ZIP
// archive and starts with PK, a PDF starts with %PDF-. The figures inside the workbook are
// compared in the period tests.
void TestBatch::writes_workbook_and_report_without_display()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString xlsx = dir.filePath(QStringLiteral("cfdi.xlsx"));
    const QString pdf = dir.filePath(QStringLiteral("cfdi.pdf"));
    const Result result =
        run_batch({QStringLiteral("--rfc"), kUserRfc, QStringLiteral("--xlsx"), xlsx,
                   QStringLiteral("--pdf"), pdf, kontaro::test::data_path(QStringLiteral("scan"))});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    QFile workbook(xlsx);
    QVERIFY(workbook.open(QIODevice::ReadOnly));
    QCOMPARE(workbook.read(2), QByteArray("PK"));
    QFile report(pdf);
    QVERIFY(report.open(QIODevice::ReadOnly));
    QCOMPARE(report.read(5), QByteArray("%PDF-"));
    QVERIFY(result.out.contains(QStringLiteral("Excel guardado en «%1»").arg(xlsx)));
    QVERIFY(result.out.contains(QStringLiteral("PDF guardado en «%1»").arg(pdf)));
}

void TestBatch::automatic_rfc_equals_the_explicit_run()
{
    // Two invoices name the user's RFC, one names two others: the user wins.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = kontaro::test::data_path(QStringLiteral("window/carpeta"));
    const QString automatic_json = dir.filePath(QStringLiteral("auto.json"));
    const QString explicit_json = dir.filePath(QStringLiteral("explicito.json"));

    const Result automatic =
        run_batch({QStringLiteral("--rfc"), QStringLiteral("AUTO"), QStringLiteral("--json"),
                   automatic_json, folder, fixture("ajena_40.xml")});
    QCOMPARE(automatic.status, 0);
    // The multiline option lets the anchors match at any line of standard error, so the notice is
    // found even with other lines around it.
    static const QRegularExpression chosen_line(
        QStringLiteral("^kontaro-batch: --rfc auto: se usa (\\S+), que aparece en (\\d+) de "
                       "(\\d+) facturas$"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch chosen = chosen_line.match(automatic.err);
    QVERIFY2(chosen.hasMatch(), qPrintable(automatic.err));
    QCOMPARE(chosen.captured(1), kUserRfc);
    QCOMPARE(chosen.captured(2), QStringLiteral("3"));
    QCOMPARE(chosen.captured(3), QStringLiteral("4"));

    // The second run uses the RFC as the first one printed it, so the notice must name a value
    // that can be passed straight back to --rfc.
    const Result given =
        run_batch({QStringLiteral("--rfc"), chosen.captured(1), QStringLiteral("--json"),
                   explicit_json, folder, fixture("ajena_40.xml")});
    QCOMPARE(given.status, 0);
    // The line with the saved file names a different path in each run. Cutting the text there
    // leaves the summaries, which must be identical.
    const auto without_saved_line = [](QString out) {
        return out.left(out.indexOf(QStringLiteral("JSON guardado")));
    };
    QVERIFY(automatic.out.contains(QStringLiteral("Total Ingresos:  $")));
    QCOMPARE(without_saved_line(automatic.out), without_saved_line(given.out));
    QFile a(automatic_json);
    QFile b(explicit_json);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray json = a.readAll();
    // Two runs that recognised nothing would also agree. At least one invoice classified as income
    // shows that the comparison has something to compare.
    QVERIFY(json.contains("\"clasificacion\": \"Ingresos\""));
    // The files must match byte for byte, so the JSON cannot record whether the RFC was chosen or
    // given.
    QCOMPARE(json, b.readAll());
}

// The hand-made documents of several currencies over one month: the
// summary, the JSON, the workbook and the report tell the same figures, and
// the file counts stay those of the whole load.
void TestBatch::outputs_agree_for_a_period()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString json_path = dir.filePath(QStringLiteral("mayo.json"));
    const QString xlsx = dir.filePath(QStringLiteral("mayo.xlsx"));
    const Result result = run_batch({QStringLiteral("--rfc"), kUserRfc, QStringLiteral("--periodo"),
                                     QStringLiteral("2024-05"), QStringLiteral("--json"), json_path,
                                     QStringLiteral("--xlsx"), xlsx,
                                     kontaro::test::data_path(QStringLiteral("pesos"))});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    // The total of 9 covers the whole load and the period line the 6 of May. Net income is
    // 20,400.00 less the 232.00 of credit notes issued, 20,168.00.
    for (const QString& line :
         {QStringLiteral("Se procesaron 9 CFDI."), QStringLiteral("Total:           9"),
          QStringLiteral("Total Ingresos:  $20,400.00"), QStringLiteral("Total Egresos:   $580.00"),
          QStringLiteral("NC Emitidas:     $232.00"), QStringLiteral("Ingresos netos:  $20,168.00"),
          QStringLiteral("Sin tipo de cambio: 1 CFDI"), QStringLiteral("Periodo 2024-05: 6 CFDI")})
        QVERIFY2(result.out.contains(line), qPrintable(result.out));

    QFile file(json_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    // Same division as in the summary: counts speaks of the 9 files loaded, while cfdis and
    // concepts hold only the 6 of the month.
    QCOMPARE(root.value(QStringLiteral("counts")).toObject().value(QStringLiteral("total")).toInt(),
             9);
    QCOMPARE(root.value(QStringLiteral("periodo")).toString(), QStringLiteral("2024-05"));
    QCOMPARE(root.value(QStringLiteral("cfdis")).toArray().size(), 6);
    QCOMPARE(root.value(QStringLiteral("concepts")).toArray().size(), 6);
    const QJsonObject kpis = root.value(QStringLiteral("kpis")).toObject();
    QCOMPARE(kpis.value(QStringLiteral("total_ingresos")).toDouble(), 20400.0);
    QCOMPARE(kpis.value(QStringLiteral("notas_credito_emitidas")).toDouble(), 232.0);
    QCOMPARE(kpis.value(QStringLiteral("egresos_netos")).toDouble(), 580.0);
    QCOMPARE(kpis.value(QStringLiteral("calidad"))
                 .toObject()
                 .value(QStringLiteral("sin_tipo_cambio"))
                 .toInt(),
             1);

    const kontaro::test::XlsxWorkbook book(xlsx);
    // Stops here with the reader's message if the workbook could not be opened, before any sheet
    // is looked up.
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    const kontaro::test::XlsxSheet& sheet = *book.sheet(QStringLiteral("KPIs"));
    QCOMPARE(sheet.cells.value(QStringLiteral("B2")).number, 20400.0);
    QCOMPARE(sheet.cells.value(QStringLiteral("B3")).number, 580.0);
    QCOMPARE(sheet.cells.value(QStringLiteral("A14")).text, QStringLiteral("Sin tipo de cambio"));
    // Income: usd_con_tipo_cambio and xxx; expenses: usd_sin_tipo_cambio and
    // mxn; the credit note and the payroll receipt on "Otros".
    const std::pair<const char*, int> rows[] = {
        {"Ingresos", 3}, {"Egresos", 3}, {"Otros", 3}, {"Conceptos", 7}};
    // Each number is the last filled row, header included. The three invoice sheets hold two rows
    // each, together the 6 invoices of the JSON, and 7 on Conceptos is the header and 6 concepts.
    for (const auto& [name, count] : rows) {
        const kontaro::test::XlsxSheet* invoice_sheet = book.sheet(QString::fromLatin1(name));
        QVERIFY(invoice_sheet);
        // This row must be filled and the next one empty, which catches both a lost row and one
        // from another month.
        QVERIFY2(invoice_sheet->has_cell(QStringLiteral("A%1").arg(count)), name);
        QVERIFY2(!invoice_sheet->has_cell(QStringLiteral("A%1").arg(count + 1)), name);
    }

    // June holds no invoice without an exchange rate: the count, like the
    // sums it speaks of, is the month's (the file counts stay the load's).
    const QString june_path = dir.filePath(QStringLiteral("junio.json"));
    const Result june = run_batch({QStringLiteral("--rfc"), kUserRfc, QStringLiteral("--periodo"),
                                   QStringLiteral("2024-06"), QStringLiteral("--json"), june_path,
                                   kontaro::test::data_path(QStringLiteral("pesos"))});
    QVERIFY2(june.status == 0, qPrintable(june.err));
    QFile june_file(june_path);
    QVERIFY(june_file.open(QIODevice::ReadOnly));
    const QJsonObject june_kpis = QJsonDocument::fromJson(june_file.readAll())
                                      .object()
                                      .value(QStringLiteral("kpis"))
                                      .toObject();
    QCOMPARE(june_kpis.value(QStringLiteral("calidad"))
                 .toObject()
                 .value(QStringLiteral("sin_tipo_cambio"))
                 .toInt(),
             0);
}

// The receipts of tests/data/payments (the hand-worked load of the cash
// figures' test) for March: the month table holds March alone, the owed
// tables every receipt.
void TestBatch::writes_payments_for_a_period()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString json_path = dir.filePath(QStringLiteral("marzo.json"));
    const QString xlsx = dir.filePath(QStringLiteral("marzo.xlsx"));
    const Result result = run_batch({QStringLiteral("--rfc"), QStringLiteral("AAA010101AAA"),
                                     QStringLiteral("--periodo"), QStringLiteral("2024-03"),
                                     QStringLiteral("--json"), json_path, QStringLiteral("--xlsx"),
                                     xlsx, kontaro::test::data_path(QStringLiteral("payments"))});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    // The newline belongs to the text searched for; without it, "Pagos: 4" would also match a
    // count of 40.
    QVERIFY2(result.out.contains(QStringLiteral("Inválidos:       0\n")), qPrintable(result.out));
    QVERIFY2(result.out.contains(QStringLiteral("Pagos:           4\n")), qPrintable(result.out));

    QFile file(json_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(root.value(u"counts"_s).toObject().value(u"payments"_s).toInt(), 4);
    // The February receipt has no Pago in March.
    const QJsonArray pagos = root.value(u"pagos"_s).toArray();
    // One fewer than the 4 receipts counted above, as counts ignores the period and this list does
    // not.
    QCOMPARE(pagos.size(), 3);
    // Found by UUID so that the check does not rest on the order of the list. If the receipt is
    // absent the object stays empty and the comparison of clasificacion fails.
    QJsonObject second_half;
    for (const QJsonValue& receipt : pagos) {
        if (receipt.toObject().value(u"uuid"_s) == u"BBBBBBBB-2222-4222-8222-000000000002"_s)
            second_half = receipt.toObject();
    }
    QCOMPARE(second_half.value(u"clasificacion"_s).toString(), u"Cobro"_s);
    const QJsonObject documento = second_half.value(u"pagos"_s)
                                      .toArray()
                                      .at(0)
                                      .toObject()
                                      .value(u"documentos"_s)
                                      .toArray()
                                      .at(0)
                                      .toObject();
    // Compared before the balance on purpose: a missing document would read as 0 in both, which
    // the 2 refuses and the 0.0 would accept.
    QCOMPARE(documento.value(u"num_parcialidad"_s).toInt(), 2);
    QCOMPARE(documento.value(u"saldo_insoluto"_s).toDouble(), 0.0);

    const QJsonObject resumen = root.value(u"resumen_fiscal"_s).toObject();
    const QJsonArray meses = resumen.value(u"meses"_s).toArray();
    QCOMPARE(meses.size(), 1);
    QCOMPARE(meses.at(0).toObject().value(u"mes"_s).toString(), u"2024-03"_s);
    const QJsonObject total = resumen.value(u"total"_s).toObject();
    // With a single month in the table the total equals that month, and the workbook check below
    // finds the same 1080.0 in the row of 2024-03. The estimated IVA is signed, so -80.0 must come
    // out as it is and not be cut to zero.
    QCOMPARE(total.value(u"ingresos_cobrados"_s).toDouble(), 1080.0);
    QCOMPARE(total.value(u"iva_acreditable_pagado"_s).toDouble(), 160.0);
    QCOMPARE(total.value(u"iva_estimado"_s).toDouble(), -80.0);
    QCOMPARE(total.value(u"pagos_sin_factura"_s).toInt(), 1);

    // F3 of March is owed; X77 of January half paid, whatever the period.
    const QJsonObject cobrar = root.value(u"por_cobrar"_s).toObject();
    QCOMPARE(cobrar.value(u"facturas"_s).toArray().size(), 1);
    QCOMPARE(cobrar.value(u"saldo_total"_s).toDouble(), 580.0);
    const QJsonObject pagar = root.value(u"por_pagar"_s).toObject();
    const QJsonObject x77 = pagar.value(u"facturas"_s).toArray().at(0).toObject();
    QCOMPARE(x77.value(u"folio"_s).toString(), u"77"_s);
    QCOMPARE(x77.value(u"saldo"_s).toDouble(), 1160.0);
    QCOMPARE(x77.value(u"antiguedad"_s).toString(), u"más de 90"_s);
    // The balance of X77 alone makes up this age group, so the sum by age must repeat the 1160.0
    // of the invoice.
    QCOMPARE(pagar.value(u"saldo_por_antiguedad"_s).toObject().value(u"más de 90"_s).toDouble(),
             1160.0);

    const kontaro::test::XlsxWorkbook book(xlsx);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QStringList names;
    // The names are gathered in workbook order, so the comparison fixes the order of the sheets
    // and not just their presence.
    for (const kontaro::test::XlsxSheet& sheet : book.sheets)
        names.append(sheet.name);
    QCOMPARE(names, (QStringList{u"Ingresos"_s, u"Egresos"_s, u"KPIs"_s, u"Conceptos"_s,
                                 u"Archivos"_s, u"Otros"_s, u"Pagos"_s, u"Resumen fiscal"_s,
                                 u"Por cobrar"_s, u"Por pagar"_s}));
    // One row per related document: three receipts of March, one document each.
    const kontaro::test::XlsxSheet& payments = *book.sheet(u"Pagos"_s);
    QCOMPARE(payments.row_texts(1, 3),
             (QStringList{u"Fecha de pago"_s, u"UUID del pago"_s, u"Emisor"_s}));
    // Row 1 is the header and the three receipts fill rows 2 to 4.
    QVERIFY(payments.has_cell(u"A4"_s));
    QVERIFY(!payments.has_cell(u"A5"_s));
    const kontaro::test::XlsxSheet& cash = *book.sheet(u"Resumen fiscal"_s);
    // The month stands in row 2 and the total right below it, in row 3. The cells must repeat the
    // JSON: column B the income collected, column J the estimated IVA.
    QCOMPARE(cash.cells.value(u"A2"_s).text, u"2024-03"_s);
    QCOMPARE(cash.cells.value(u"B2"_s).number, 1080.0);
    QCOMPARE(cash.cells.value(u"A3"_s).text, u"Total"_s);
    QCOMPARE(cash.cells.value(u"J3"_s).number, -80.0);
    const kontaro::test::XlsxSheet& owed = *book.sheet(u"Por pagar"_s);
    // The first data row is the invoice checked in the JSON as X77, with the same balance and age
    // group.
    QCOMPARE(owed.cells.value(u"J2"_s).number, 1160.0);
    QCOMPARE(owed.cells.value(u"M2"_s).text, u"más de 90"_s);
}

void TestBatch::sat_metadata_voids_cancelled_invoices()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The income invoice is cancelled; two listed UUIDs have no XML. A
    // payment receipt read ahead of the invoices is listed too: it has its
    // XML, and the invoices keep their own rows in the files list.
    const QString list = kontaro::test::write_file(
        dir.path(), QStringLiteral("metadatos.txt"),
        "Uuid~RfcEmisor~Monto~Estatus~FechaCancelacion\r\n"
        "6F1A0C2E-1111-4A3B-9C2D-000000000001~ZOR010101AB1~1740.00~0~2024-04-01 10:00:00\r\n"
        "6f1a0c2e-2222-4a3b-9c2d-000000000002~AAA010101AAA~580.00~1~\r\n"
        "6F1A0C2E-9999-4A3B-9C2D-000000000009~AAA010101AAA~10.00~1~\r\n"
        "6F1A0C2E-8888-4A3B-9C2D-000000000008~AAA010101AAA~10.00~0~2024-04-02\r\n"
        "BBBBBBBB-2222-4222-8222-000000000002~AAA010101AAA~0.00~1~\r\n");
    const QString output = dir.filePath(QStringLiteral("salida.json"));
    const QString csv = dir.filePath(QStringLiteral("archivos.csv"));
    // The metadata list goes in as an ordinary path, after the XML files it refers to. One of its
    // UUIDs is in lower case and must still find its XML, otherwise it would be reported as
    // missing.
    const Result result = run_batch({QStringLiteral("--rfc"), kUserRfc, QStringLiteral("--json"),
                                     output, QStringLiteral("--archivos"), csv,
                                     kontaro::test::data_path(u"payments/pago10_marzo.xml"_s),
                                     fixture("ingreso_40.xml"), fixture("egreso_33.xml"), list});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    // Of the 5 listed UUIDs, 3 have their XML. The one ending in 9 is in force and is named as
    // missing; the one ending in 8 is cancelled, so it is only counted. Cancelling the income
    // invoice leaves income at 0.00 and one invoice in the figures.
    for (const QString& line :
         {QStringLiteral("Total Ingresos:  $0.00"), QStringLiteral("Total Egresos:   $580.00"),
          QStringLiteral("N° CFDI:         1"), QStringLiteral("Metadatos SAT: 5 UUID\n"),
          QStringLiteral("Cancelados:      1 (fuera de los KPI)\n"),
          QStringLiteral("Faltan 1 XML:\n  6F1A0C2E-9999-4A3B-9C2D-000000000009\n"),
          QStringLiteral("1 cancelados sin XML\n")})
        QVERIFY2(result.out.contains(line), qPrintable(result.out));
    // Both files were read: neither is among the files set aside.
    QVERIFY2(!result.out.contains(QStringLiteral("por motivo")), qPrintable(result.out));

    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(root.value(QStringLiteral("faltan_xml")).toArray(),
             QJsonArray{QStringLiteral("6F1A0C2E-9999-4A3B-9C2D-000000000009")});
    QCOMPARE(root.value(QStringLiteral("cancelados_sin_xml")).toInt(), 1);
    // Counts the cancelled invoices that were loaded, hence 1, although the list itself names 2.
    QCOMPARE(root.value(QStringLiteral("kpis"))
                 .toObject()
                 .value(QStringLiteral("calidad"))
                 .toObject()
                 .value(QStringLiteral("cancelados"))
                 .toInt(),
             1);
    // A cancelled PUE invoice collected nothing.
    const QJsonObject cash =
        root.value(u"resumen_fiscal"_s).toObject().value(u"total"_s).toObject();
    // The cancellation must reach the cash figures as well as the KPIs, while the expense of
    // 580.0, still in force, stays.
    QCOMPARE(cash.value(u"ingresos_cobrados"_s).toDouble(), 0.0);
    QCOMPARE(cash.value(u"egresos_pagados"_s).toDouble(), 580.0);
    // The cancelled invoice stays among the records, marked in the files list.
    QCOMPARE(root.value(QStringLiteral("cfdis")).toArray().size(), 2);
    QFile list_file(csv);
    QVERIFY(list_file.open(QIODevice::ReadOnly));
    const QString rows = QString::fromUtf8(list_file.readAll());
    // The file keeps the result Leído and the cancellation goes in the reason. That reason
    // contains a comma, so the CSV field is in quotes; without them the date would slip into the
    // UUID column.
    QVERIFY2(rows.contains(u"ingreso_40.xml,Leído,\"Cancelado (metadatos SAT, 2024-04-01 "
                           u"10:00:00)\",6F1A0C2E-1111-4A3B-9C2D-000000000001"_s),
             qPrintable(rows));
    QVERIFY2(
        rows.contains(
            u"pago10_marzo.xml,Leído,Comprobante de pago,BBBBBBBB-2222-4222-8222-000000000002"_s),
        qPrintable(rows));
    // The list has a row of its own with an empty UUID. Its 2 cancelled are the rows with status
    // 0, with or without an XML.
    QVERIFY2(
        rows.contains(u"metadatos.txt,Metadatos SAT,\"Metadatos SAT (5 UUID, 2 cancelados)\","_s),
        qPrintable(rows));
}

// Gives the test a QCoreApplication, so it needs no display itself; the PDF is drawn in the
// process it starts.
QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
