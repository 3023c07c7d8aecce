#include "core/cfdi_reader.h"
#include "core/cfdi_reader_p.h"

#include "core/dates.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kontaro {

namespace {

// An instalment's number as a count: a number past what an int holds, or not
// a whole count at all, says nothing usable and is read as not stated (0);
// converting it as it is would be undefined.
int instalment_number(double written)
{
    if (!(written >= 1.0) || written > double(std::numeric_limits<int>::max()))
        return 0;
    return int(written);
}

// Bound to the prefix "tfd" when the root element does not declare it: the
// stamp usually declares its namespace on itself.
constexpr const char* kTfdNamespace = "http://www.sat.gob.mx/TimbreFiscalDigital";

// The payments complements, told apart by namespace whatever their prefix.
constexpr const char* kPagos10Namespace = "http://www.sat.gob.mx/Pagos";
constexpr const char* kPagos20Namespace = "http://www.sat.gob.mx/Pagos20";

const QString kCfdi33Warning =
    QStringLiteral("\u26A0\uFE0F CFDI 3.3 detectado: procesado, pero se recomienda CFDI 4.0");

// No entity expansion, no network, no DTD loading; documents past the
// library's default size limits are read.
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// A parser context keeps every element name it meets in its dictionary;
// past this size it is replaced so a long scan does not grow without end.
constexpr int kMaxDictionarySize = 200000;

// A file buffer bigger than this is given back after the file is read.
constexpr size_t kKeptBufferSize = size_t(16) << 20;

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The number written in `text`, blanks around it allowed; nothing when it is
// not one or is not finite.
std::optional<double> parse_amount(const char* text, size_t length)
{
    if (text == nullptr)
        return std::nullopt;
    const char* begin = text;
    const char* end = text + length;
    while (begin < end && is_blank(*begin))
        ++begin;
    while (end > begin && is_blank(end[-1]))
        --end;
    // from_chars takes no leading plus sign.
    if (begin < end && *begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+')
        ++begin;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (error != std::errc() || stop != end || begin == end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double safe_float(const char* text, size_t length)
{
    return parse_amount(text, length).value_or(0.0);
}

// How a document of a version older than 3.3 is named to the user ("CFDI
// 3.2", "CFD 2.2"); empty for 3.3 and later, and for a version that is no
// number. These documents write their attributes in lower case and their
// types in words ("ingreso"): read as a 3.3 one, each would become a row
// without RFC, type or total. Before 3.0 they were CFD, not stamped.
QString older_version_name(const QString& version)
{
    const QStringView text = QStringView(version).trimmed();
    const qsizetype dot = text.indexOf(u'.');
    bool major_ok = false;
    bool minor_ok = false;
    const int major = (dot < 0 ? text : text.left(dot)).toInt(&major_ok);
    const int minor = dot < 0 ? 0 : text.mid(dot + 1).toInt(&minor_ok);
    if (!major_ok || (dot >= 0 && !minor_ok) || major < 0 || minor < 0)
        return {};
    if (major > 3 || (major == 3 && minor >= 3))
        return {};
    return (major < 3 ? QStringLiteral("CFD ") : QStringLiteral("CFDI ")) + text.toString();
}

// Real invoices never declare entities. A document that does is turned away
// the moment the declaration is met, before any reference to it can be
// expanded: this keeps entity bombs (which the huge-document option would
// otherwise let through) and external entities naming local files out.
void refuse(void* context, FileReason reason);

void refuse_entity_declaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*,
                               xmlChar*)
{
    refuse(context, FileReason::DeclaresEntities);
}

void refuse_document(void* context)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    parser->wellFormed = 0;
    xmlStopParser(parser);
}

// A DTD may declare attributes with default values, which the parser would
// then hand over as if the document had written them, or change how the
// written values are normalised: an invoice's figures must come from its own
// text alone. A document whose DTD declares attributes is turned away.
void refuse_attribute_declaration(void* context, const xmlChar*, const xmlChar*, int, int,
                                  const xmlChar*, xmlEnumerationPtr tree)
{
    if (tree != nullptr)
        xmlFreeEnumeration(tree);
    refuse(context, FileReason::DeclaresAttributes);
}

void ignore_error(void*, xmlErrorPtr) {}

void on_start_element(void* context, const xmlChar* local_name, const xmlChar* prefix,
                      const xmlChar* ns, int namespace_count, const xmlChar** namespaces,
                      int attribute_count, int defaulted_count, const xmlChar** attributes);
void on_end_element(void* context, const xmlChar* local_name, const xmlChar* prefix,
                    const xmlChar* ns);

void stop_at_fatal_error(void* context, xmlErrorPtr error);

xmlParserCtxtPtr new_parser()
{
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (parser == nullptr)
        return nullptr;
    parser->sax->entityDecl = refuse_entity_declaration;
    parser->sax->attributeDecl = refuse_attribute_declaration;
    // No external DTD is ever read, whatever the DOCTYPE names.
    parser->sax->externalSubset = nullptr;
    parser->sax->serror = stop_at_fatal_error;
    // Records are built from the element events; no tree, no text nodes.
    parser->sax->startElementNs = on_start_element;
    parser->sax->endElementNs = on_end_element;
    parser->sax->characters = nullptr;
    parser->sax->ignorableWhitespace = nullptr;
    parser->sax->cdataBlock = nullptr;
    parser->sax->comment = nullptr;
    parser->sax->processingInstruction = nullptr;
    parser->sax->reference = nullptr;
    return parser;
}

// Leading bytes to drop from a document that does not start with markup:
// blank lines or junk before "<?xml" (which must come first), or before the
// first tag when there is no declaration. Zero when nothing can be dropped.
size_t junk_before_markup(const char* data, size_t size)
{
    size_t start = 0;
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        start = 3;
    if (start >= size || data[start] == '<')
        return 0;
    // UTF-16 and UTF-32 documents are left to the parser's own detection.
    if (size >= 2 &&
        ((data[0] == '\xFE' && data[1] == '\xFF') || (data[0] == '\xFF' && data[1] == '\xFE')))
        return 0;
    if (size >= 4 && (data[0] == 0 || data[1] == 0 || data[2] == 0 || data[3] == 0))
        return 0;
    const std::string_view text(data, size);
    size_t at = text.find("<?xml");
    if (at == std::string_view::npos)
        at = text.find('<');
    return at == std::string_view::npos ? 0 : at;
}

// Whether the parser takes the document as UTF-8 from its first bytes (a
// UTF-8 byte order mark, "<?xm", or anything it recognises no encoding in),
// as it decides before reading any declaration.
bool starts_as_utf8(const char* data, size_t size)
{
    if (size < 4)
        return true;
    const xmlCharEncoding found =
        xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(data), 4);
    return found == XML_CHAR_ENCODING_NONE || found == XML_CHAR_ENCODING_UTF8;
}

// The unqualified attributes of one element as the parser hands them over:
// five pointers each (local name, prefix, namespace, value, value end).
// Character and predefined references are already text, except that the
// parser writes every "&" as "&#38;"; any other entity reference stays
// "&name;": reading an attribute never expands an entity.
class Attributes {
public:
    Attributes(int count, const xmlChar** fields) : _count(count), _fields(fields) {}

    // The value as written; a view with a null data pointer when absent.
    std::string_view raw(const char* name) const
    {
        for (int i = 0; i < _count; ++i) {
            const xmlChar* const* field = _fields + 5 * i;
            const auto* field_name = reinterpret_cast<const char*>(field[0]);
            // The first letter turns most names away without a call: a
            // root element asks for some fifteen names among as many.
            if (field[1] != nullptr || field_name[0] != name[0] ||
                std::strcmp(field_name, name) != 0)
                continue;
            const auto* begin = reinterpret_cast<const char*>(field[3]);
            return std::string_view(begin, size_t(field[4] - field[3]));
        }
        return {};
    }

    QString text(const char* name) const { return decoded(raw(name)); }

    QString first_text(const char* name, const char* fallback) const
    {
        return decoded(first_raw(name, fallback));
    }

    // The value of `name`, or of `fallback` where `name` is absent or empty.
    std::string_view first_raw(const char* name, const char* fallback) const
    {
        const std::string_view value = raw(name);
        return value.empty() ? raw(fallback) : value;
    }

    double number(const char* name) const
    {
        const std::string_view value = raw(name);
        return value.data() == nullptr ? 0.0 : safe_float(value.data(), value.size());
    }

    static QString decoded(std::string_view value)
    {
        static constexpr std::string_view kAmpersand = "&#38;";
        size_t at = value.find(kAmpersand);
        if (at == std::string_view::npos)
            return QString::fromUtf8(value.data(), qsizetype(value.size()));
        std::string text;
        text.reserve(value.size());
        size_t from = 0;
        for (; at != std::string_view::npos; at = value.find(kAmpersand, from)) {
            text.append(value.substr(from, at - from));
            text += '&';
            from = at + kAmpersand.size();
        }
        text.append(value.substr(from));
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }

private:
    int _count;
    const xmlChar** _fields;
};

// Keeps one copy of each text that invoices repeat (RFCs, names, catalogue
// keys, descriptions), so that 100,000 invoices from a few hundred parties
// hold a few hundred copies of each name instead of 100,000. The texts keep
// their values; only their storage is shared. Past a bound the pool stops
// growing, so a folder of all-different texts costs no more than the texts.
// One pool per reader, so one per reading thread: a name read on two
// threads is held twice, and no thread waits for another to share a text.
class TextPool {
public:
    QString shared(QString text)
    {
        if (text.isEmpty())
            return text;
        const auto found = _texts.constFind(text);
        if (found != _texts.cend())
            return *found;
        if (_texts.size() < kMaxTexts)
            _texts.insert(text);
        return text;
    }

private:
    static constexpr qsizetype kMaxTexts = 200000;
    QSet<QString> _texts;
};

// One field's texts as this thread read them, with the bytes each was read
// from. Most fields repeat from one invoice to the next (the currency, the
// régimen, the taxpayer's own RFC and name, the units, the tax codes), and
// others come back every few invoices (the customers, the products of a
// catalogue): the same bytes give the same text again, shared, without
// converting or allocating. The texts sit in a fixed table, each at a place
// its bytes choose, a newer text taking the place of an older one: a folder
// of all-different texts keeps no more than the table, and a text read
// afresh is still shared through the reader's pool.
class RepeatedText {
public:
    QString read(const Attributes& attributes, const char* name, TextPool& pool)
    {
        return read(attributes.raw(name), pool);
    }

    QString read(std::string_view raw, TextPool& pool)
    {
        if (raw.empty())
            return Attributes::decoded(raw);
        if (_last != nullptr && _last->raw == raw)
            return _last->text;
        if (_entries.empty())
            _entries.resize(kPlaces);
        Entry& entry = _entries[std::hash<std::string_view>{}(raw) % kPlaces];
        _last = &entry;
        if (entry.raw == raw)
            return entry.text;
        // Emptied first: should the text fail to be made (no memory), no
        // bytes are left paired with the text of others.
        entry.raw.clear();
        entry.text = pool.shared(Attributes::decoded(raw));
        entry.raw.assign(raw);
        return entry.text;
    }

private:
    static constexpr std::size_t kPlaces = 256;
    struct Entry {
        std::string raw;
        QString text;
    };
    std::vector<Entry> _entries; // made at the first text: most fields of a payment stay empty
    const Entry* _last = nullptr;
};

// Builds one document's records from the parser's element events, without
// building a tree. Names are compared with the namespace names bound on the
// root element, never by prefix text. Where the invoice has an element more
// than once (Emisor, Impuestos, Conceptos, ...), the first one is read.
class RecordBuilder {
public:
    void reset()
    {
        _stack.clear();
        _result = {};
        _result.cfdi.emplace();
        _cfdi_ns.clear();
        _tfd_ns.clear();
        _usable = false;
        _seen_root = false;
        _seen = 0;
        _uuid.clear();
        _refusal = FileReason::None;
        _error_line = 0;
        _error_message.clear();
        _root_name.clear();
        _payment = false;
        _pagos_ns.clear();
        _receipt = {};
        _payment_problem.clear();
        _sole_document_unpaid = false;
        _older_version.clear();
    }

    void refuse(FileReason reason)
    {
        if (_refusal == FileReason::None)
            _refusal = reason;
    }

    // Keeps the first fatal error: later ones follow from it.
    void fatal_error(int line, const char* message)
    {
        if (_error_line != 0 || !_error_message.isEmpty())
            return;
        _error_line = line;
        _error_message = QString::fromUtf8(message != nullptr ? message : "").trimmed();
    }

    // Why the document parsed last gave no record; `well_formed` tells
    // whether the parser accepted it.
    std::pair<FileReason, QString> failure(bool well_formed) const
    {
        if (_refusal != FileReason::None)
            return {_refusal, {}};
        if (!well_formed) {
            if (_error_line <= 0 && _error_message.isEmpty())
                return {FileReason::Malformed, {}};
            if (_error_line <= 0)
                return {FileReason::Malformed, u'(' + _error_message + u')'};
            QString detail = QStringLiteral("(línea %1)").arg(_error_line);
            if (!_error_message.isEmpty())
                detail += QStringLiteral(": ") + _error_message;
            return {FileReason::Malformed, detail};
        }
        if (!_older_version.isEmpty())
            return {FileReason::OlderVersion, _older_version};
        if (_cfdi_ns.empty())
            return {FileReason::NoNamespace, QStringLiteral("(elemento «%1»)").arg(_root_name)};
        if ((_seen & SeenTimbre) == 0)
            return {FileReason::NoStamp, {}};
        if (_uuid.isEmpty() || !_payment)
            return {FileReason::StampWithoutUuid, {}};
        if ((_seen & SeenPagos) == 0)
            return {FileReason::PaymentReceipt, {}};
        return {FileReason::PaymentUnreadable, _payment_problem};
    }

    void start(const xmlChar* local_name, const xmlChar* ns, int namespace_count,
               const xmlChar** namespaces, const Attributes& attributes)
    {
        if (!_seen_root) {
            _seen_root = true;
            _root_name = QString::fromUtf8(reinterpret_cast<const char*>(local_name));
            _stack.push_back(Role::Root);
            read_root(namespace_count, namespaces, attributes);
            return;
        }
        const Role parent = _stack.back();
        const Role role = (!_usable || parent == Role::Other)
                              ? Role::Other
                              : role_of(parent, reinterpret_cast<const char*>(local_name), ns);
        _stack.push_back(role);
        if (role != Role::Other)
            read(role, attributes);
    }

    void end()
    {
        if (_stack.empty())
            return;
        if (_stack.back() == Role::Pago)
            settle_sole_document();
        _stack.pop_back();
    }

    // The records of a well-formed document; nothing when it is no usable invoice.
    ParsedCfdi take()
    {
        if (!_usable || _uuid.isEmpty())
            return {};
        if (_payment)
            return take_payment();
        CFDI& cfdi = *_result.cfdi;
        cfdi.uuid = _uuid;
        for (Concepto& concepto : _result.concepts)
            concepto.uuid = cfdi.uuid;
        cfdi.num_conceptos = int(_result.concepts.size());
        return std::move(_result);
    }

private:
    ParsedCfdi take_payment()
    {
        if ((_seen & SeenPagos) == 0)
            return {};
        if (_receipt.pagos.isEmpty() && _payment_problem.isEmpty())
            _payment_problem = QStringLiteral("(sin ningún Pago)");
        if (!_payment_problem.isEmpty())
            return {};
        const CFDI& cfdi = *_result.cfdi;
        _receipt.uuid = _uuid;
        _receipt.fecha = cfdi.fecha;
        _receipt.serie = cfdi.serie;
        _receipt.folio = cfdi.folio;
        _receipt.emisor_rfc = cfdi.emisor_rfc;
        _receipt.emisor_nombre = cfdi.emisor_nombre;
        _receipt.receptor_rfc = cfdi.receptor_rfc;
        _receipt.receptor_nombre = cfdi.receptor_nombre;
        ParsedCfdi result;
        result.payment = std::move(_receipt);
        return result;
    }

    // A Pago whose date or amount cannot be read makes the whole receipt
    // unreadable: a partial receipt would misstate what was paid.
    void check_payment(const Attributes& attributes, const Payment& payment)
    {
        if (!_payment_problem.isEmpty())
            return;
        if (!payment.fecha)
            _payment_problem = QStringLiteral("(FechaPago ausente o inválida)");
        else if (const std::string_view monto = attributes.raw("Monto");
                 !parse_amount(monto.data(), monto.size()))
            _payment_problem = QStringLiteral("(Monto ausente o inválido)");
    }

    // Pagos 1.0 lets a Pago paying one invoice in its own currency leave
    // ImpPagado out: the whole Monto went to that invoice. Read as zero, the
    // invoice would stay owed and its taxes would never reach the month.
    // With several invoices nothing says how the Monto was shared.
    void settle_sole_document()
    {
        if (_pagos_ns != kPagos10Namespace || _receipt.pagos.isEmpty())
            return;
        Payment& payment = _receipt.pagos.last();
        if (payment.documentos.size() == 1 && _sole_document_unpaid)
            payment.documentos.front().importe_pagado = payment.monto;
    }

    enum class Role : unsigned char {
        Other,
        Root,
        Complemento,
        Timbre,
        Emisor,
        Receptor,
        Impuestos,
        Traslados,
        Traslado,
        Retenciones,
        Retencion,
        Conceptos,
        Concepto,
        ConceptoImpuestos,
        ConceptoTraslados,
        ConceptoTraslado,
        ConceptoRetenciones,
        ConceptoRetencion,
        Pagos,
        Pago,
        DoctoRelacionado,
        PagoImpuestos,
        PagoTraslados,
        PagoTraslado,
        PagoRetenciones,
        PagoRetencion,
    };
    // Elements read once per document or per concept, as bits of `_seen`.
    enum Once : unsigned {
        SeenTimbre = 1u << 0,
        SeenEmisor = 1u << 1,
        SeenReceptor = 1u << 2,
        SeenImpuestos = 1u << 3,
        SeenTraslados = 1u << 4,
        SeenRetenciones = 1u << 5,
        SeenConceptos = 1u << 6,
        SeenConceptoImpuestos = 1u << 7,
        SeenConceptoTraslados = 1u << 8,
        SeenConceptoRetenciones = 1u << 9,
        SeenPagos = 1u << 10,
        SeenPagoImpuestos = 1u << 11,
        SeenPagoTraslados = 1u << 12,
        SeenPagoRetenciones = 1u << 13,
    };

    bool in(const xmlChar* ns, const std::string& expected) const
    {
        return ns != nullptr && expected == reinterpret_cast<const char*>(ns);
    }

    // The role of an element `name` in namespace `ns` under an element of role `parent`.
    Role role_of(Role parent, const char* name, const xmlChar* ns)
    {
        if (parent == Role::Complemento) {
            if (_payment && std::strcmp(name, "Pagos") == 0 && ns != nullptr &&
                (std::strcmp(reinterpret_cast<const char*>(ns), kPagos10Namespace) == 0 ||
                 std::strcmp(reinterpret_cast<const char*>(ns), kPagos20Namespace) == 0) &&
                first(SeenPagos)) {
                _pagos_ns = reinterpret_cast<const char*>(ns);
                return Role::Pagos;
            }
            return in(ns, _tfd_ns) && std::strcmp(name, "TimbreFiscalDigital") == 0 &&
                           first(SeenTimbre)
                       ? Role::Timbre
                       : Role::Other;
        }
        if (parent >= Role::Pagos)
            return payment_role_of(parent, name, ns);
        if (!in(ns, _cfdi_ns))
            return Role::Other;
        const auto is = [name](const char* expected) { return std::strcmp(name, expected) == 0; };
        switch (parent) {
        case Role::Root:
            if (is("Complemento"))
                return Role::Complemento;
            if (is("Emisor"))
                return first(SeenEmisor) ? Role::Emisor : Role::Other;
            if (is("Receptor"))
                return first(SeenReceptor) ? Role::Receptor : Role::Other;
            if (is("Impuestos"))
                return first(SeenImpuestos) ? Role::Impuestos : Role::Other;
            if (is("Conceptos"))
                return first(SeenConceptos) ? Role::Conceptos : Role::Other;
            return Role::Other;
        case Role::Impuestos:
            if (is("Traslados"))
                return first(SeenTraslados) ? Role::Traslados : Role::Other;
            if (is("Retenciones"))
                return first(SeenRetenciones) ? Role::Retenciones : Role::Other;
            return Role::Other;
        case Role::Traslados:
            return is("Traslado") ? Role::Traslado : Role::Other;
        case Role::Retenciones:
            return is("Retencion") ? Role::Retencion : Role::Other;
        case Role::Conceptos:
            return is("Concepto") ? Role::Concepto : Role::Other;
        case Role::Concepto:
            return is("Impuestos") && first(SeenConceptoImpuestos) ? Role::ConceptoImpuestos
                                                                   : Role::Other;
        case Role::ConceptoImpuestos:
            if (is("Traslados"))
                return first(SeenConceptoTraslados) ? Role::ConceptoTraslados : Role::Other;
            if (is("Retenciones"))
                return first(SeenConceptoRetenciones) ? Role::ConceptoRetenciones : Role::Other;
            return Role::Other;
        case Role::ConceptoTraslados:
            return is("Traslado") ? Role::ConceptoTraslado : Role::Other;
        case Role::ConceptoRetenciones:
            return is("Retencion") ? Role::ConceptoRetencion : Role::Other;
        default:
            return Role::Other;
        }
    }

    Role payment_role_of(Role parent, const char* name, const xmlChar* ns)
    {
        if (!in(ns, _pagos_ns))
            return Role::Other;
        const auto is = [name](const char* expected) { return std::strcmp(name, expected) == 0; };
        switch (parent) {
        case Role::Pagos:
            return is("Pago") ? Role::Pago : Role::Other;
        case Role::Pago:
            if (is("DoctoRelacionado"))
                return Role::DoctoRelacionado;
            // Only Pagos 2.0 states the payment's taxes; Pagos 1.0 ones are
            // worked out from the invoices it pays.
            if (is("ImpuestosP") && first(SeenPagoImpuestos))
                return Role::PagoImpuestos;
            return Role::Other;
        case Role::PagoImpuestos:
            if (is("TrasladosP"))
                return first(SeenPagoTraslados) ? Role::PagoTraslados : Role::Other;
            if (is("RetencionesP"))
                return first(SeenPagoRetenciones) ? Role::PagoRetenciones : Role::Other;
            return Role::Other;
        case Role::PagoTraslados:
            return is("TrasladoP") ? Role::PagoTraslado : Role::Other;
        case Role::PagoRetenciones:
            return is("RetencionP") ? Role::PagoRetencion : Role::Other;
        default:
            return Role::Other;
        }
    }

    // True the first time `once` is asked for in this document (or concept).
    bool first(Once once)
    {
        const bool seen = (_seen & once) != 0;
        _seen |= once;
        return !seen;
    }

    void read_root(int namespace_count, const xmlChar** namespaces, const Attributes& attributes)
    {
        // The default namespace stands for "cfdi" unless the root also binds
        // "cfdi" itself, which then wins.
        const xmlChar* prefixed_cfdi = nullptr;
        const xmlChar* default_ns = nullptr;
        const xmlChar* tfd = nullptr;
        for (int i = 0; i < namespace_count; ++i) {
            const xmlChar* prefix = namespaces[2 * i];
            const xmlChar* uri = namespaces[2 * i + 1];
            if (uri == nullptr)
                continue;
            if (prefix == nullptr)
                default_ns = uri;
            else if (xmlStrEqual(prefix, BAD_CAST "cfdi"))
                prefixed_cfdi = uri;
            else if (xmlStrEqual(prefix, BAD_CAST "tfd"))
                tfd = uri;
        }
        const xmlChar* cfdi_ns = prefixed_cfdi != nullptr ? prefixed_cfdi : default_ns;
        if (cfdi_ns == nullptr || *cfdi_ns == 0)
            return;
        _cfdi_ns = reinterpret_cast<const char*>(cfdi_ns);
        _tfd_ns = reinterpret_cast<const char*>(tfd != nullptr ? tfd : BAD_CAST kTfdNamespace);

        QString version = _version.read(attributes.first_raw("Version", "version"), _pool);
        _older_version = older_version_name(version);
        if (!_older_version.isEmpty())
            return;
        CFDI& cfdi = *_result.cfdi;
        cfdi.tipo = _tipo.read(attributes.first_raw("TipoDeComprobante", "TipoComprobante"), _pool)
                        .toUpper();
        _usable = true;
        _payment = cfdi.tipo == u"P";
        cfdi.fecha = parse_iso_datetime(attributes.first_text("Fecha", "fecha"));
        cfdi.serie = _serie.read(attributes, "Serie", _pool);
        cfdi.folio = attributes.text("Folio");
        cfdi.subtotal = attributes.number("SubTotal");
        cfdi.descuento = attributes.number("Descuento");
        cfdi.total = attributes.number("Total");
        QString moneda = _moneda.read(attributes, "Moneda", _pool);
        if (!moneda.isEmpty())
            cfdi.moneda = std::move(moneda);
        cfdi.tipo_cambio = attributes.number("TipoCambio");
        cfdi.forma_pago = _forma_pago.read(attributes, "FormaPago", _pool);
        cfdi.metodo_pago = _metodo_pago.read(attributes, "MetodoPago", _pool);
        cfdi.lugar_expedicion = _lugar_expedicion.read(attributes, "LugarExpedicion", _pool);
        if (version.startsWith(u"3.3"))
            cfdi.warnings = _cfdi33_warnings;
        cfdi.version = std::move(version);
    }

    void read(Role role, const Attributes& attributes)
    {
        CFDI& cfdi = *_result.cfdi;
        switch (role) {
        case Role::Timbre:
            _uuid = attributes.text("UUID");
            break;
        case Role::Emisor:
            cfdi.emisor_rfc = _emisor_rfc.read(attributes, "Rfc", _pool);
            cfdi.emisor_nombre = _emisor_nombre.read(attributes, "Nombre", _pool);
            cfdi.emisor_regimen = _emisor_regimen.read(attributes, "RegimenFiscal", _pool);
            break;
        case Role::Receptor:
            cfdi.receptor_rfc = _receptor_rfc.read(attributes, "Rfc", _pool);
            cfdi.receptor_nombre = _receptor_nombre.read(attributes, "Nombre", _pool);
            cfdi.receptor_regimen =
                _receptor_regimen.read(attributes, "RegimenFiscalReceptor", _pool);
            cfdi.uso_cfdi = _uso_cfdi.read(attributes, "UsoCFDI", _pool);
            break;
        // The totals come from the invoice-level summary: it is what the
        // invoice's Total adds up.
        case Role::Traslado: {
            const std::string_view code = attributes.raw("Impuesto");
            if (code == "002")
                cfdi.iva_trasladado += attributes.number("Importe");
            else if (code == "003")
                cfdi.ieps += attributes.number("Importe");
            break;
        }
        case Role::Retencion: {
            const std::string_view code = attributes.raw("Impuesto");
            if (code == "001")
                cfdi.isr_retenido += attributes.number("Importe");
            else if (code == "002")
                cfdi.iva_retenido += attributes.number("Importe");
            else if (code == "003") {
                const double importe = attributes.number("Importe");
                cfdi.ieps += importe;
                cfdi.ieps_retenido += importe;
            }
            break;
        }
        case Role::Concepto: {
            _seen &=
                ~unsigned(SeenConceptoImpuestos | SeenConceptoTraslados | SeenConceptoRetenciones);
            if (_result.concepts.isEmpty())
                _result.concepts.reserve(8);
            Concepto& concepto = _result.concepts.emplace_back();
            concepto.clave_prod_serv = _clave_prod_serv.read(attributes, "ClaveProdServ", _pool);
            concepto.cantidad = attributes.number("Cantidad");
            concepto.clave_unidad = _clave_unidad.read(attributes, "ClaveUnidad", _pool);
            concepto.unidad = _unidad.read(attributes, "Unidad", _pool);
            concepto.descripcion = _descripcion.read(attributes, "Descripcion", _pool);
            concepto.valor_unitario = attributes.number("ValorUnitario");
            concepto.importe = attributes.number("Importe");
            concepto.descuento = attributes.number("Descuento");
            break;
        }
        case Role::ConceptoTraslado:
            _result.concepts.last()
                .impuestos_traslado[_traslado_impuesto.read(attributes, "Impuesto", _pool)] +=
                attributes.number("Importe");
            break;
        case Role::ConceptoRetencion:
            _result.concepts.last()
                .impuestos_retencion[_retencion_impuesto.read(attributes, "Impuesto", _pool)] +=
                attributes.number("Importe");
            break;
        case Role::Pagos:
            _receipt.version = attributes.first_text("Version", "version");
            break;
        case Role::Pago: {
            Payment& payment = _receipt.pagos.emplace_back();
            payment.fecha = parse_iso_datetime(attributes.text("FechaPago"));
            payment.forma_pago = attributes.text("FormaDePagoP");
            QString moneda = attributes.text("MonedaP");
            if (!moneda.isEmpty())
                payment.moneda = std::move(moneda);
            payment.tipo_cambio = attributes.number("TipoCambioP");
            payment.monto = attributes.number("Monto");
            check_payment(attributes, payment);
            _sole_document_unpaid = false;
            _seen &= ~unsigned(SeenPagoImpuestos | SeenPagoTraslados | SeenPagoRetenciones);
            break;
        }
        case Role::DoctoRelacionado: {
            RelatedDocument& document = _receipt.pagos.last().documentos.emplace_back();
            document.id_documento = attributes.text("IdDocumento");
            document.serie = attributes.text("Serie");
            document.folio = attributes.text("Folio");
            document.moneda = attributes.text("MonedaDR");
            document.equivalencia = attributes.number("EquivalenciaDR");
            document.tipo_cambio = attributes.number("TipoCambioDR");
            document.num_parcialidad = instalment_number(attributes.number("NumParcialidad"));
            document.saldo_anterior = attributes.number("ImpSaldoAnt");
            document.importe_pagado = attributes.number("ImpPagado");
            _sole_document_unpaid = attributes.raw("ImpPagado").data() == nullptr &&
                                    attributes.raw("TipoCambioDR").data() == nullptr;
            if (attributes.raw("ImpSaldoInsoluto").data() != nullptr)
                document.saldo_insoluto = attributes.number("ImpSaldoInsoluto");
            break;
        }
        case Role::PagoTraslado:
            _receipt.pagos.last().traslados[attributes.text("ImpuestoP")] +=
                attributes.number("ImporteP");
            break;
        case Role::PagoRetencion:
            _receipt.pagos.last().retenciones[attributes.text("ImpuestoP")] +=
                attributes.number("ImporteP");
            break;
        default:
            break;
        }
    }

    // Kept from one document to the next, never reset.
    TextPool _pool;
    const QStringList _cfdi33_warnings{kCfdi33Warning};
    RepeatedText _tipo, _version;
    RepeatedText _serie, _moneda, _forma_pago, _metodo_pago, _lugar_expedicion;
    RepeatedText _emisor_rfc, _emisor_nombre, _emisor_regimen;
    RepeatedText _receptor_rfc, _receptor_nombre, _receptor_regimen, _uso_cfdi;
    RepeatedText _clave_prod_serv, _clave_unidad, _unidad, _descripcion;
    RepeatedText _traslado_impuesto, _retencion_impuesto;

    std::vector<Role> _stack;
    ParsedCfdi _result;
    std::string _cfdi_ns;
    std::string _tfd_ns;
    QString _uuid;
    FileReason _refusal = FileReason::None;
    int _error_line = 0;
    QString _error_message;
    QString _root_name;
    // "CFDI 3.2", "CFD 2.2"...: a document of a version this reader turns away.
    QString _older_version;
    unsigned _seen = 0;
    bool _usable = false;
    bool _seen_root = false;
    // A type "P" document: its payments complement is read into `_receipt`.
    bool _payment = false;
    std::string _pagos_ns;
    PaymentReceipt _receipt;
    QString _payment_problem;
    // The last DoctoRelacionado of the Pago at hand states neither ImpPagado
    // nor TipoCambioDR.
    bool _sole_document_unpaid = false;
};

// The builder of the document being parsed on this thread.
thread_local RecordBuilder* t_builder = nullptr;
// Set when the builder was given up on during the document at hand.
thread_local bool t_builder_lost = false;

void refuse(void* context, FileReason reason)
{
    if (t_builder != nullptr)
        t_builder->refuse(reason);
    refuse_document(context);
}

// A fatal error already makes the document unreadable; parsing on only costs
// time. Worse, once libxml2 has stopped reporting to the handlers it records
// entity declarations itself, past the guard above, and expands them: a
// bomb behind a broken XML declaration would stall the scan for minutes.
void stop_at_fatal_error(void* context, xmlErrorPtr error)
{
    if (error == nullptr || error->level != XML_ERR_FATAL || context == nullptr)
        return;
    // Stopping the parser reports one more error of its own.
    if (t_builder != nullptr && error->code != XML_ERR_USER_STOP)
        t_builder->fatal_error(error->line, error->message);
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

void on_start_element(void* context, const xmlChar* local_name, const xmlChar*, const xmlChar* ns,
                      int namespace_count, const xmlChar** namespaces, int attribute_count,
                      int defaulted_count, const xmlChar** attributes)
{
    if (t_builder == nullptr)
        return;
    try {
        // The defaulted attributes come last; only what the document wrote counts.
        t_builder->start(local_name, ns, namespace_count, namespaces,
                         Attributes(attribute_count - defaulted_count, attributes));
    } catch (...) {
        // Out of memory while building the records: no exception may cross
        // the parser; the document is given up.
        t_builder = nullptr;
        t_builder_lost = true;
        xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    }
}

void on_end_element(void*, const xmlChar*, const xmlChar*, const xmlChar*)
{
    if (t_builder != nullptr)
        t_builder->end();
}

// The usual reasons a file cannot be opened or read, for the detail of its reason.
QString system_error_text(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("(permiso denegado)");
    case ENOENT:
        return QStringLiteral("(ya no existe)");
    case ELOOP:
        return QStringLiteral("(demasiados enlaces simbólicos)");
    case ENAMETOOLONG:
        return QStringLiteral("(nombre demasiado largo)");
    case EISDIR:
        return QStringLiteral("(es una carpeta)");
    case EIO:
        return QStringLiteral("(error de entrada/salida)");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("(demasiados archivos abiertos)");
    default:
        return QStringLiteral("(error %1 del sistema)").arg(error);
    }
}

// Room in `buffer` for `size` bytes and the zero byte the parser stops at;
// `capacity` counts the bytes before that one.
bool reserve_buffer(std::unique_ptr<char[]>& buffer, size_t& capacity, size_t size)
{
    if (size <= capacity)
        return true;
    buffer.reset(new (std::nothrow) char[size + 1]);
    capacity = buffer ? size : 0;
    return bool(buffer);
}

// Opens the files a reader reads, one after another, keeping their folder
// open. A folder's invoices come one after another, and a file opened by its
// name within the open folder spares the kernel looking up every folder of
// its path again (at 100,000 files, 4 % of a scan). The folder is held only
// as long as the reader: a scan's readers end with the scan, so no folder
// stays busy (a memory stick can be ejected).
class FileOpener {
public:
    FileOpener() = default;
    FileOpener(const FileOpener&) = delete;
    FileOpener& operator=(const FileOpener&) = delete;
    ~FileOpener() { _close_folder(); }

    // Opens the file `name` in `folder` (its path ending in "/", or empty).
    // A folder is opened once a second file in a row comes from it, so files
    // from ever-changing folders cost no more than opening each by its path.
    int open(const QByteArray& folder, const char* name, int flags)
    {
        if (folder.isEmpty())
            return ::open(name, flags);
        if (folder != _folder) {
            _close_folder();
            _folder = folder;
            return _open_by_path(folder, name, flags);
        }
        if (_folder_fd < 0)
            _folder_fd = ::open(_folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (_folder_fd < 0)
            return _open_by_path(folder, name, flags);
        return ::openat(_folder_fd, name, flags);
    }

private:
    static int _open_by_path(const QByteArray& folder, const char* name, int flags)
    {
        const QByteArray path = folder + QByteArrayView(name);
        return ::open(path.constData(), flags);
    }

    void _close_folder()
    {
        if (_folder_fd >= 0)
            ::close(_folder_fd);
        _folder_fd = -1;
    }

    QByteArray _folder; // the folder of the file before
    int _folder_fd = -1;
};

// Whole-file read into `buffer`, followed by a zero byte, with one read() for
// any ordinary file.
// Only regular files are opened for reading: a FIFO or device named like an
// invoice would block or never end. Gives FileReason::None once read.
std::pair<FileReason, QString> load_file(const QByteArray& folder, const char* name,
                                         FileOpener& opener, std::unique_ptr<char[]>& buffer,
                                         size_t& capacity, size_t& size)
{
    const int fd = opener.open(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {FileReason::CannotOpen, system_error_text(errno)};
    const auto fail = [fd](FileReason reason, QString detail = {}) {
        ::close(fd);
        return std::pair{reason, std::move(detail)};
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail(FileReason::ReadError, system_error_text(errno));
    if (S_ISDIR(info.st_mode))
        return fail(FileReason::CannotOpen, system_error_text(EISDIR));
    if (!S_ISREG(info.st_mode))
        return fail(FileReason::NotRegularFile);
    if (info.st_size <= 0)
        return fail(FileReason::Empty);
    if (info.st_size > INT_MAX)
        return fail(FileReason::TooLarge);
    const size_t wanted = size_t(info.st_size);
    if (!reserve_buffer(buffer, capacity, wanted))
        return fail(FileReason::OutOfMemory);
    size = 0;
    while (size < wanted) {
        const ssize_t got = ::read(fd, buffer.get() + size, wanted - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(FileReason::ReadError, system_error_text(errno));
        if (got == 0)
            break; // shrank while being read: parse what is there
        size += size_t(got);
    }
    ::close(fd);
    if (size == 0)
        return {FileReason::Empty, {}};
    buffer[size] = '\0';
    return {FileReason::None, {}};
}

} // namespace

void init_cfdi_reader()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

struct CfdiReader::State {
    xmlParserCtxtPtr parser = nullptr;
    std::unique_ptr<char[]> buffer;
    size_t capacity = 0;
    FileOpener opener;
    RecordBuilder builder;
    // Off only for the reference the reading in place is checked against.
    bool in_place = true;

    ~State()
    {
        if (parser != nullptr)
            xmlFreeParserCtxt(parser);
    }

    // Parses one document into `builder`; true when it is well-formed.
    // `data[size]` must be a zero byte, as it is in `buffer`: the parser
    // reads up to that byte in place.
    bool parse(const char* data, size_t size)
    {
        if (parser == nullptr)
            parser = new_parser();
        if (parser == nullptr)
            return false;
        // Encoding and I/O errors bypass the context and go to the thread's
        // own channel: silence it for this parse, then give it back.
        const xmlStructuredErrorFunc channel = xmlStructuredError;
        void* const channel_context = xmlStructuredErrorContext;
        xmlSetStructuredErrorFunc(nullptr, ignore_error);
        std::optional<bool> well_formed;
        if (in_place && starts_as_utf8(data, size))
            well_formed = parse_in_place(data, size);
        if (!well_formed)
            well_formed = parse_copy(data, size);
        xmlSetStructuredErrorFunc(channel_context, channel);
        return *well_formed;
    }

    // The memory input of xmlCtxtReadMemory copies the document and then
    // regrows that copy a dozen times and more near its end. An input over
    // the caller's bytes without a buffer of its own is never grown nor
    // shrunk: the parser reads the document where it lies, up to the zero
    // byte after it. But such an input cannot be converted from another
    // encoding, and a declaration of UTF-16 on it raises no mismatch. So it
    // serves the documents the parser takes as UTF-8 from their first bytes,
    // and its outcome stands only when the declaration named no encoding
    // other than UTF-8. Nothing when the document must be read the usual way.
    std::optional<bool> parse_in_place(const char* data, size_t size)
    {
        builder.reset();
        t_builder = &builder;
        xmlCtxtReset(parser);
        xmlParserInputPtr stream = xmlNewInputStream(parser);
        if (stream == nullptr)
            return std::nullopt;
        stream->base = reinterpret_cast<const xmlChar*>(data);
        stream->cur = stream->base;
        stream->end = stream->base + size;
        if (inputPush(parser, stream) < 0) // frees the stream
            return std::nullopt;
        xmlCtxtUseOptions(parser, kParseOptions);
        xmlParseDocument(parser);
        const bool declared_other = declares_other_than_utf8(parser);
        // As xmlCtxtReadMemory: a document only when well-formed.
        const bool has_document = parser->wellFormed != 0 && parser->myDoc != nullptr;
        const bool well_formed = finish_parse(has_document);
        // The context keeps no pointer into the caller's bytes.
        while (xmlParserInputPtr done = inputPop(parser))
            xmlFreeInputStream(done);
        if (declared_other)
            return std::nullopt;
        return well_formed;
    }

    // Whether the document just parsed declared an encoding other than
    // UTF-8: the parser keeps a declared name on its input when it is not
    // UTF-8 nor UTF-16, and on the context (or on the document, once ended)
    // when it is one of these.
    static bool declares_other_than_utf8(xmlParserCtxtPtr parser)
    {
        if (parser->input != nullptr && parser->input->encoding != nullptr)
            return true;
        const xmlChar* declared = parser->encoding;
        if (declared == nullptr && parser->myDoc != nullptr)
            declared = parser->myDoc->encoding;
        return declared != nullptr && xmlStrcasecmp(declared, BAD_CAST "UTF-8") != 0 &&
               xmlStrcasecmp(declared, BAD_CAST "UTF8") != 0;
    }

    bool parse_copy(const char* data, size_t size)
    {
        builder.reset();
        t_builder = &builder;
        xmlDocPtr doc = xmlCtxtReadMemory(parser, data, int(size), nullptr, nullptr, kParseOptions);
        const bool has_document = doc != nullptr;
        if (doc != nullptr)
            xmlFreeDoc(doc);
        return finish_parse(has_document);
    }

    // The document handed back holds no element: the records were built on
    // the way. True when it was well-formed and the builder kept up.
    bool finish_parse(bool has_document)
    {
        const bool built = t_builder == &builder;
        t_builder = nullptr;
        if (parser->myDoc != nullptr) {
            xmlFreeDoc(parser->myDoc);
            parser->myDoc = nullptr;
        }
        return has_document && built;
    }

    // Reads the first `size` bytes of `buffer`, then gives back a buffer
    // grown past what invoices need.
    ParsedCfdi read_buffer(size_t size)
    {
        ParsedCfdi result = read(buffer.get(), size);
        if (capacity > kKeptBufferSize) {
            buffer.reset();
            capacity = 0;
        }
        return result;
    }

    ParsedCfdi read(const char* data, size_t size)
    {
        ParsedCfdi result;
        if (data == nullptr || size == 0) {
            result.reason = FileReason::Empty;
            return result;
        }
        if (size > size_t(INT_MAX)) {
            result.reason = FileReason::TooLarge;
            return result;
        }
        bool parsed = parse(data, size);
        if (!parsed) {
            const size_t junk = junk_before_markup(data, size);
            if (junk > 0)
                parsed = parse(data + junk, size - junk);
        }
        if (parsed)
            result = builder.take();
        if (!result.cfdi && !result.payment) {
            // A builder given up on (no memory) is not this thread's any more.
            std::tie(result.reason, result.detail) =
                t_builder_lost ? std::pair{FileReason::OutOfMemory, QString()}
                               : builder.failure(parsed);
        }
        t_builder_lost = false;
        builder.reset();
        if (parser != nullptr && parser->dict != nullptr &&
            xmlDictSize(parser->dict) > kMaxDictionarySize) {
            xmlFreeParserCtxt(parser);
            parser = nullptr;
        }
        return result;
    }
};

CfdiReader::CfdiReader() : _state(std::make_unique<State>())
{
    init_cfdi_reader();
}

CfdiReader::~CfdiReader() = default;

ParsedCfdi CfdiReader::read(const QString& xml_path)
{
    const QByteArray path = QFile::encodeName(xml_path);
    const qsizetype slash = path.lastIndexOf('/');
    return read(path.left(slash + 1), path.constData() + slash + 1);
}

ParsedCfdi CfdiReader::read(const QByteArray& folder, const char* name)
{
    size_t size = 0;
    auto [reason, detail] =
        load_file(folder, name, _state->opener, _state->buffer, _state->capacity, size);
    if (reason != FileReason::None) {
        ParsedCfdi result;
        result.reason = reason;
        result.detail = std::move(detail);
        return result;
    }
    return _state->read_buffer(size);
}

ParsedCfdi CfdiReader::read_bytes(const char* data, qsizetype size)
{
    ParsedCfdi result;
    if (data == nullptr || size <= 0) {
        result.reason = FileReason::Empty;
        return result;
    }
    if (size > INT_MAX) {
        result.reason = FileReason::TooLarge;
        return result;
    }
    // Copied behind a zero byte for the parser, as it would copy them itself.
    if (!reserve_buffer(_state->buffer, _state->capacity, size_t(size))) {
        result.reason = FileReason::OutOfMemory;
        return result;
    }
    std::memcpy(_state->buffer.get(), data, size_t(size));
    _state->buffer[size_t(size)] = '\0';
    return _state->read_buffer(size_t(size));
}

namespace {

CfdiReader& thread_reader()
{
    thread_local CfdiReader reader;
    return reader;
}

} // namespace

ParsedCfdi parse_cfdi(const QString& xml_path)
{
    return thread_reader().read(xml_path);
}

ParsedCfdi parse_cfdi_bytes(const char* data, qsizetype size)
{
    return thread_reader().read_bytes(data, size);
}

void _read_through_copy(CfdiReader& reader)
{
    reader._state->in_place = false;
}

double _safe_float(const char* value)
{
    return value == nullptr ? 0.0 : safe_float(value, std::strlen(value));
}

} // namespace kontaro
