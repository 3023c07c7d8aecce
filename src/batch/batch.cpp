/*
 * Runs the whole load from a terminal, without a window. batch_main turns the arguments into a
 * BatchOptions, answers help and version, creates the Qt application and calls run_batch, whose
 * event loop needs it. run_batch checks the output paths, collects the scanner's signals, settles
 * the RFC, narrows the invoices to the period, computes the figures and writes the files asked
 * for. The write_ functions share one JsonWriter, so the order of their calls is the order of the
 * text in the file. Problems travel as texts, where an empty one means success, and end as exit
 * status 1 or 2.
 */
#include "batch/batch.h"

#include "core/atomic_file.h"
#include "core/classifier.h"
#include "core/export_error.h"
#include "core/exporter_excel.h"
#include "core/file_outcomes_csv.h"
#include "core/file_tally.h"
#include "core/json_text.h"
#include "core/kpis.h"
#include "core/payment_classifier.h"
#include "core/period.h"
#include "core/rfc.h"
#include "core/sat_metadata.h"
#include "core/side_taxes.h"
#include "core/taxpayer_census.h"
#include "core/text_format.h"
#include "core/version.h"
#include "core/xml_scanner.h"
#include "report/report_application.h"
#include "report/report_pdf.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace kontaro {

namespace {

// Goes to standard error after a usage error and to standard output ahead of the help. It is not
// built from the option table in parse_batch_arguments, so an option added there has to be added
// here and in kHelp by hand.
const char kUsage[] =
    "Uso: kontaro-batch --rfc RFC [--periodo AAAA[-MM] | --desde AAAA-MM --hasta AAAA-MM]\n"
    "                   [--xlsx ARCHIVO] [--pdf ARCHIVO] [--json ARCHIVO]\n"
    "                   [--archivos ARCHIVO.csv] RUTA...\n";

// Begins with an empty line because batch_main prints it right after kUsage. It also states rules
// that code further down keeps, such as the exit statuses, the JSON section names and which
// figures follow the period, so a change to those belongs here too.
const char kHelp[] =
    "\n"
    "Lee las facturas CFDI (XML, versiones 3.3 y 4.0) de las RUTAS indicadas, archivos\n"
    "o carpetas con todas sus subcarpetas, también dentro de paquetes ZIP (como los\n"
    "de la descarga masiva del SAT; los ZIP dentro de un ZIP no se abren); descarta los archivos "
    "que no son CFDI\n"
    "timbrados y los UUID repetidos; clasifica cada factura como ingreso o egreso\n"
    "respecto de tu RFC, e imprime los contadores y los KPI. Es la misma lectura que\n"
    "hace la ventana de Kontaro, y los archivos que guarda son los mismos que guardan\n"
    "sus botones de exportar. No necesita pantalla.\n"
    "\n"
    "Opciones:\n"
    "  --rfc RFC         tu RFC (obligatorio): las facturas que emitiste son ingresos y\n"
    "                    las que recibiste, egresos. Con «--rfc auto» se usa el RFC que\n"
    "                    más facturas aceptadas emiten o reciben (en empate, el primero\n"
    "                    en orden alfabético) y se indica cuál fue\n"
    "  --periodo AAAA    solo las facturas de ese año (por ejemplo, 2024)\n"
    "  --periodo AAAA-MM solo las de ese mes (por ejemplo, 2024-05)\n"
    "  --desde AAAA-MM --hasta AAAA-MM\n"
    "                    solo las de esos meses, ambos incluidos\n"
    "                    Sin periodo se toman todas. Con periodo, las facturas sin fecha\n"
    "                    quedan fuera; los KPI, las hojas del libro (también Conceptos y\n"
    "                    Otros), el reporte y el JSON tratan solo del periodo, y los\n"
    "                    contadores de archivos (total, inválidos, duplicados, CFDI 3.3)\n"
    "                    siguen siendo los de toda la carga\n"
    "  --xlsx ARCHIVO    guarda el libro de Excel (Ingresos, Egresos, KPIs, Conceptos,\n"
    "                    Archivos, Otros, Pagos, Resumen fiscal, Por cobrar, Por pagar)\n"
    "  --pdf ARCHIVO     guarda el reporte PDF de una página\n"
    "  --json ARCHIVO    guarda los contadores, las facturas, sus conceptos, los KPI,\n"
    "                    la lista de archivos (\"files\": path, outcome, reason), los\n"
    "                    comprobantes de pago (\"pagos\"), el flujo de efectivo por mes\n"
    "                    (\"resumen_fiscal\") y las facturas PPD con saldo\n"
    "                    (\"por_cobrar\", \"por_pagar\") en un documento JSON\n"
    "  --archivos ARCHIVO.csv\n"
    "                    guarda la lista de archivos encontrados, en el orden en que\n"
    "                    se leyeron, con su resultado (leído, duplicado o no leído) y\n"
    "                    el motivo: CSV en UTF-8 con encabezado (Archivo, Resultado,\n"
    "                    Motivo, UUID)\n"
    "  -h, --help        muestra esta ayuda\n"
    "  --version         muestra la versión\n"
    "\n"
    "Metadatos del SAT: un archivo de texto (.txt, suelto o dentro de un ZIP) cuya\n"
    "primera línea nombra columnas separadas por «~», entre ellas Uuid y Estatus.\n"
    "Las facturas con Estatus 0 están canceladas: quedan fuera de todos los KPI, se\n"
    "cuentan como «Cancelados» y la lista de archivos dice «Cancelado (metadatos SAT,\n"
    "fecha)». El resumen lista los UUID vigentes sin XML («Faltan N XML», para\n"
    "descargarlos de nuevo) y cuenta los cancelados sin XML; el JSON los da en\n"
    "\"faltan_xml\" y \"cancelados_sin_xml\", y \"kpis\".\"calidad\".\"cancelados\".\n"
    "\n"
    "Límites de los ZIP: 100 MiB descomprimidos y 1000:1 de compresión por archivo\n"
    "(a partir de 1 MiB), 4 GiB y un millón de archivos por paquete; lo que los\n"
    "excede, un paquete dañado o un archivo cifrado se listan con su motivo.\n"
    "\n"
    "Los montos se suman en pesos: los de otra moneda, por su TipoCambio; una factura en\n"
    "moneda extranjera sin TipoCambio queda fuera de las sumas y se cuenta aparte.\n"
    "\n"
    "Los comprobantes de pago (tipo P) timbrados con complemento de pagos 1.0 o 2.0 se\n"
    "leen aparte y se cuentan en \"Pagos\", no en los inválidos. Con ellos y las\n"
    "facturas PUE se calcula el flujo de efectivo por mes (lo cobrado y lo pagado, su\n"
    "IVA y sus retenciones; el \"IVA estimado del mes\" es solo una estimación), que\n"
    "respeta el periodo, y lo que queda por cobrar y por pagar de las facturas PPD,\n"
    "con todos los pagos cargados y al día de hoy, sea cual sea el periodo.\n"
    "\n"
    "Mientras trabaja muestra una barra de avance en la terminal; si la salida de\n"
    "errores no es una terminal, solo imprime el resumen final.\n"
    "\n"
    "El resumen final cuenta los archivos no leídos y los duplicados por motivo.\n"
    "\n"
    "Estado de salida: 0 terminado; 1 no se pudo escribir un archivo de salida;\n"
    "2 error de uso. Un XML que no se puede leer no es un error: se cuenta como\n"
    "inválido y su motivo queda en la lista de archivos.\n";

// Writes UTF-8 whatever the locale. The text is passed as bytes with a length and not as a format,
// so a percent sign in a file name comes out as it is.
void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

QString quoted(const QString& text)
{
    return u'«' + text + u'»';
}

// Why an output cannot be written at `path`, or an empty text. Checked
// before a scan that may take minutes, so a typo fails at once.
QString output_problem(const QString& path)
{
    // The text returned completes the message of run_batch, after «no se puede escribir X:». The
    // target itself need not exist yet; the tests below are about the folder that will hold it.
    const QFileInfo target(path);
    if (target.isDir())
        return QStringLiteral("es una carpeta");
    // absolutePath() is the folder part made absolute, so a bare «out.json» is checked against the
    // current folder.
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("la carpeta %1 no existe").arg(quoted(folder.filePath()));
    // access() takes bytes, so the name is first put in the file system's encoding. The folder can
    // still change or fill up during the scan, which is why the writers report errors of their own
    // later.
    if (::access(QFile::encodeName(folder.filePath()).constData(), W_OK) != 0)
        return QStringLiteral("no hay permiso para escribir en la carpeta %1")
            .arg(quoted(folder.filePath()));
    return {};
}

// Appends JSON to a buffer that is written out in large pieces.
class JsonWriter {
public:
    // The file is held by reference and has to outlive the writer. The reserve is 4096 bytes more
    // than a chunk, so an item that passes the limit by less than that does not make the buffer
    // grow.
    explicit JsonWriter(AtomicFile& file) : _file(file) { _buffer.reserve(kChunk + 4096); }

    // Copies without escaping: for punctuation, for literals such as null and for text that is
    // JSON already. Texts taken from an invoice go through string() instead.
    void raw(const char* text) { _buffer += text; }
    void raw(const QByteArray& text) { _buffer += text; }
    // The name is not escaped, so it must hold no quote or backslash. No comma is written either:
    // field() adds it, and callers that use key() directly write it themselves.
    void key(const char* name)
    {
        _buffer += '"';
        _buffer += name;
        _buffer += "\": ";
    }
    // Objects written field by field: begin_object(), field() before each value, end_object().
    void begin_object()
    {
        _buffer += '{';
        // One flag serves every depth, and the outer object's state is not saved. It works because
        // a nested object leaves the flag false once it has written a field. A nested object
        // without fields would leave it true, and the next field of the outer object would lose
        // its comma.
        _first_field = true;
    }
    void field(const char* name)
    {
        // The comma goes before a name and not after a value, so no caller has to know which field
        // is the last one.
        if (!_first_field)
            _buffer += ", ";
        _first_field = false;
        key(name);
    }
    void end_object() { _buffer += '}'; }

    void string(const QString& text) { append_json_string(_buffer, text); }
    void real(double value) { append_json_real(_buffer, value); }
    void integer(qint64 value) { _buffer += QByteArray::number(value); }

    // Keeps a flag of its own because the map is a value inside an object that is still open, and
    // it may be empty. Going through begin_object() would then leave _first_field true and cost
    // the next field its comma. An empty map gives {}.
    void tax_map(const TaxMap& taxes)
    {
        _buffer += '{';
        bool first = true;
        for (auto it = taxes.cbegin(); it != taxes.cend(); ++it) {
            if (!first)
                _buffer += ", ";
            first = false;
            string(it.key());
            _buffer += ": ";
            real(it.value());
        }
        _buffer += '}';
    }

    // True means go on: either less than a chunk is waiting or the chunk was written. It is called
    // between list items, so the buffer can pass the chunk size by the length of one item.
    bool flush_if_full() { return _buffer.size() < kChunk || flush(); }
    bool flush()
    {
        const auto size = qint64(_buffer.size());
        const bool ok = _file.write(_buffer.data(), size);
        // The buffer is emptied even when the write failed. The false result is then what tells
        // the caller to stop and not commit.
        _buffer.resize(0); // keeps the capacity
        return ok;
    }

private:
    // 1 << 20 is 1,048,576 bytes. A larger chunk means fewer writes and more memory held between
    // them.
    static constexpr qsizetype kChunk = qsizetype(1) << 20;
    AtomicFile& _file;
    QByteArray _buffer;
    bool _first_field = true;
};

// Writes one invoice as an object with the same keys whatever the invoice holds: empty texts are
// written as empty strings, and a missing date keeps its key with null.
void write_cfdi(JsonWriter& json, const CFDI& cfdi)
{
    json.begin_object();
    json.field("uuid");
    json.string(cfdi.uuid);
    json.field("fecha");
    if (cfdi.fecha) {
        const QDate date = cfdi.fecha->date();
        const QTime time = cfdi.fecha->time();
        // Built from the parts of the date, without zone or fractions of a second. 7 May 2024 at
        // 9:03 gives "2024-05-07T09:03:00", 21 characters with its quotes, well within the 40. As
        // the quotes are already in it, it is added with raw() and not string().
        char text[40];
        std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02d\"", date.year(),
                      date.month(), date.day(), time.hour(), time.minute(), time.second());
        json.raw(text);
    } else {
        json.raw("null");
    }
    // Pointers into the invoice spare a copy of each text. The order of this table is the order of
    // the keys in the file.
    const std::pair<const char*, const QString*> texts_before[] = {
        {"tipo", &cfdi.tipo},
        {"serie", &cfdi.serie},
        {"folio", &cfdi.folio},
        {"emisor_rfc", &cfdi.emisor_rfc},
        {"emisor_nombre", &cfdi.emisor_nombre},
        {"emisor_regimen", &cfdi.emisor_regimen},
        {"receptor_rfc", &cfdi.receptor_rfc},
        {"receptor_nombre", &cfdi.receptor_nombre},
        {"receptor_regimen", &cfdi.receptor_regimen},
        {"uso_cfdi", &cfdi.uso_cfdi},
    };
    for (const auto& [name, value] : texts_before) {
        json.field(name);
        json.string(*value);
    }
    json.field("subtotal");
    json.real(cfdi.subtotal);
    json.field("descuento");
    json.real(cfdi.descuento);
    json.field("total");
    json.real(cfdi.total);
    json.field("moneda");
    json.string(cfdi.moneda);
    json.field("tipo_cambio");
    json.real(cfdi.tipo_cambio);
    json.field("forma_pago");
    json.string(cfdi.forma_pago);
    json.field("metodo_pago");
    json.string(cfdi.metodo_pago);
    json.field("lugar_expedicion");
    json.string(cfdi.lugar_expedicion);
    json.field("iva_trasladado");
    json.real(cfdi.iva_trasladado);
    json.field("isr_retenido");
    json.real(cfdi.isr_retenido);
    json.field("iva_retenido");
    json.real(cfdi.iva_retenido);
    json.field("ieps");
    json.real(cfdi.ieps);
    json.field("num_conceptos");
    json.integer(cfdi.num_conceptos);
    json.field("version");
    json.string(cfdi.version);
    json.field("warnings");
    // The brackets and commas of a list are written by hand, because field() deals with the
    // members of an object only.
    json.raw("[");
    for (qsizetype i = 0; i < cfdi.warnings.size(); ++i) {
        if (i > 0)
            json.raw(", ");
        json.string(cfdi.warnings.at(i));
    }
    json.raw("]");
    json.field("clasificacion");
    json.string(cfdi.clasificacion);
    json.end_object();
}

// The concepts form one flat list in the document, apart from the invoices, so the uuid written
// first is what ties a concept to its invoice.
void write_concepto(JsonWriter& json, const Concepto& concepto)
{
    json.begin_object();
    json.field("uuid");
    json.string(concepto.uuid);
    json.field("clave_prod_serv");
    json.string(concepto.clave_prod_serv);
    json.field("cantidad");
    json.real(concepto.cantidad);
    json.field("clave_unidad");
    json.string(concepto.clave_unidad);
    json.field("unidad");
    json.string(concepto.unidad);
    json.field("descripcion");
    json.string(concepto.descripcion);
    json.field("valor_unitario");
    json.real(concepto.valor_unitario);
    json.field("importe");
    json.real(concepto.importe);
    json.field("descuento");
    json.real(concepto.descuento);
    json.field("impuestos_traslado");
    json.tax_map(concepto.impuestos_traslado);
    json.field("impuestos_retencion");
    json.tax_map(concepto.impuestos_retencion);
    json.end_object();
}

// Writes only the value, so field() has to come just before it. The text has the same form as the
// invoice date in write_cfdi.
void write_datetime(JsonWriter& json, const std::optional<QDateTime>& fecha)
{
    if (!fecha) {
        json.raw("null");
        return;
    }
    const QDate date = fecha->date();
    const QTime time = fecha->time();
    char text[40];
    std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02d\"", date.year(), date.month(),
                  date.day(), time.hour(), time.minute(), time.second());
    json.raw(text);
}

// Writes three levels: the receipt, its payments, and the documents each payment covers. Amounts
// go out as the record holds them, with their currency and rate beside them; nothing is converted
// here.
void write_receipt(JsonWriter& json, const PaymentReceipt& receipt)
{
    json.begin_object();
    json.field("uuid");
    json.string(receipt.uuid);
    json.field("fecha");
    write_datetime(json, receipt.fecha);
    const std::pair<const char*, const QString*> texts[] = {
        {"serie", &receipt.serie},
        {"folio", &receipt.folio},
        {"emisor_rfc", &receipt.emisor_rfc},
        {"emisor_nombre", &receipt.emisor_nombre},
        {"receptor_rfc", &receipt.receptor_rfc},
        {"receptor_nombre", &receipt.receptor_nombre},
        {"version", &receipt.version},
        {"clasificacion", &receipt.clasificacion},
    };
    for (const auto& [name, value] : texts) {
        json.field(name);
        json.string(*value);
    }
    json.field("pagos");
    json.raw("[");
    for (qsizetype p = 0; p < receipt.pagos.size(); ++p) {
        const Payment& payment = receipt.pagos.at(p);
        // Nothing is added before the first item and a comma before each later one, so an empty
        // list comes out as [].
        json.raw(p > 0 ? ", " : "");
        json.begin_object();
        json.field("fecha_pago");
        write_datetime(json, payment.fecha);
        json.field("forma_pago");
        json.string(payment.forma_pago);
        json.field("moneda");
        json.string(payment.moneda);
        json.field("tipo_cambio");
        json.real(payment.tipo_cambio);
        json.field("monto");
        json.real(payment.monto);
        json.field("traslados");
        json.tax_map(payment.traslados);
        json.field("retenciones");
        json.tax_map(payment.retenciones);
        json.field("documentos");
        json.raw("[");
        for (qsizetype d = 0; d < payment.documentos.size(); ++d) {
            const RelatedDocument& document = payment.documentos.at(d);
            json.raw(d > 0 ? ", " : "");
            json.begin_object();
            json.field("id_documento");
            json.string(document.id_documento);
            json.field("serie");
            json.string(document.serie);
            json.field("folio");
            json.string(document.folio);
            json.field("moneda");
            json.string(document.moneda);
            json.field("equivalencia");
            json.real(document.equivalencia);
            json.field("tipo_cambio");
            json.real(document.tipo_cambio);
            json.field("num_parcialidad");
            json.integer(document.num_parcialidad);
            json.field("saldo_anterior");
            json.real(document.saldo_anterior);
            json.field("importe_pagado");
            json.real(document.importe_pagado);
            json.field("saldo_insoluto");
            // A null keeps a balance that is not known apart from a balance of 0, which would say
            // that the document is paid off.
            if (document.saldo_insoluto)
                json.real(*document.saldo_insoluto);
            else
                json.raw("null");
            json.end_object();
        }
        json.raw("]");
        json.end_object();
    }
    json.raw("]");
    json.end_object();
}

// Adds its fields to an object that the caller has opened and will close. That lets a month put
// its «mes» in front of them, while the total has the figures alone.
void write_cash_figures(JsonWriter& json, const CashFigures& figures)
{
    // The last entry is worked out by a call and the others are stored figures. This table covers
    // the amounts; the two counts after it are written as integers.
    const std::pair<const char*, double> amounts[] = {
        {"ingresos_cobrados", figures.ingresos_cobrados},
        {"iva_trasladado_cobrado", figures.iva_trasladado_cobrado},
        {"iva_retenido_clientes", figures.iva_retenido_clientes},
        {"isr_retenido_clientes", figures.isr_retenido_clientes},
        {"egresos_pagados", figures.egresos_pagados},
        {"iva_acreditable_pagado", figures.iva_acreditable_pagado},
        {"iva_retenido_proveedores", figures.iva_retenido_proveedores},
        {"isr_retenido_proveedores", figures.isr_retenido_proveedores},
        {"iva_estimado", figures.iva_estimado()},
    };
    for (const auto& [name, value] : amounts) {
        json.field(name);
        json.real(value);
    }
    json.field("pagos_sin_factura");
    json.integer(figures.pagos_sin_factura);
    json.field("sin_tipo_cambio");
    json.integer(figures.sin_tipo_cambio);
}

void write_cash_summary(JsonWriter& json, const CashSummary& summary)
{
    // The outer braces, names and commas are written by hand, because the objects inside reset the
    // flag that field() relies on. A new section here must bring its own comma.
    json.raw("{");
    json.key("meses");
    json.raw("[");
    for (std::size_t i = 0; i < summary.months.size(); ++i) {
        const CashMonth& month = summary.months[i];
        json.raw(i > 0 ? ",\n  " : "\n  ");
        json.begin_object();
        json.field("mes");
        json.string(month.key());
        write_cash_figures(json, month.figures);
        json.end_object();
    }
    // With months, the bracket closes on a line of its own; without them the list is closed at
    // once as [].
    json.raw(summary.months.empty() ? "], " : "\n ], ");
    json.key("total");
    json.begin_object();
    write_cash_figures(json, summary.total);
    json.end_object();
    json.raw("}");
}

// Serves both «por_cobrar» and «por_pagar», so the two sections have the same shape. The cut-off
// date is written with them, since a balance means little without the day it refers to.
void write_owed(JsonWriter& json, const OwedTable& table, const QDate& as_of)
{
    json.raw("{");
    json.key("fecha_corte");
    json.string(as_of.toString(Qt::ISODate));
    json.raw(", ");
    json.key("facturas");
    json.raw("[");
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const OwedInvoice& row = table.rows[i];
        json.raw(i > 0 ? ",\n  " : "\n  ");
        json.begin_object();
        json.field("uuid");
        json.string(row.uuid);
        json.field("fecha");
        write_datetime(json, row.fecha);
        json.field("serie");
        json.string(row.serie);
        json.field("folio");
        json.string(row.folio);
        json.field("rfc");
        json.string(row.rfc);
        json.field("nombre");
        json.string(row.nombre);
        json.field("moneda");
        json.string(row.moneda);
        json.field("total");
        json.real(row.total);
        json.field("pagado");
        json.real(row.pagado);
        json.field("saldo");
        json.real(row.saldo);
        json.field("saldo_pesos");
        // An amount in pesos or a number of days that is not known becomes null here and below. A
        // 0 would read as nothing owed, or as an invoice of no age.
        if (row.saldo_pesos)
            json.real(*row.saldo_pesos);
        else
            json.raw("null");
        json.field("dias");
        if (row.dias)
            json.integer(*row.dias);
        else
            json.raw("null");
        json.field("antiguedad");
        json.string(age_bucket_label(row.antiguedad));
        json.end_object();
    }
    json.raw(table.rows.empty() ? "], " : "\n ], ");
    json.key("saldo_por_antiguedad");
    json.begin_object();
    // The cast relies on AgeBucket running from 0 to kAgeBucketCount - 1 without gaps. The keys
    // are the same labels that each row carries in «antiguedad», so rows and sums can be matched.
    // field() copies the name, so the temporary bytes need to last only for the call.
    for (int bucket = 0; bucket < kAgeBucketCount; ++bucket) {
        json.field(age_bucket_label(AgeBucket(bucket)).toUtf8().constData());
        json.real(table.saldo_por_antiguedad[std::size_t(bucket)]);
    }
    json.end_object();
    json.raw(", ");
    json.key("saldo_total");
    json.real(table.saldo_total);
    json.raw(", ");
    json.key("sin_tipo_cambio");
    json.integer(table.sin_tipo_cambio);
    json.raw("}");
}

// The bar on standard error: files done of total, files per second and
// the time left, redrawn at most ten times a second.
class ProgressLine {
public:
    // When not enabled, the object still takes the counts but writes nothing, so callers need no
    // test of their own. The clock starts here, which means that the time spent looking for files
    // counts in the rate shown later.
    ProgressLine(std::FILE* stream, bool enabled) : _stream(stream), _enabled(enabled)
    {
        _clock.start();
    }

    void searching()
    {
        if (_enabled)
            _draw(QStringLiteral("Buscando archivos XML…"));
    }

    void update(int processed, int total)
    {
        // Stored before the early return, so that finish() has the latest counts even if this call
        // came too soon to draw.
        _processed = processed;
        _total = total;
        // The time test applies only while files remain, so the call with processed equal to total
        // is drawn however recent the last one was.
        if (!_enabled || (processed < total && _clock.elapsed() - _last_draw < 100))
            return;
        _last_draw = _clock.elapsed();
        const int width = 30;
        // The product is made in 64 bits, since 30 times more than 71,582,788 files would not fit
        // in an int. 50 files of 200 give 1500 / 200 = 7 marks and 23 dashes. A total of 0 gives a
        // full bar and avoids a division by zero.
        const int filled = total > 0 ? int(qint64(processed) * width / total) : width;
        // The floor of a thousandth of a second keeps the division below defined when the clock
        // still reads 0.
        const double seconds = std::max(0.001, _clock.elapsed() / 1000.0);
        const double rate = processed / seconds;
        // The estimate takes the average rate so far. With 50 of 200 files done in 2 seconds the
        // rate is 25, and the 150 left need 6 seconds, shown as 0:06. Until a file is done there
        // is no rate, and the dashes stay.
        QString left = QStringLiteral("--:--");
        if (processed > 0 && rate > 0)
            left = _duration(qint64((total - processed) / rate + 0.5));
        _draw(QStringLiteral("[%1%2] %3/%4 (%5 %)  %6 archivos/s  quedan %7")
                  .arg(QString(filled, u'#'), QString(width - filled, u'-'),
                       group_thousands(processed), group_thousands(total))
                  .arg(total > 0 ? qint64(processed) * 100 / total : 100)
                  .arg(group_thousands(qint64(rate + 0.5)), left));
    }

    void finish()
    {
        if (!_enabled)
            return;
        if (_total > 0) {
            // Puts the last drawing a second before the clock's start, so update() passes its time
            // test and draws the final counts even right after another drawing.
            _last_draw = -1000;
            update(_processed, _total);
        } else {
            // No count ever came, so the line is blanked to take away the searching notice.
            _draw(QString());
        }
        // The newline leaves the finished bar on screen above the summary. Without a bar, the
        // cursor just returns to the start of the emptied line, where the next text begins.
        if (_total > 0)
            std::fputc('\n', _stream);
        else
            std::fputc('\r', _stream);
        std::fflush(_stream);
    }

private:
    static QString _duration(qint64 seconds)
    {
        // Hours appear from 3600 seconds on: 3725 gives 1:02:05 and 65 gives 1:05. The parts after
        // the first are filled to two digits with zeros.
        if (seconds >= 3600)
            return QStringLiteral("%1:%2:%3")
                .arg(seconds / 3600)
                .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }

    void _draw(const QString& text)
    {
        // The carriage return goes back to the start of the line, and the sequence after the text
        // erases what is left to its right, so a short text leaves no tail of a longer one.
        // Without a newline the stream may hold the text back, hence the flush.
        print(_stream, u'\r' + text + QStringLiteral("\x1b[K"));
        std::fflush(_stream);
    }

    std::FILE* _stream;
    bool _enabled;
    QElapsedTimer _clock;
    // A second before the clock's start, so the first update is drawn without waiting.
    qint64 _last_draw = -1000;
    int _processed = 0;
    int _total = 0;
};

// The invoices serve only for their number in the first line. run_batch passes the whole load
// there, while the amounts come from the figures of the period.
void print_summary(std::FILE* out, const BatchCounts& counts, const CfdiList& cfdis,
                   const Kpis& kpis, const FileOutcomes& outcomes)
{
    // The pair with an empty label stands for the blank line between the file counts and the
    // amounts.
    const std::pair<QString, QString> lines[] = {
        {QStringLiteral("Total"), group_thousands(counts.total)},
        {QStringLiteral("Inválidos"), group_thousands(counts.invalid)},
        {QStringLiteral("Duplicados"), group_thousands(counts.duplicates)},
        {QStringLiteral("CFDI 3.3"), group_thousands(counts.cfdi33)},
        {QStringLiteral("Pagos"), group_thousands(counts.payments)},
        {QString(), QString()},
        {QStringLiteral("Total Ingresos"), format_money(kpis.total_ingresos)},
        {QStringLiteral("Total Egresos"), format_money(kpis.total_egresos)},
        {QStringLiteral("Neto"), format_money(kpis.neto)},
        {QStringLiteral("N° CFDI"), group_thousands(kpis.conteo_cfdi)},
        {QStringLiteral("NC Emitidas"), format_money(kpis.notas_credito_emitidas)},
        {QStringLiteral("NC Recibidas"), format_money(kpis.notas_credito_recibidas)},
        {QStringLiteral("Ingresos netos"), format_money(kpis.ingresos_netos)},
        {QStringLiteral("Egresos netos"), format_money(kpis.egresos_netos)},
    };
    QString text = QStringLiteral("Se procesaron %1 CFDI.\n\n").arg(cfdis.size());
    for (const auto& [label, value] : lines) {
        // A label and its colon are filled to 17 characters so that the values start in one
        // column: «Total:» has 6 and gets 11 spaces.
        if (label.isEmpty())
            text += u'\n';
        else
            text += QString(label + u':').leftJustified(17) + value + u'\n';
    }
    for (const SideTaxBlock& block : side_tax_blocks(kpis)) {
        text += u'\n' + block.title + QStringLiteral(":\n");
        for (const SideTaxFigure& figure : block.figures)
            text += QStringLiteral("  ") + QString(figure.label + u':').leftJustified(28) +
                    format_money(figure.value) + u'\n';
    }
    // The verb agrees with the count: one invoice «quedó» out of the amounts, several «quedaron».
    if (kpis.calidad.sin_tipo_cambio != 0)
        text += QStringLiteral("\nSin tipo de cambio: %1 CFDI en moneda extranjera sin un tipo de "
                               "cambio utilizable %2 fuera de los montos.\n")
                    .arg(group_thousands(kpis.calidad.sin_tipo_cambio),
                         kpis.calidad.sin_tipo_cambio == 1 ? QStringLiteral("quedó")
                                                           : QStringLiteral("quedaron"));
    // Why files were set aside, most frequent first (the catalogue's order on ties).
    const FileTally tally = tally_files(outcomes);
    if (!tally.set_aside.empty()) {
        text += QStringLiteral("\nArchivos no leídos y duplicados, por motivo:\n");
        // The count is right-aligned in 7 characters, so the reasons start in the same column for
        // counts of different length.
        for (const auto& [reason, count] : tally.set_aside)
            text += QStringLiteral("  %1  %2\n")
                        .arg(group_thousands(count), 7)
                        .arg(file_reason_label(reason));
    }
    print(out, text);
    std::fflush(out);
}

// What the SAT metadata says of the load; nothing without metadata.
void print_sat_summary(std::FILE* out, const SatMetadata& metadata, const SatReconciliation& sat,
                       const Kpis& kpis)
{
    if (metadata.isEmpty())
        return;
    QString text =
        QStringLiteral("\nMetadatos SAT: %1 UUID\n").arg(group_thousands(metadata.rows().size()));
    text += QString(QStringLiteral("Cancelados:")).leftJustified(17) +
            group_thousands(kpis.calidad.cancelados) + QStringLiteral(" (fuera de los KPI)\n");
    // Printed even when nothing is missing, as «Faltan 0 XML», which tells the user that the check
    // was made. The colon appears only when a list of UUIDs follows.
    text += QStringLiteral("Faltan %1 XML%2\n")
                .arg(group_thousands(sat.missing.size()),
                     sat.missing.isEmpty() ? QString() : QStringLiteral(":"));
    for (const QString& uuid : sat.missing)
        text += QStringLiteral("  ") + uuid + u'\n';
    if (sat.cancelled_without_xml > 0)
        text += QStringLiteral("%1 cancelados sin XML\n")
                    .arg(group_thousands(sat.cancelled_without_xml));
    print(out, text);
    std::fflush(out);
}

// The period of --periodo, or of --desde and --hasta.
bool read_period(const QString& periodo, const QString& desde, const QString& hasta, Period& period,
                 QString& error)
{
    // Every failure in this function returns false with a message for the user in error and leaves
    // period as it was. Mixing the two ways of giving a period is refused, even if both would name
    // the same months.
    if (!periodo.isEmpty() && (!desde.isEmpty() || !hasta.isEmpty())) {
        error = QStringLiteral("--periodo no se combina con --desde ni con --hasta");
        return false;
    }
    if (!periodo.isEmpty()) {
        const std::optional<Period> parsed = parse_period(periodo);
        if (!parsed) {
            error = QStringLiteral("el periodo %1 no es válido: se espera AAAA (un año, por "
                                   "ejemplo 2024) o AAAA-MM (un mes, por ejemplo 2024-05)")
                        .arg(quoted(periodo));
            return false;
        }
        period = *parsed;
        return true;
    }
    // Exactly one of the two months was given. Open ranges are not accepted, and the message names
    // the option that is missing.
    if (desde.isEmpty() != hasta.isEmpty()) {
        error = desde.isEmpty() ? QStringLiteral("--hasta necesita también --desde AAAA-MM")
                                : QStringLiteral("--desde necesita también --hasta AAAA-MM");
        return false;
    }
    // One month alone was refused above, so here both are empty. The period keeps the value the
    // caller put in it, which is the one a fresh BatchOptions has.
    if (desde.isEmpty())
        return true;
    const auto first = parse_month(desde);
    const auto last = parse_month(hasta);
    // Tested in this order, so if both months are wrong the message is about --desde. The tuples
    // hold pointers, which is why the test reads *month: it asks whether the optional has a value.
    for (const auto& [name, text, month] :
         {std::tuple{"--desde", &desde, &first}, std::tuple{"--hasta", &hasta, &last}}) {
        if (!*month) {
            error = QStringLiteral("el mes %1 de %2 no es válido: se espera AAAA-MM (por ejemplo "
                                   "2024-05)")
                        .arg(quoted(*text), QLatin1String(name));
            return false;
        }
    }
    const std::optional<Period> range =
        Period::range(first->first, first->second, last->first, last->second);
    // No range comes back when the end is before the start, as with --desde 2024-05 --hasta
    // 2024-03.
    if (!range) {
        error = QStringLiteral("el periodo termina antes de empezar: --desde %1 es posterior a "
                               "--hasta %2")
                    .arg(desde.trimmed(), hasta.trimmed());
        return false;
    }
    period = *range;
    return true;
}

// Qt's own notices ("XDG_RUNTIME_DIR not set", font fallbacks) mean nothing
// to someone running a command; only real failures reach the terminal.
void quiet_qt_messages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Debug, information and warning messages are dropped. After a fatal one Qt ends the process
    // as soon as this handler returns, so the text has to be printed here.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        print(stderr, QStringLiteral("kontaro-batch: ") + message + u'\n');
}

} // namespace

// First collects the texts in one pass and then checks them together, so options and paths may
// come in any order. On false, options may be half filled and must not be used. With help or
// version set it returns true without those checks, so the caller has to look at both flags before
// anything else.
bool parse_batch_arguments(const QStringList& arguments, BatchOptions& options, QString& error)
{
    // Starts from the defaults, so nothing from an earlier call stays behind.
    options = BatchOptions();
    // target points into options or at one of the local texts below, so a value is stored straight
    // where it belongs. seen records that the option was given, which is how a repeat is noticed.
    struct Valued {
        const char* name;
        QString* target;
        bool seen = false;
    };
    QString periodo;
    QString desde;
    QString hasta;
    Valued valued[] = {{"--rfc", &options.rfc}, {"--xlsx", &options.xlsx},
                       {"--pdf", &options.pdf}, {"--json", &options.json},
                       {"--periodo", &periodo}, {"--desde", &desde},
                       {"--hasta", &hasta},     {"--archivos", &options.archivos}};
    bool only_paths = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone dash counts as a path, and so does everything after «--». That allows a file
        // whose name begins with a dash: «-- -enero.xml».
        if (only_paths || !argument.startsWith(u'-') || argument == u'-') {
            options.paths.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            only_paths = true;
            continue;
        }
        // Returns at once, so help needs neither --rfc nor a path. An error in an argument before
        // it is still reported first.
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            options.help = true;
            return true;
        }
        if (argument == QLatin1String("--version")) {
            options.version = true;
            return true;
        }
        const qsizetype equals = argument.indexOf(u'=');
        // Splits at the first equals sign, so a value may contain others: «--xlsx=a=b.xlsx» gives
        // the name --xlsx and the value a=b.xlsx.
        const QString name = equals < 0 ? argument : argument.left(equals);
        Valued* option = nullptr;
        for (Valued& candidate : valued)
            if (name == QLatin1String(candidate.name))
                option = &candidate;
        if (!option) {
            error = QStringLiteral("opción desconocida: %1").arg(quoted(argument));
            return false;
        }
        if (option->seen) {
            error = QStringLiteral("la opción %1 se indicó dos veces").arg(name);
            return false;
        }
        option->seen = true;
        QString value;
        if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // Steps over the value, so that the loop does not read it again as a path or an
            // option. When no argument is left the value stays empty and is refused just below,
            // the same as «--xlsx=».
            value = arguments.at(++i);
        }
        if (value.isEmpty()) {
            const bool file = name == QLatin1String("--xlsx") || name == QLatin1String("--pdf") ||
                              name == QLatin1String("--json");
            error = file ? QStringLiteral("falta el nombre de archivo de %1").arg(name)
                         : QStringLiteral("falta el valor de %1").arg(name);
            return false;
        }
        *option->target = value;
    }
    if (options.rfc.isEmpty()) {
        error = QStringLiteral("falta la opción --rfc");
        return false;
    }
    // Accepted in any case but stored in lower case, since run_batch compares with exactly that
    // text. It has to be tested before validate_rfc(), because it does not have the form of an
    // RFC.
    if (options.rfc.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
        options.rfc = QStringLiteral("auto");
    } else if (!validate_rfc(options.rfc)) {
        error = QStringLiteral("el RFC %1 no es válido: se esperan 3 o 4 letras, 6 dígitos y "
                               "2 o 3 letras o dígitos")
                    .arg(quoted(options.rfc));
        return false;
    }
    if (!read_period(periodo, desde, hasta, options.period, error))
        return false;
    if (options.paths.isEmpty()) {
        error = QStringLiteral("falta al menos una RUTA (archivo XML o carpeta)");
        return false;
    }
    const std::pair<const char*, const QString*> outputs[] = {{"--xlsx", &options.xlsx},
                                                              {"--pdf", &options.pdf},
                                                              {"--json", &options.json},
                                                              {"--archivos", &options.archivos}};
    // Compares each pair of outputs once. The absolute form finds one file named in two ways: from
    // the folder /data, «out.pdf» and «/data/out.pdf» are the same. Otherwise a later export would
    // replace an earlier one and both would be reported as saved.
    for (std::size_t a = 0; a < std::size(outputs); ++a) {
        for (std::size_t b = a + 1; b < std::size(outputs); ++b) {
            if (!outputs[a].second->isEmpty() &&
                QFileInfo(*outputs[a].second).absoluteFilePath() ==
                    QFileInfo(*outputs[b].second).absoluteFilePath()) {
                error = QStringLiteral("%1 y %2 indican el mismo archivo")
                            .arg(QLatin1String(outputs[a].first), QLatin1String(outputs[b].first));
                return false;
            }
        }
    }
    return true;
}

// Returns an empty text on success. run_batch passes invoices and concepts already narrowed to the
// period, but counts and file outcomes of the whole load; nothing is filtered here. sat may be
// null, and then «faltan_xml» is an empty list and «cancelados_sin_xml» is 0.
QString write_batch_json(const QString& filename, const BatchCounts& counts, const CfdiList& cfdis,
                         const ConceptoList& concepts, const Kpis& kpis,
                         const FileOutcomes& outcomes, const Period& period,
                         const PaymentViews& payments, const SatReconciliation* sat)
{
    AtomicFile file(filename);
    if (!file.open())
        return QStringLiteral("no se pudo crear el archivo (%1)").arg(file.error_string());
    JsonWriter json(file);
    // Turns false at the first write that fails. The list loops then stop, the last flush is
    // skipped and commit() is not reached.
    bool ok = true;
    json.raw("{");
    json.key("counts");
    json.begin_object();
    json.field("total");
    json.integer(counts.total);
    json.field("invalid");
    json.integer(counts.invalid);
    json.field("duplicates");
    json.integer(counts.duplicates);
    json.field("cfdi33");
    json.integer(counts.cfdi33);
    json.field("payments");
    json.integer(counts.payments);
    json.end_object();
    json.raw(",\n ");
    json.key("periodo");
    json.string(period.label());
    json.raw(",\n ");
    json.key("faltan_xml");
    json.raw("[");
    for (qsizetype i = 0; sat != nullptr && i < sat->missing.size(); ++i) {
        json.raw(i > 0 ? ", " : "");
        json.string(sat->missing.at(i));
    }
    json.raw("],\n ");
    json.key("cancelados_sin_xml");
    json.integer(sat != nullptr ? sat->cancelled_without_xml : 0);
    json.raw(",\n ");
    json.key("cfdis");
    json.raw("[");
    for (qsizetype i = 0; i < cfdis.size() && ok; ++i) {
        json.raw(i > 0 ? ",\n  " : "\n  ");
        write_cfdi(json, cfdis.at(i));
        // Checking after each item keeps the text held in memory near one chunk plus one item,
        // however many invoices there are. A long list added to the document needs the same step.
        ok = json.flush_if_full();
    }
    json.raw(cfdis.isEmpty() ? "],\n " : "\n ],\n ");
    json.key("concepts");
    json.raw("[");
    for (qsizetype i = 0; i < concepts.size() && ok; ++i) {
        json.raw(i > 0 ? ",\n  " : "\n  ");
        write_concepto(json, concepts.at(i));
        ok = json.flush_if_full();
    }
    json.raw(concepts.isEmpty() ? "],\n " : "\n ],\n ");
    json.key("kpis");
    // The figures arrive as finished JSON, so they go in without escaping or quotes.
    json.raw(kpis_to_json(kpis));
    json.raw(",\n ");
    json.key("files");
    json.raw("[");
    for (qsizetype i = 0; i < outcomes.size() && ok; ++i) {
        json.raw(i > 0 ? ",\n  " : "\n  ");
        json.begin_object();
        json.field("path");
        json.string(outcomes.path(i));
        json.field("outcome");
        json.string(file_result_key(outcomes.result(i)));
        json.field("reason");
        json.string(outcomes.reason_text(i));
        json.end_object();
        ok = json.flush_if_full();
    }
    json.raw(outcomes.isEmpty() ? "],\n " : "\n ],\n ");
    json.key("pagos");
    json.raw("[");
    for (qsizetype i = 0; i < payments.receipts.size() && ok; ++i) {
        json.raw(i > 0 ? ",\n  " : "\n  ");
        write_receipt(json, payments.receipts.at(i));
        ok = json.flush_if_full();
    }
    json.raw(payments.receipts.isEmpty() ? "],\n " : "\n ],\n ");
    json.key("resumen_fiscal");
    write_cash_summary(json, payments.resumen);
    json.raw(",\n ");
    json.key("por_cobrar");
    write_owed(json, payments.por_cobrar, payments.as_of);
    json.raw(",\n ");
    json.key("por_pagar");
    write_owed(json, payments.por_pagar, payments.as_of);
    json.raw("}\n");
    // What is still in the buffer has to reach the file before commit(), and commit() runs only if
    // every write succeeded. The sections since the last list loop have not been flushed yet, so
    // this write is needed even for a small load.
    ok = ok && json.flush();
    if (!ok || !file.commit())
        return QStringLiteral("no se pudo escribir el archivo (%1)").arg(file.error_string());
    return {};
}

QString write_file_list_csv(const QString& filename, const FileOutcomes& outcomes,
                            const CfdiList& cfdis)
{
    AtomicFile file(filename);
    if (!file.open())
        return QStringLiteral("no se pudo crear el archivo (%1)").arg(file.error_string());
    // Unlike the JSON, the whole list is built in memory and written in one piece, so one test
    // covers the write and the commit.
    const QByteArray text = file_list_csv(outcomes, cfdis);
    if (!file.write(text.constData(), text.size()) || !file.commit())
        return QStringLiteral("no se pudo escribir el archivo (%1)").arg(file.error_string());
    return {};
}

// Expects options that parse_batch_arguments accepted, without help or version set, as it does not
// check the RFC again. Returns 1 when an output could not be written and 0 otherwise; files that
// cannot be read do not change the status.
int run_batch(const BatchOptions& options, std::FILE* out, std::FILE* err)
{
    // The kind selects the writer in the last loop and is also shown in the message that the file
    // was saved. The order here is the order in which the files are written.
    const std::pair<QString, QString> outputs[] = {
        {QStringLiteral("JSON"), options.json},
        {QStringLiteral("Excel"), options.xlsx},
        {QStringLiteral("PDF"), options.pdf},
        {QStringLiteral("CSV"), options.archivos},
    };
    for (const auto& [kind, path] : outputs) {
        if (path.isEmpty())
            continue;
        // The first problem ends the run before any file is read, so none of the other outputs is
        // written either.
        const QString problem = output_problem(path);
        if (!problem.isEmpty()) {
            print(err, QStringLiteral("kontaro-batch: no se puede escribir %1: %2\n")
                           .arg(quoted(path), problem));
            return 1;
        }
    }
    for (const QString& path : options.paths) {
        // A path that does not exist gives only a notice, and the run goes on with the others. If
        // none exists, the summary still comes out, with its counts at zero.
        if (!QFileInfo::exists(path))
            print(err, QStringLiteral("kontaro-batch: aviso: no existe %1\n").arg(quoted(path)));
    }

    // Stored like the window stores it: upper-cased, as typed otherwise. The
    // automatic RFC is known only once every invoice has been read.
    const bool automatic = options.rfc == QLatin1String("auto");
    QString rfc = automatic ? QString() : options.rfc.toUpper();
    XMLScanner scanner(options.paths, rfc);
    scanner.set_progress_interval(XMLScanner::kLiveProgressInterval);
    // Enabled only when the error stream is a terminal, so a log file receives no bar and no
    // control characters.
    ProgressLine line(err, ::isatty(fileno(err)) == 1);
    BatchCounts counts;
    CfdiList cfdis;
    ConceptoList concepts;
    PaymentList receipts;
    FileOutcomes outcomes;
    SatMetadata metadata;
    QEventLoop loop;
    // The loop is the context object of all four connections, so the functions run in its thread,
    // which is this one, and can fill the local variables without a lock. Qt delivers them while
    // loop.exec() runs.
    QObject::connect(&scanner, &XMLScanner::progress, &loop,
                     [&](int processed, int invalid, int duplicates, int cfdi33, int total) {
                         // The signal gives the total last and the braces need it first. The
                         // number of payments is not in the signal and is set after the scan,
                         // since each call here replaces the whole struct.
                         counts = {total, invalid, duplicates, cfdi33};
                         line.update(processed, total);
                     });
    QObject::connect(&scanner, &XMLScanner::payments_read, &loop,
                     [&](const PaymentList& read) { receipts = read; });
    QObject::connect(&scanner, &XMLScanner::sat_metadata, &loop,
                     [&](const SatMetadata& lists) { metadata = lists; });
    // Its last step ends the loop, so the counts, payments and metadata have to be delivered
    // before this signal. Anything later would not reach the variables above.
    QObject::connect(&scanner, &XMLScanner::finished, &loop,
                     [&](const CfdiList& accepted, const ConceptoList& accepted_concepts,
                         const FileOutcomes& files) {
                         cfdis = accepted;
                         concepts = accepted_concepts;
                         outcomes = files;
                         loop.quit();
                     });
    line.searching();
    // Started only after the connections are made, so no signal goes by unheard.
    scanner.start();
    loop.exec();
    // The loop ends on a signal, which the scanner sends while it may still be winding down. This
    // waits for its real end, before the scanner can be destroyed.
    scanner.wait();
    line.finish();

    if (automatic) {
        // Counts the RFCs over the whole load and not just the period. If no accepted invoice
        // names one, rfc stays empty and the lists keep what the scan left in them.
        const std::optional<RfcCount> chosen = TaxpayerCensus(cfdis).most_frequent();
        if (chosen) {
            rfc = chosen->rfc;
            // The scan ran with an empty RFC, so invoices and receipts are both classified again.
            // This has to come before the filtering and the sums below, which work from the
            // classified lists.
            cfdis = classify_all(cfdis, rfc);
            receipts = classify_all_payments(receipts, rfc);
            print(err,
                  QStringLiteral("kontaro-batch: --rfc auto: se usa %1, que aparece en %2 "
                                 "de %3 facturas\n")
                      .arg(rfc, group_thousands(chosen->invoices), group_thousands(cfdis.size())));
        } else {
            print(err, QStringLiteral("kontaro-batch: --rfc auto: ninguna factura aceptada "
                                      "indica un RFC; no se clasifica ninguna\n"));
        }
    }

    // The figures and the outputs are about the period; the file counts are
    // about the whole load.
    const Period& period = options.period;
    // The invoices of the period come first, because the concepts on the next line are chosen with
    // them.
    const CfdiList shown = invoices_in_period(cfdis, period);
    const ConceptoList shown_concepts = concepts_in_period(concepts, shown, period);
    // Compared with everything loaded and not with the period: otherwise an invoice of another
    // month, although present, would be listed as a missing XML.
    const SatReconciliation sat = reconcile_sat_metadata(metadata, cfdis, receipts);
    const Kpis kpis = compute_period_kpis(shown, counts.invalid, counts.duplicates, counts.cfdi33,
                                          rfc, sat.cancelled_uuids());
    // Has to come after the scan, when no progress call can overwrite it, and before the summary
    // and the JSON, which both show it. It counts the receipts of the whole load.
    counts.payments = int(receipts.size());
    // Receives all invoices and receipts together with the period, since balances need every
    // payment loaded. With the lists cut to March, an invoice of March paid in May would look
    // unpaid.
    const PaymentViews payments =
        build_payment_views(cfdis, receipts, period, QDate::currentDate(), sat.void_uuids());
    print_summary(out, counts, cfdis, kpis, outcomes);
    print_sat_summary(out, metadata, sat, kpis);
    if (!period.is_all())
        print(out, QStringLiteral("\nPeriodo %1: %2 CFDI; las cifras de arriba y los archivos "
                                  "guardados son de ese periodo.\n")
                       .arg(period.label(), group_thousands(shown.size())));

    // A failed output sets this to 1 and the loop goes on, so the remaining files are still saved.
    int status = 0;
    for (const auto& [kind, path] : outputs) {
        if (path.isEmpty())
            continue;
        QString problem;
        QString notice;
        // The JSON and CSV writers return their problem as a text, while failures of the Excel and
        // PDF ones arrive as exceptions; both end in problem. The last branch takes whatever is
        // left, which is PDF, so a new kind of output needs a branch before it.
        try {
            if (kind == QLatin1String("JSON"))
                problem = write_batch_json(path, counts, shown, shown_concepts, kpis, outcomes,
                                           period, payments, &sat);
            else if (kind == QLatin1String("CSV"))
                problem = write_file_list_csv(path, outcomes, cfdis);
            else if (kind == QLatin1String("Excel"))
                notice = split_sheets_notice(export_to_excel(
                    path, shown, shown_concepts, kpis, outcomes, cfdis, payments, sat.cancelled));
            else
                generate_report(path, shown, kpis, rfc,
                                period.is_all() ? QString() : period.label());
        } catch (const ExportError& error) {
            problem = error.description();
        } catch (const std::exception& error) {
            problem = QString::fromLocal8Bit(error.what());
        }
        if (problem.isEmpty()) {
            print(out, QStringLiteral("%1 guardado en %2\n").arg(kind, quoted(path)));
            if (!notice.isEmpty())
                print(out, notice + u'\n');
        } else {
            print(err, QStringLiteral("kontaro-batch: no se pudo escribir %1: %2\n")
                           .arg(quoted(path), problem));
            status = 1;
        }
    }
    std::fflush(out);
    return status;
}

// Returns 2 for a usage error, 0 after help or version, and otherwise the status of run_batch.
int batch_main(int argc, char** argv)
{
    QStringList arguments;
    // Starts at 1 to leave out the program's name. The arguments arrive in the encoding of the
    // locale, although the output is written as UTF-8.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    BatchOptions options;
    QString error;
    if (!parse_batch_arguments(arguments, options, error)) {
        print(stderr, QStringLiteral("kontaro-batch: ") + error + u'\n');
        std::fputs(kUsage, stderr);
        std::fputs("Prueba «kontaro-batch --help» para más información.\n", stderr);
        return 2;
    }
    // Help and version are answered before any Qt application exists, and have to be looked at
    // before run_batch, because the parser returned without checking the other options.
    if (options.help) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (options.version) {
        print(stdout, QStringLiteral("kontaro-batch ") + application_version() + u'\n');
        return 0;
    }
    // Installed before the application object is created, so the notices it gives while starting
    // are filtered too.
    qInstallMessageHandler(quiet_qt_messages);
    // Qt must not read our arguments as its own (-platform, -style, ...).
    static char program[] = "kontaro-batch";
    static char* qt_argv[] = {program, nullptr};
    // Qt keeps a reference to this count and uses the argument array for as long as the
    // application lives. The array is static, and the count is declared before app and so
    // destroyed after it.
    int qt_argc = 1;
    // Only a report needs the widget library's application object.
    const std::unique_ptr<QCoreApplication> app =
        options.pdf.isEmpty() ? std::make_unique<QCoreApplication>(qt_argc, qt_argv)
                              : create_report_application(qt_argc, qt_argv);
    return run_batch(options, stdout, stderr);
}

} // namespace kontaro
