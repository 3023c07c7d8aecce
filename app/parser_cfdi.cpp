#include "parser_cfdi.h"

#include "utils.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kontaro {

namespace {

// Bound to the prefix "tfd" when the root element does not declare it: the
// stamp usually declares its namespace on itself.
constexpr const char* kTfdNamespace = "http://www.sat.gob.mx/TimbreFiscalDigital";

const QString kCfdi33Warning =
    QStringLiteral("\u26A0\uFE0F CFDI 3.3 detectado: procesado, pero se recomienda CFDI 4.0");

// No entity expansion, no network, no DTD loading; documents past the
// library's default size limits are read. NOBLANKS and COMPACT only make the
// tree smaller: no attribute the reader looks at is affected.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR
    | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT;

// A parser context keeps every element name it meets in its dictionary;
// past this size it is replaced so a long scan does not grow without end.
constexpr int kMaxDictionarySize = 200000;

// A file buffer bigger than this is given back after the file is read.
constexpr size_t kKeptBufferSize = size_t(16) << 20;

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

double safe_float(const char* text, size_t length)
{
    if (text == nullptr)
        return 0.0;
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
        return 0.0;
    return value;
}

// Real invoices never declare entities. A document that does is turned away
// the moment the declaration is met, before any reference to it can be
// expanded: this keeps entity bombs (which the huge-document option would
// otherwise let through) and external entities naming local files out.
void refuse_entity_declaration(void* context, const xmlChar*, int, const xmlChar*,
                               const xmlChar*, xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    parser->wellFormed = 0;
    xmlStopParser(parser);
}

void ignore_error(void*, xmlErrorPtr) {}

// A fatal error already makes the document unreadable; parsing on only costs
// time. Worse, once libxml2 has stopped reporting to the handlers it records
// entity declarations itself, past the guard above, and expands them: a
// bomb behind a broken XML declaration would stall the scan for minutes.
void stop_at_fatal_error(void* context, xmlErrorPtr error)
{
    if (error != nullptr && error->level == XML_ERR_FATAL && context != nullptr)
        xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

xmlParserCtxtPtr new_parser()
{
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (parser == nullptr)
        return nullptr;
    parser->sax->entityDecl = refuse_entity_declaration;
    // No external DTD is ever read, whatever the DOCTYPE names.
    parser->sax->externalSubset = nullptr;
    parser->sax->serror = stop_at_fatal_error;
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
    if (size >= 2 && ((data[0] == '\xFE' && data[1] == '\xFF') || (data[0] == '\xFF' && data[1] == '\xFE')))
        return 0;
    if (size >= 4 && (data[0] == 0 || data[1] == 0 || data[2] == 0 || data[3] == 0))
        return 0;
    const std::string_view text(data, size);
    size_t at = text.find("<?xml");
    if (at == std::string_view::npos)
        at = text.find('<');
    return at == std::string_view::npos ? 0 : at;
}

// Reads one parsed document into records. Names are compared with the
// namespace names bound on the root element, never by prefix text.
class DocumentReader {
public:
    ParsedCfdi read(const xmlDoc* doc);

private:
    static bool is(const xmlNode* node, const xmlChar* ns, const char* local)
    {
        return node->type == XML_ELEMENT_NODE && node->ns != nullptr && node->ns->href != nullptr
            && std::strcmp(reinterpret_cast<const char*>(node->name), local) == 0
            && xmlStrEqual(node->ns->href, ns);
    }
    // First direct child with this local name in namespace `ns`.
    static const xmlNode* child(const xmlNode* parent, const xmlChar* ns, const char* local)
    {
        if (parent == nullptr)
            return nullptr;
        for (const xmlNode* node = parent->children; node != nullptr; node = node->next) {
            if (is(node, ns, local))
                return node;
        }
        return nullptr;
    }
    // The next sibling after `node` with the same name, for walking all of them.
    static const xmlNode* next(const xmlNode* node, const xmlChar* ns, const char* local)
    {
        for (node = node->next; node != nullptr; node = node->next) {
            if (is(node, ns, local))
                return node;
        }
        return nullptr;
    }

    std::string_view attr(const xmlNode* node, const char* name);
    QString text(const xmlNode* node, const char* name)
    {
        const std::string_view value = attr(node, name);
        return QString::fromUtf8(value.data(), qsizetype(value.size()));
    }
    QString first_text(const xmlNode* node, const char* name, const char* fallback)
    {
        std::string_view value = attr(node, name);
        if (value.empty())
            value = attr(node, fallback);
        return QString::fromUtf8(value.data(), qsizetype(value.size()));
    }
    double number(const xmlNode* node, const char* name)
    {
        const std::string_view value = attr(node, name);
        return value.data() == nullptr ? 0.0 : safe_float(value.data(), value.size());
    }

    // Adds each tax element's amount to `sums` under its code.
    void add_taxes(const xmlNode* impuestos, const char* group, const char* item, TaxMap& sums);
    void read_concepts(const xmlNode* root, const QString& uuid, ConceptoList& concepts);
    void read_tax_totals(const xmlNode* root, CFDI& cfdi);

    const xmlChar* _cfdi = nullptr;
    const xmlChar* _tfd = nullptr;
    std::string _scratch;
};

// The value of an unqualified attribute as written; empty view with a null
// data pointer when absent. The parser has already turned character and
// predefined references into text. Any other entity reference is kept as
// "&name;": reading an attribute never expands an entity.
std::string_view DocumentReader::attr(const xmlNode* node, const char* name)
{
    if (node == nullptr)
        return {};
    for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
        if (a->ns != nullptr || std::strcmp(reinterpret_cast<const char*>(a->name), name) != 0)
            continue;
        const xmlNode* part = a->children;
        if (part == nullptr)
            return std::string_view("", 0);
        if (part->next == nullptr && part->type == XML_TEXT_NODE && part->content != nullptr)
            return std::string_view(reinterpret_cast<const char*>(part->content));
        _scratch.clear();
        for (; part != nullptr; part = part->next) {
            if (part->type == XML_TEXT_NODE && part->content != nullptr) {
                _scratch += reinterpret_cast<const char*>(part->content);
            } else if (part->type == XML_ENTITY_REF_NODE && part->name != nullptr) {
                _scratch += '&';
                _scratch += reinterpret_cast<const char*>(part->name);
                _scratch += ';';
            }
        }
        return std::string_view(_scratch.c_str(), _scratch.size());
    }
    return {};
}

void DocumentReader::add_taxes(const xmlNode* impuestos, const char* group, const char* item,
                               TaxMap& sums)
{
    for (const xmlNode* tax = child(child(impuestos, _cfdi, group), _cfdi, item); tax != nullptr;
         tax = next(tax, _cfdi, item)) {
        sums[text(tax, "Impuesto")] += number(tax, "Importe");
    }
}

void DocumentReader::read_concepts(const xmlNode* root, const QString& uuid, ConceptoList& concepts)
{
    const xmlNode* first = child(child(root, _cfdi, "Conceptos"), _cfdi, "Concepto");
    qsizetype count = 0;
    for (const xmlNode* node = first; node != nullptr; node = next(node, _cfdi, "Concepto"))
        ++count;
    concepts.reserve(count);
    for (const xmlNode* node = first; node != nullptr; node = next(node, _cfdi, "Concepto")) {
        Concepto& concepto = concepts.emplace_back();
        concepto.uuid = uuid;
        concepto.clave_prod_serv = text(node, "ClaveProdServ");
        concepto.cantidad = number(node, "Cantidad");
        concepto.clave_unidad = text(node, "ClaveUnidad");
        concepto.unidad = text(node, "Unidad");
        concepto.descripcion = text(node, "Descripcion");
        concepto.valor_unitario = number(node, "ValorUnitario");
        concepto.importe = number(node, "Importe");
        concepto.descuento = number(node, "Descuento");
        const xmlNode* impuestos = child(node, _cfdi, "Impuestos");
        if (impuestos != nullptr) {
            add_taxes(impuestos, "Traslados", "Traslado", concepto.impuestos_traslado);
            add_taxes(impuestos, "Retenciones", "Retencion", concepto.impuestos_retencion);
        }
    }
}

// The totals come from the invoice-level summary: CFDI 3.2 and older state
// their taxes only there, and it is what the invoice's Total adds up.
void DocumentReader::read_tax_totals(const xmlNode* root, CFDI& cfdi)
{
    const xmlNode* impuestos = child(root, _cfdi, "Impuestos");
    if (impuestos == nullptr)
        return;
    const xmlNode* traslados = child(impuestos, _cfdi, "Traslados");
    for (const xmlNode* tax = child(traslados, _cfdi, "Traslado"); tax != nullptr;
         tax = next(tax, _cfdi, "Traslado")) {
        const std::string_view code = attr(tax, "Impuesto");
        if (code == "002")
            cfdi.iva_trasladado += number(tax, "Importe");
        else if (code == "003")
            cfdi.ieps += number(tax, "Importe");
    }
    const xmlNode* retenciones = child(impuestos, _cfdi, "Retenciones");
    for (const xmlNode* tax = child(retenciones, _cfdi, "Retencion"); tax != nullptr;
         tax = next(tax, _cfdi, "Retencion")) {
        const std::string_view code = attr(tax, "Impuesto");
        if (code == "001")
            cfdi.isr_retenido += number(tax, "Importe");
        else if (code == "002")
            cfdi.iva_retenido += number(tax, "Importe");
        else if (code == "003")
            cfdi.ieps += number(tax, "Importe");
    }
}

ParsedCfdi DocumentReader::read(const xmlDoc* doc)
{
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (root == nullptr)
        return {};

    // Prefix map: the default namespace stands for "cfdi" unless the root
    // also binds "cfdi" itself, which then wins.
    const xmlChar* prefixed_cfdi = nullptr;
    const xmlChar* default_ns = nullptr;
    const xmlChar* tfd = nullptr;
    for (const xmlNs* ns = root->nsDef; ns != nullptr; ns = ns->next) {
        if (ns->href == nullptr)
            continue;
        if (ns->prefix == nullptr)
            default_ns = ns->href;
        else if (xmlStrEqual(ns->prefix, BAD_CAST "cfdi"))
            prefixed_cfdi = ns->href;
        else if (xmlStrEqual(ns->prefix, BAD_CAST "tfd"))
            tfd = ns->href;
    }
    _cfdi = prefixed_cfdi != nullptr ? prefixed_cfdi : default_ns;
    _tfd = tfd != nullptr ? tfd : BAD_CAST kTfdNamespace;
    if (_cfdi == nullptr || *_cfdi == 0)
        return {};

    QString version = first_text(root, "Version", "version");
    QString tipo = first_text(root, "TipoDeComprobante", "TipoComprobante").toUpper();
    if (tipo == u"P")
        return {};

    // The stamp may sit in any Complemento of the root; the first one found is read.
    const xmlNode* timbre = nullptr;
    for (const xmlNode* complemento = child(root, _cfdi, "Complemento");
         complemento != nullptr && timbre == nullptr;
         complemento = next(complemento, _cfdi, "Complemento")) {
        timbre = child(complemento, _tfd, "TimbreFiscalDigital");
    }
    QString uuid = text(timbre, "UUID");
    if (uuid.isEmpty())
        return {};

    ParsedCfdi result;
    CFDI& cfdi = result.cfdi.emplace();
    cfdi.uuid = std::move(uuid);
    cfdi.fecha = parse_iso_datetime(first_text(root, "Fecha", "fecha"));
    cfdi.tipo = std::move(tipo);
    cfdi.serie = text(root, "Serie");
    cfdi.folio = text(root, "Folio");
    cfdi.subtotal = number(root, "SubTotal");
    cfdi.descuento = number(root, "Descuento");
    cfdi.total = number(root, "Total");
    const QString moneda = text(root, "Moneda");
    if (!moneda.isEmpty())
        cfdi.moneda = moneda;
    cfdi.tipo_cambio = number(root, "TipoCambio");
    cfdi.forma_pago = text(root, "FormaPago");
    cfdi.metodo_pago = text(root, "MetodoPago");
    cfdi.lugar_expedicion = text(root, "LugarExpedicion");
    if (version.startsWith(u"3.3"))
        cfdi.warnings.append(kCfdi33Warning);
    cfdi.version = std::move(version);

    const xmlNode* emisor = child(root, _cfdi, "Emisor");
    cfdi.emisor_rfc = text(emisor, "Rfc");
    cfdi.emisor_nombre = text(emisor, "Nombre");
    cfdi.emisor_regimen = text(emisor, "RegimenFiscal");
    const xmlNode* receptor = child(root, _cfdi, "Receptor");
    cfdi.receptor_rfc = text(receptor, "Rfc");
    cfdi.receptor_nombre = text(receptor, "Nombre");
    cfdi.receptor_regimen = text(receptor, "RegimenFiscalReceptor");
    cfdi.uso_cfdi = text(receptor, "UsoCFDI");

    read_tax_totals(root, cfdi);
    read_concepts(root, cfdi.uuid, result.concepts);
    cfdi.num_conceptos = int(result.concepts.size());
    return result;
}

// Whole-file read into `buffer` with one read() for any ordinary file.
// Only regular files are opened for reading: a FIFO or device named like an
// invoice would block or never end.
bool load_file(const QString& path, std::unique_ptr<char[]>& buffer, size_t& capacity, size_t& size)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0
        || info.st_size > INT_MAX) {
        ::close(fd);
        return false;
    }
    const size_t wanted = size_t(info.st_size);
    if (wanted > capacity) {
        buffer.reset(new (std::nothrow) char[wanted]);
        capacity = buffer ? wanted : 0;
        if (!buffer) {
            ::close(fd);
            return false;
        }
    }
    size = 0;
    while (size < wanted) {
        const ssize_t got = ::read(fd, buffer.get() + size, wanted - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;  // shrank while being read: parse what is there
        size += size_t(got);
    }
    ::close(fd);
    return size > 0;
}

}  // namespace

void init_cfdi_reader()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

struct CfdiReader::State {
    xmlParserCtxtPtr parser = nullptr;
    std::unique_ptr<char[]> buffer;
    size_t capacity = 0;
    DocumentReader document;

    ~State()
    {
        if (parser != nullptr)
            xmlFreeParserCtxt(parser);
    }

    xmlDocPtr parse(const char* data, size_t size)
    {
        if (parser == nullptr)
            parser = new_parser();
        if (parser == nullptr)
            return nullptr;
        // Encoding and I/O errors bypass the context and go to the thread's
        // own channel: silence it for this parse, then give it back.
        const xmlStructuredErrorFunc channel = xmlStructuredError;
        void* const channel_context = xmlStructuredErrorContext;
        xmlSetStructuredErrorFunc(nullptr, ignore_error);
        xmlDocPtr doc = xmlCtxtReadMemory(parser, data, int(size), nullptr, nullptr, kParseOptions);
        xmlSetStructuredErrorFunc(channel_context, channel);
        return doc;
    }

    ParsedCfdi read(const char* data, size_t size)
    {
        if (data == nullptr || size == 0 || size > size_t(INT_MAX))
            return {};
        xmlDocPtr doc = parse(data, size);
        if (doc == nullptr) {
            const size_t junk = junk_before_markup(data, size);
            if (junk > 0)
                doc = parse(data + junk, size - junk);
        }
        ParsedCfdi result;
        if (doc != nullptr) {
            try {
                result = document.read(doc);
            } catch (...) {
                // Out of memory while building the records: no record, and
                // the tree is still freed.
                result = {};
            }
            xmlFreeDoc(doc);
        }
        if (parser != nullptr && parser->dict != nullptr
            && xmlDictSize(parser->dict) > kMaxDictionarySize) {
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
    size_t size = 0;
    if (!load_file(xml_path, _state->buffer, _state->capacity, size))
        return {};
    ParsedCfdi result = _state->read(_state->buffer.get(), size);
    if (_state->capacity > kKeptBufferSize) {
        _state->buffer.reset();
        _state->capacity = 0;
    }
    return result;
}

ParsedCfdi CfdiReader::read_bytes(const char* data, qsizetype size)
{
    if (size <= 0)
        return {};
    return _state->read(data, size_t(size));
}

namespace {

CfdiReader& thread_reader()
{
    thread_local CfdiReader reader;
    return reader;
}

}  // namespace

ParsedCfdi parse_cfdi(const QString& xml_path)
{
    return thread_reader().read(xml_path);
}

ParsedCfdi parse_cfdi_bytes(const char* data, qsizetype size)
{
    return thread_reader().read_bytes(data, size);
}

double _safe_float(const char* value)
{
    return value == nullptr ? 0.0 : safe_float(value, std::strlen(value));
}

}  // namespace kontaro
