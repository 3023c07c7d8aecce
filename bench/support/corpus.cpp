/*
 * Generates a folder of synthetic CFDI files and counts how many of each kind it wrote.
 * write_corpus draws 400 parties from a seeded Random, then for each index writes a broken file, a
 * copy of an earlier accepted invoice, or a new document from make_invoice, updating CorpusSummary
 * as it goes. Every random choice comes from that one generator, so adding, removing or reordering
 * a draw shifts everything drawn after it. The marker is removed first and written last, and only
 * for a plain corpus, so read_corpus_marker can tell whether a finished corpus has the wanted seed
 * and count.
 */
#include "corpus.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kontaro::bench {

namespace {

// splitmix64: tiny, fast and the same on every platform and library.
class Random {
public:
    explicit Random(quint64 seed) : _state(seed) {}
    // Steps the state by a constant and returns a scrambled copy of it. The additions and
    // multiplications rely on unsigned 64-bit wrap-around, so the type must stay quint64.
    quint64 next()
    {
        quint64 z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [0, bound).
    int below(int bound) { return int(next() % quint64(bound)); }
    // Both ends are included: between(1, 6) is 1 + below(6), that is 1 to 6. It needs low <= high,
    // because below cannot take a bound of 0.
    int between(int low, int high) { return low + below(high - low + 1); }
    // chance(30) is true for the draws 0 to 29. It uses up one draw whatever the percentage is.
    bool chance(int percent) { return below(100) < percent; }
    // Each array position is equally likely, so a value listed twice comes up twice as often. The
    // array's length is part of the draw: adding an entry changes the corpus for a given seed.
    template <typename T, std::size_t N> const T& pick(const T (&items)[N])
    {
        return items[below(int(N))];
    }

private:
    // This is the generator's whole state. Helpers take Random by reference, since a copy would
    // repeat the same numbers.
    quint64 _state;
};

// The texts are kept unescaped; make_invoice passes the RFC and the name through escape when it
// writes them.
struct Party {
    std::string rfc;
    std::string nombre;
    std::string regimen;
    std::string codigo_postal;
    bool persona = false; // a person, not a company: withholdings apply to their services
};

const char* const kNombres[] = {"Comercializadora Peña & Hijos",
                                "Papelería Núñez",
                                "Distribuidora Muñoz del Bajío",
                                "Construcciones Ávila",
                                "Ferretería El Águila",
                                "Ñandú Logística",
                                "Óptica Martínez & Asociados",
                                "Ingeniería Ibáñez",
                                "Panificadora La Espiga de Oro",
                                "Transportes Güemes",
                                "Farmacias Señorial",
                                "Consultoría Fiscal Ordóñez",
                                "Abarrotes Doña Rosa",
                                "Servicios Médicos Santa Fé",
                                "Mantenimiento Industrial Zúñiga",
                                "Agencia Aduanal Beltrán & Cía",
                                "Café Orgánico de Córdoba",
                                "Refaccionaria Castañeda",
                                "Educación Continua Peñalosa",
                                "Publicidad Creativa Montaño",
                                "Tecnologías de Información Cañedo",
                                "Gasolinera El Ñeque",
                                "Laboratorios Ruíz & Gómez",
                                "Mueblería Hernández",
                                "Despacho Jurídico Cervantes"};
const char* const kSufijos[] = {" S.A. de C.V.", " S. de R.L. de C.V.", " S.C.", "",
                                " S.A.P.I. de C.V."};
const char* const kRegimenes[] = {"601", "603", "612", "626", "621", "606"};
// "G03" fills two of the seven places, so it is drawn two times in seven.
const char* const kUsos[] = {"G01", "G03", "G03", "I04", "P01", "S01", "D01"};
const char* const kFormas[] = {"01", "03", "03", "04", "28", "99"};

struct Producto {
    const char* clave;
    const char* unidad_clave;
    const char* unidad;
    const char* descripcion;
    bool servicio; // withholdings apply when a person renders it
    // Lets make_invoice add the 8 % tax (Impuesto 003), which it does on about 70 % of these
    // lines.
    bool ieps;
};
// Some descriptions hold quotes, ampersands and non-ASCII text on purpose useful to a parser test:
// they must pass through escape before going into an attribute.
const Producto kProductos[] = {
    {"84111506", "E48", "Servicio", "Servicios de contabilidad y auditoría", true, false},
    {"80111600", "E48", "Servicio", "Asesoría en recursos humanos y nómina", true, false},
    {"81112100", "E48", "Servicio", "Hospedaje de página web y correo electrónico", true, false},
    {"43211503", "H87", "Pieza", "Computadora portátil 14\" con 16 GB de memoria", false, false},
    {"44121618", "H87", "Pieza", "Tijeras de oficina de acero inoxidable", false, false},
    {"14111507", "XPK", "Paquete", "Papel bond tamaño carta, caja con 5,000 hojas", false, false},
    {"50202306", "H87", "Pieza", "Refresco de cola 600 ml", false, true},
    {"50181900", "KGM", "Kilogramo", "Pan dulce surtido (conchas, orejas y cuernitos)", false,
     true},
    {"50161813", "H87", "Pieza", "Chocolate amargo 70% cacao, 100 g", false, true},
    {"15101514", "LTR", "Litro", "Gasolina Magna", false, true},
    {"72101500", "E48", "Servicio", "Mantenimiento de instalaciones eléctricas", true, false},
    {"78101802", "E48", "Servicio", "Flete terrestre Guadalajara–Monterrey", true, false},
    {"25172504", "H87", "Pieza", "Llanta radial 205/55 R16", false, false},
    {"56101703", "H87", "Pieza", "Escritorio ejecutivo de caoba con cajonera", false, false},
    {"86101700", "E48", "Servicio", "Curso de actualización fiscal 2024 «Reforma & CFDI»", true,
     false},
    {"90111501", "E48", "Servicio", "Hospedaje en hotel, habitación doble", false, false},
};

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Random characters shaped like base64, not the encoding of anything. The result is two characters
// longer than `length`: 342 gives 344, the base64 length of 256 bytes.
std::string base64_noise(Random& random, int length)
{
    std::string text;
    text.reserve(std::size_t(length) + 2);
    for (int i = 0; i < length; ++i)
        text += kBase64[random.below(64)];
    text += "==";
    return text;
}

// Escapes what would break an attribute written between double quotes; '>' and the apostrophe may
// stay as they are there. It works byte by byte, which suits UTF-8 because the bytes of a
// multi-byte character never equal an ASCII one.
std::string escape(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Formats whole cents without floating point, so 123456 becomes "1234.56". The sign is handled
// apart because -5 / 100 is 0 and would lose it; -5 gives "-0.05".
std::string money(qint64 cents)
{
    const char* sign = cents < 0 ? "-" : "";
    const qint64 value = cents < 0 ? -cents : cents;
    char text[40];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", sign, static_cast<long long>(value / 100),
                  static_cast<long long>(value % 100));
    return text;
}

// Six-decimal amounts as concept taxes are usually written.
std::string amount6(double value)
{
    char text[48];
    // The callers pass cents divided by 100.0, so 81 cents are written as "0.810000".
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// Builds four initial characters for a person or three for a company, then a six-digit date and
// three alphanumerics. The last three are random, with no check digit computed.
std::string make_rfc(Random& random, bool person)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string rfc;
    for (int i = 0; i < (person ? 4 : 3); ++i) {
        // Rolls 0 and 1 give the two special characters, 2 to 25 give C to Z, and 26 to 39 wrap
        // round to A to N. C to N are therefore twice as likely as the other letters.
        const int roll = random.below(40);
        // "Ñ" and "&" appear in real RFCs taken from names.
        rfc += roll == 0   ? std::string("Ñ")
               : roll == 1 ? std::string("&")
                           : std::string(1, kLetters[roll % 26]);
    }
    const int year = random.between(50, 99);
    const int month = random.between(1, 12);
    // Stopping at 28 keeps the day valid in every month without looking at the month or the year.
    const int day = random.between(1, 28);
    // Holds six digits and the terminator; the two-digit year range keeps it from growing.
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d%02d%02d", year, month, day);
    rfc += digits;
    static const char kAlnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int i = 0; i < 3; ++i)
        rfc += kAlnum[random.below(36)];
    return rfc;
}

std::string make_uuid(Random& random)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uuid;
    for (int i = 0; i < 32; ++i) {
        // A hyphen goes in before hex digits 8, 12, 16 and 20, giving groups of 8-4-4-4-12. All
        // the digits are random, including those that mark a version in a standard UUID.
        if (i == 8 || i == 12 || i == 16 || i == 20)
            uuid += '-';
        uuid += kHex[random.below(16)];
    }
    return uuid;
}

struct Invoice {
    std::string xml;
    // Drawn for every document, but it appears in the xml only when the document is stamped.
    std::string uuid;
    // The number of concept lines, which write_corpus adds to its total only for accepted
    // invoices.
    int concepts = 0;
};

enum class Stamp { yes, no };

// One invoice document: `version` "4.0" or "3.3", `tipo` "I", "E" or "P".
// Moneda and TipoCambio of a mixed-currency corpus: mostly pesos, dollars and
// euros at a rate, and some that no sum can use.
const char* mixed_currency(Random& random)
{
    // One roll is compared with rising limits, so each share is the difference between neighbours:
    // 60 % plain MXN, 15 % USD with a rate, and so on. A roll of 92 gives USD without a rate, and
    // 96 gives EUR with a rate of 0.
    const int roll = random.below(100);
    return roll < 60   ? " Moneda=\"MXN\""
           : roll < 75 ? " Moneda=\"USD\" TipoCambio=\"17.2345\""
           : roll < 85 ? " Moneda=\"EUR\" TipoCambio=\"18.9012\""
           : roll < 90 ? " Moneda=\"usd\" TipoCambio=\"16.75\""
           : roll < 95 ? " Moneda=\"USD\""
           : roll < 98 ? " Moneda=\"EUR\" TipoCambio=\"0\""
                       : " Moneda=\"MXN\" TipoCambio=\"1\"";
}

// A payments complement paying one to three invoices of the year.
std::string payments_complement(Random& random, bool v40)
{
    // The two versions differ in prefix, namespace and some attributes. The related documents are
    // built first in `related`, because the Pago element that encloses them needs their sum in its
    // Monto attribute.
    const std::string prefix = v40 ? "pago20" : "pago10";
    std::string x = "    <" + prefix + ":Pagos xmlns:" + prefix +
                    (v40 ? "=\"http://www.sat.gob.mx/Pagos20\" Version=\"2.0\">\n"
                         : "=\"http://www.sat.gob.mx/Pagos\" Version=\"1.0\">\n");
    const int documents = random.between(1, 3);
    qint64 monto = 0;
    std::string related;
    qint64 iva = 0;
    for (int d = 0; d < documents; ++d) {
        const qint64 pagado = random.between(10000, 5000000);
        // The earlier balance either equals the payment, leaving ImpSaldoInsoluto at 0.00, or
        // exceeds it by up to 50,000.00. It is never smaller, so the remaining balance cannot be
        // negative.
        const qint64 anterior = pagado + random.below(2) * random.between(0, 5000000);
        monto += pagado;
        // The payment already includes the 16 % tax, so the tax is 16/116 of it: 11600 cents
        // contain 1600. Integer division drops any fraction of a cent, document by document.
        iva += pagado * 16 / 116;
        related +=
            "        <" + prefix + ":DoctoRelacionado IdDocumento=\"" + make_uuid(random) +
            "\" Serie=\"A\" Folio=\"" + std::to_string(random.between(1, 99999)) +
            "\" MonedaDR=\"MXN\"" + (v40 ? " EquivalenciaDR=\"1\"" : " MetodoDePagoDR=\"PPD\"") +
            " NumParcialidad=\"" + std::to_string(random.between(1, 4)) + "\" ImpSaldoAnt=\"" +
            money(anterior) + "\" ImpPagado=\"" + money(pagado) + "\" ImpSaldoInsoluto=\"" +
            money(anterior - pagado) + "\"" + (v40 ? " ObjetoImpDR=\"02\"" : "") + "/>\n";
    }
    char fecha[32];
    const int month = random.between(1, 12);
    const int day = random.between(1, 28);
    std::snprintf(fecha, sizeof fecha, "2024-%02d-%02dT12:00:00", month, day);
    x += "      <" + prefix + ":Pago FechaPago=\"" + fecha +
         "\" FormaDePagoP=\"03\" MonedaP=\"MXN\"" + (v40 ? " TipoCambioP=\"1\"" : "") +
         " Monto=\"" + money(monto) + "\">\n" + related;
    // The base is taken as the payment less its tax, not computed separately, so BaseP and
    // ImporteP always add up to Monto. For 11600 cents they are 100.00 and 16.00.
    if (v40)
        x += "        <pago20:ImpuestosP><pago20:TrasladosP><pago20:TrasladoP BaseP=\"" +
             money(monto - iva) +
             "\" ImpuestoP=\"002\" TipoFactorP=\"Tasa\" TasaOCuotaP=\"0.160000\" ImporteP=\"" +
             money(iva) + "\"/></pago20:TrasladosP></pago20:ImpuestosP>\n";
    x += "      </" + prefix + ":Pago>\n    </" + prefix + ":Pagos>\n";
    return x;
}

// Builds the concept lines first and adds up their amounts in whole cents, because the root
// element, written before them, already carries the totals. With Stamp::no the document is
// complete except for its TimbreFiscalDigital. `with_payments` has an effect only when `tipo` is
// "P".
Invoice make_invoice(Random& random, const std::string& version, const std::string& tipo,
                     const Party& emisor, const Party& receptor, Stamp stamp, bool currency_mix,
                     bool with_payments = false)
{
    const bool v40 = version == "4.0";
    const std::string ns = v40 ? "http://www.sat.gob.mx/cfd/4" : "http://www.sat.gob.mx/cfd/3";
    const std::string schema = v40 ? "http://www.sat.gob.mx/sitio_internet/cfd/4/cfdv40.xsd"
                                   : "http://www.sat.gob.mx/sitio_internet/cfd/3/cfdv33.xsd";
    char fecha[32];
    const int year = random.between(2023, 2024);
    const int month = random.between(1, 12);
    // One draw per statement: the order in which arguments are evaluated is
    // unspecified, and the corpus must be the same with any compiler.
    const int day = random.between(1, 28);
    const int hour = random.between(7, 21);
    const int minute = random.below(60);
    const int second = random.below(60);
    std::snprintf(fecha, sizeof fecha, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour,
                  minute, second);

    // Concepts, with their taxes in cents (IVA) and six-decimal amounts.
    const bool pago = tipo == "P";
    // A payment receipt gets exactly one concept, with quantity 1, zero amounts and no taxes.
    const int count = pago ? 1 : random.between(1, 6);
    // Decided once for the whole invoice; it then applies to the service lines only. An invoice
    // may thus be chosen for withholding and still have none, if it contains no services.
    const bool retiene = !pago && emisor.persona && random.chance(60);
    qint64 subtotal = 0;
    qint64 descuento_total = 0;
    qint64 iva_total = 0;
    qint64 ieps_total = 0;
    qint64 isr_ret_total = 0;
    qint64 iva_ret_total = 0;
    qint64 base_iva16 = 0;
    qint64 base_ieps = 0;
    std::string conceptos;
    for (int c = 0; c < count; ++c) {
        // Drawn for receipts too, although their fixed "Pago" texts replace the product's own.
        const Producto& p = random.pick(kProductos);
        const int cantidad = pago ? 1 : (p.servicio ? 1 : random.between(1, 24));
        // Cents: from 15.00 to 25,000.00 per unit. With at most 24 units a line stays under
        // 60,000,000 cents, so the products in the tax formulas below fit easily in 64 bits.
        const qint64 unitario = pago ? 0 : qint64(random.between(1500, 2'500'000));
        const qint64 importe = cantidad * unitario;
        // One line in ten is discounted by 5 %, rounded down to the cent. The smallest amount,
        // 1500, gives 75, so a chosen discount is never zero and its attribute is written.
        const qint64 descuento = (!pago && random.chance(10)) ? importe / 20 : 0;
        const qint64 base = importe - descuento;
        subtotal += importe;
        descuento_total += descuento;
        conceptos += "    <cfdi:Concepto ClaveProdServ=\"";
        conceptos += pago ? "84111506" : p.clave;
        conceptos += "\" NoIdentificacion=\"SKU-" + std::to_string(random.between(1000, 99999));
        conceptos += "\" Cantidad=\"" + std::to_string(cantidad) + "\" ClaveUnidad=\"";
        conceptos += pago ? "ACT" : p.unidad_clave;
        if (!pago) {
            conceptos += "\" Unidad=\"";
            conceptos += p.unidad;
        }
        conceptos += "\" Descripcion=\"";
        conceptos += escape(pago ? "Pago" : p.descripcion);
        conceptos +=
            "\" ValorUnitario=\"" + money(unitario) + "\" Importe=\"" + money(importe) + "\"";
        if (descuento)
            conceptos += " Descuento=\"" + money(descuento) + "\"";
        // ObjetoImp exists only in version 4.0: "01" for the untaxed receipt line, "02" for the
        // taxed ones.
        if (v40)
            conceptos += pago ? " ObjetoImp=\"01\"" : " ObjetoImp=\"02\"";
        // The receipt's concept closes here as an empty element, skipping the tax section below.
        if (pago) {
            conceptos += "/>\n";
            continue;
        }
        conceptos += ">\n      <cfdi:Impuestos>\n        <cfdi:Traslados>\n";
        const bool con_ieps = p.ieps && random.chance(70);
        qint64 base_para_iva = base;
        if (con_ieps) {
            // Adding 50 before dividing by 100 rounds to the nearest cent: a base of 1007 gives
            // 8106 / 100 = 81, for an exact 80.56.
            const qint64 ieps = (base * 8 + 50) / 100;
            ieps_total += ieps;
            base_ieps += base;
            // The 8 % tax becomes part of the base of the 16 % one. A base of 10000 cents with 800
            // of the first tax pays the second on 10800, which is 1728.
            base_para_iva += ieps;
            conceptos +=
                "          <cfdi:Traslado Base=\"" + money(base) +
                "\" Impuesto=\"003\" TipoFactor=\"Tasa\" TasaOCuota=\"0.080000\" Importe=\"" +
                amount6(ieps / 100.0) + "\"/>\n";
        }
        const qint64 iva = (base_para_iva * 16 + 50) / 100;
        iva_total += iva;
        base_iva16 += base_para_iva;
        conceptos += "          <cfdi:Traslado Base=\"" + money(base_para_iva) +
                     "\" Impuesto=\"002\" TipoFactor=\"Tasa\" TasaOCuota=\"0.160000\" Importe=\"" +
                     amount6(iva / 100.0) + "\"/>\n        </cfdi:Traslados>\n";
        if (retiene && p.servicio) {
            const qint64 isr = (base * 10 + 50) / 100;
            // The rate 0.106667 is scaled by a million to stay in integers, with half a million
            // added for rounding. A base of 10000 gives 1067 cents, or 10.67.
            const qint64 iva_ret = (base * 106667 + 500000) / 1000000;
            isr_ret_total += isr;
            iva_ret_total += iva_ret;
            conceptos +=
                "        <cfdi:Retenciones>\n          <cfdi:Retencion Base=\"" + money(base) +
                "\" Impuesto=\"001\" TipoFactor=\"Tasa\" TasaOCuota=\"0.100000\" Importe=\"" +
                amount6(isr / 100.0) + "\"/>\n          <cfdi:Retencion Base=\"" + money(base) +
                "\" Impuesto=\"002\" TipoFactor=\"Tasa\" TasaOCuota=\"0.106667\" Importe=\"" +
                amount6(iva_ret / 100.0) + "\"/>\n        </cfdi:Retenciones>\n";
        }
        conceptos += "      </cfdi:Impuestos>\n    </cfdi:Concepto>\n";
    }
    // The totals add up the already rounded line taxes instead of applying the rates to the summed
    // bases, so the header agrees with its concepts to the cent.
    const qint64 trasladados = iva_total + ieps_total;
    const qint64 retenidos = isr_ret_total + iva_ret_total;
    // A single 10000-cent line with taxes of 800 and 1728, no discount and no withholding, totals
    // 12528.
    const qint64 total = subtotal - descuento_total + trasladados - retenidos;

    Invoice invoice;
    invoice.uuid = make_uuid(random);
    invoice.concepts = count;
    std::string& x = invoice.xml;
    // Reserves room in advance, because the document grows by many appends, with the certificate
    // and seals among the longest.
    x.reserve(8192);
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<cfdi:Comprobante xmlns:cfdi=\"" + ns +
         "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" + ns +
         " " + schema + "\" Version=\"" + version + "\"";
    if (random.chance(80))
        x += std::string(" Serie=\"") + (tipo == "E" ? "NC" : pago ? "P" : "A") + "\"";
    x += " Folio=\"" + std::to_string(random.between(1, 999999)) + "\" Fecha=\"" + fecha + "\"";
    x += " Sello=\"" + base64_noise(random, 342) + "\"";
    if (!pago)
        x += std::string(" FormaPago=\"") + random.pick(kFormas) + "\"";
    x += " NoCertificado=\"0000100000050" + std::to_string(random.between(1000000, 9999999)) + "\"";
    x += " Certificado=\"" + base64_noise(random, random.between(1600, 2300)) + "\"";
    x += " SubTotal=\"" + money(subtotal) + "\"";
    if (descuento_total)
        x += " Descuento=\"" + money(descuento_total) + "\"";
    // Receipts use the currency code XXX whatever `currency_mix` says. Otherwise a plain corpus
    // has 5 % of its invoices in dollars at one fixed rate and the rest in pesos.
    if (pago)
        x += " Moneda=\"XXX\"";
    else if (currency_mix)
        x += mixed_currency(random);
    else
        x += random.chance(5) ? " Moneda=\"USD\" TipoCambio=\"17.2345\"" : " Moneda=\"MXN\"";
    x += " Total=\"" + money(pago ? 0 : total) + "\" TipoDeComprobante=\"" + tipo + "\"";
    if (v40)
        x += " Exportacion=\"01\"";
    if (!pago)
        x += random.chance(75) ? " MetodoPago=\"PUE\"" : " MetodoPago=\"PPD\"";
    x += " LugarExpedicion=\"" + emisor.codigo_postal + "\">\n";
    x += "  <cfdi:Emisor Rfc=\"" + escape(emisor.rfc) + "\" Nombre=\"" + escape(emisor.nombre) +
         "\" RegimenFiscal=\"" + emisor.regimen + "\"/>\n";
    x += "  <cfdi:Receptor Rfc=\"" + escape(receptor.rfc) + "\" Nombre=\"" +
         escape(receptor.nombre) + "\"";
    if (v40)
        x += " DomicilioFiscalReceptor=\"" + receptor.codigo_postal +
             "\" RegimenFiscalReceptor=\"" + receptor.regimen + "\"";
    // A receipt has a fixed use code that depends on the version, and takes no draw for it.
    x += std::string(" UsoCFDI=\"") + (pago ? (v40 ? "CP01" : "P01") : random.pick(kUsos)) +
         "\"/>\n";
    x += "  <cfdi:Conceptos>\n" + conceptos + "  </cfdi:Conceptos>\n";
    if (!pago) {
        x += "  <cfdi:Impuestos";
        // Withholdings appear here only when some line had them, matching the sections written in
        // the concepts.
        if (retenidos)
            x += " TotalImpuestosRetenidos=\"" + money(retenidos) + "\"";
        x += " TotalImpuestosTrasladados=\"" + money(trasladados) + "\">\n";
        if (retenidos)
            x += "    <cfdi:Retenciones>\n      <cfdi:Retencion Impuesto=\"001\" Importe=\"" +
                 money(isr_ret_total) + "\"/>\n      <cfdi:Retencion Impuesto=\"002\" Importe=\"" +
                 money(iva_ret_total) + "\"/>\n    </cfdi:Retenciones>\n";
        x += "    <cfdi:Traslados>\n";
        if (ieps_total)
            x += "      <cfdi:Traslado Base=\"" + money(base_ieps) +
                 "\" Impuesto=\"003\" TipoFactor=\"Tasa\" TasaOCuota=\"0.080000\" Importe=\"" +
                 money(ieps_total) + "\"/>\n";
        x += "      <cfdi:Traslado Base=\"" + money(base_iva16) +
             "\" Impuesto=\"002\" TipoFactor=\"Tasa\" TasaOCuota=\"0.160000\" Importe=\"" +
             money(iva_total) + "\"/>\n    </cfdi:Traslados>\n  </cfdi:Impuestos>\n";
    }
    // The payments go in their own Complemento element, ahead of the one that holds the stamp, so
    // a stamped receipt has two of them.
    if (pago && with_payments)
        x +=
            "  <cfdi:Complemento>\n" + payments_complement(random, v40) + "  </cfdi:Complemento>\n";
    if (stamp == Stamp::yes) {
        const std::string sello_cfd = base64_noise(random, 342);
        const std::string sello_sat = base64_noise(random, 342);
        x += "  <cfdi:Complemento>\n    <tfd:TimbreFiscalDigital "
             "xmlns:tfd=\"http://www.sat.gob.mx/TimbreFiscalDigital\" "
             "xsi:schemaLocation=\"http://www.sat.gob.mx/TimbreFiscalDigital "
             "http://www.sat.gob.mx/sitio_internet/cfd/TimbreFiscalDigital/"
             "TimbreFiscalDigitalv11.xsd\" "
             "Version=\"1.1\" UUID=\"" +
             invoice.uuid + "\" FechaTimbrado=\"" + fecha +
             "\" RfcProvCertif=\"SAT970701NN3\" SelloCFD=\"" + sello_cfd +
             "\" NoCertificadoSAT=\"00001000000505211329\" SelloSAT=\"" + sello_sat +
             "\"/>\n  </cfdi:Complemento>\n";
    }
    x += "</cfdi:Comprobante>\n";
    return invoice;
}

// Returns one of four equally likely kinds of unusable content: half a document, well-formed XML
// with another root, an empty file, or 200 to 3000 random bytes. Only the first kind uses
// `sample`, which the caller makes sure is not empty.
std::string garbage(Random& random, const std::string& sample)
{
    switch (random.below(4)) {
    case 0: // cut short, as an interrupted download leaves it
        return sample.substr(0, sample.size() / 2);
    case 1:
        return "<?xml version=\"1.0\"?>\n<catalogo><producto clave=\"1\" "
               "nombre=\"Lápiz\"/></catalogo>\n";
    case 2:
        return std::string();
    default: {
        std::string bytes(std::size_t(random.between(200, 3000)), '\0');
        for (char& c : bytes)
            c = char(random.below(256));
        return bytes;
    }
    }
}

// Replaces the whole file and succeeds only if every byte was taken. Empty content counts as
// success, as the empty kind of garbage needs.
bool write_bytes(const QString& path, const std::string& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

} // namespace

QString corpus_marker(const QString& dir)
{
    return QDir(dir).filePath(QStringLiteral(".kontaro-corpus"));
}

// Fills `dir` with `count` documents and `summary` with what they are. A failed write returns
// false at once, leaving the folder without a marker, so that a later run does not take it for
// complete.
bool write_corpus(const QString& dir, quint64 seed, int count, CorpusSummary& summary,
                  bool currency_mix, bool payments)
{
    summary = CorpusSummary();
    // Removed before any document changes: an old marker must not describe a folder that is only
    // partly rewritten.
    QFile::remove(corpus_marker(dir));
    if (!QDir().mkpath(dir))
        return false;
    Random random(seed);

    // This party issues or receives most of the invoices. Its `persona` stays false, so invoices
    // it issues never carry withholdings.
    const Party user{kCorpusUserRfc, "Zorvek Consultores S.A. de C.V.", "601", "06600"};
    std::vector<Party> parties;
    for (int i = 0; i < 400; ++i) {
        const bool person = random.chance(30);
        std::string rfc = make_rfc(random, person);
        std::string nombre = random.pick(kNombres);
        if (!person)
            nombre += random.pick(kSufijos);
        // People always get regime 612, while companies draw one from the list.
        const std::string regimen = person ? "612" : random.pick(kRegimenes);
        parties.push_back({std::move(rfc), std::move(nombre), regimen,
                           std::to_string(random.between(1000, 99999)), person});
        // Pads short postal codes to five digits: 1000 becomes "01000".
        if (parties.back().codigo_postal.size() < 5)
            parties.back().codigo_postal.insert(0, 5 - parties.back().codigo_postal.size(), '0');
    }

    // Spares a directory call per document, since many indices share a folder.
    QSet<QString> made_folders;
    std::vector<std::string> accepted_files; // contents to repeat as duplicates
    // The latest document from make_invoice, of any type, stamped or not. Garbage and duplicates
    // do not update it, so a cut-short file is always cut from a full document.
    std::string last_invoice;
    for (int i = 0; i < count; ++i) {
        // Nested folders as a download tool leaves them: by month and direction.
        const QString folder =
            QStringLiteral("%1/%2/lote-%3")
                .arg(i % 2 ? QStringLiteral("recibidas") : QStringLiteral("emitidas"))
                .arg(2023 + (i / 997) % 2)
                .arg(i / 500, 4, 10, QLatin1Char('0'));
        // The path depends on the index alone: 1200 gives
        // emitidas/2024/lote-0002/cfdi-0001200.xml. It therefore says nothing about the date
        // inside the document or about who issued it.
        const QString path = QDir(dir).filePath(
            folder + QStringLiteral("/cfdi-%1.xml").arg(i, 7, 10, QLatin1Char('0')));
        if (!made_folders.contains(folder)) {
            QDir().mkpath(QDir(dir).filePath(folder));
            made_folders.insert(folder);
        }

        // One roll in thousandths decides the kind. In a plain corpus 0-29 is garbage, 30-59 a
        // duplicate, 60-89 a receipt, 90-119 a credit note, 120-139 an unstamped invoice, and the
        // rest stamped invoices.
        const int roll = random.below(1000);
        std::string bytes;
        // While there is no earlier document to use, these low rolls fall through to the last
        // branch, so the first file is always a newly made document.
        if (roll < 30 && !last_invoice.empty()) { // broken or not an invoice
            bytes = garbage(random, last_invoice);
            ++summary.invalid;
        } else if (roll < 60 && !accepted_files.empty()) { // the same invoice downloaded twice
            bytes = accepted_files[std::size_t(random.below(int(accepted_files.size())))];
            ++summary.duplicates;
        } else {
            const bool v33 = random.chance(25);
            // With payments on, a separate draw makes 20 % of the new documents receipts, and
            // rolls 60 to 119 that are not receipts become credit notes. Without it no draw is
            // taken.
            const bool receipt = payments ? random.chance(20) : roll < 90;
            const std::string tipo = receipt ? "P" : roll < 120 ? "E" : "I";
            const Stamp stamp = (roll >= 120 && roll < 140) ? Stamp::no : Stamp::yes;
            // A reference into the vector is fine here because `parties` no longer grows.
            const Party& other = parties[std::size_t(random.below(int(parties.size())))];
            // 45 % are issued by the corpus user, 47 % are received by it, and 8 % are between two
            // drawn parties, which may turn out to be the same one.
            const int direction = random.below(100);
            const Party& emisor = direction < 45 ? user : other;
            const Party& receptor = direction < 45 ? other
                                    : direction < 92
                                        ? user
                                        : parties[std::size_t(random.below(int(parties.size())))];
            Invoice invoice = make_invoice(random, v33 ? "3.3" : "4.0", tipo, emisor, receptor,
                                           stamp, currency_mix, payments);
            // Each new document lands in one count. Stamped receipts of a payments corpus are
            // counted apart; other receipts and unstamped documents count as invalid. Only the
            // accepted branch adds concepts and 3.3 documents and feeds the pool of duplicates.
            if (tipo == "P" && payments && stamp == Stamp::yes) {
                ++summary.payments;
            } else if (tipo == "P" || stamp == Stamp::no) {
                ++summary.invalid;
            } else {
                ++summary.accepted;
                summary.concepts += invoice.concepts;
                if (v33)
                    ++summary.cfdi33;
                // Keeps at most 2000 documents in memory. Once full, each new one replaces a
                // random entry, so later duplicates can still come from recent files as well as
                // old ones.
                if (accepted_files.size() < 2000)
                    accepted_files.push_back(invoice.xml);
                else
                    accepted_files[std::size_t(random.below(2000))] = invoice.xml;
            }
            // Has to come after the copy into the pool above, because the move takes the text out
            // of `invoice`.
            bytes = std::move(invoice.xml);
            last_invoice = bytes;
        }
        summary.bytes += qint64(bytes.size());
        if (!write_bytes(path, bytes))
            return false;
        ++summary.files;
    }

    // The marker names only the seed and the count: a mixed corpus is never
    // taken for the benchmarks' one.
    if (currency_mix || payments)
        return true;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a half-written
    // marker is never seen under the real name.
    QSaveFile marker(corpus_marker(dir));
    if (!marker.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&marker);
    out << "seed " << seed << "\ncount " << count << "\naccepted " << summary.accepted
        << "\ninvalid " << summary.invalid << "\nduplicates " << summary.duplicates << "\ncfdi33 "
        << summary.cfdi33 << "\nconcepts " << summary.concepts << "\nbytes " << summary.bytes
        << '\n';
    // The stream has its own buffer; without this flush, commit could finish the file before the
    // text reached it.
    out.flush();
    return marker.commit();
}

// Returns true only if the marker exists and both its seed and its count match. `summary` is left
// untouched when there is no marker, but is overwritten when one belongs to another corpus, so use
// it only after true.
bool read_corpus_marker(const QString& dir, quint64 seed, int count, CorpusSummary& summary)
{
    QFile marker(corpus_marker(dir));
    if (!marker.open(QIODevice::ReadOnly))
        return false;
    summary = CorpusSummary();
    quint64 read_seed = 0;
    int read_count = -1;
    for (const QByteArray& line : marker.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // Skips the empty piece after the final newline and anything else that is not a key and a
        // value. Unknown keys are ignored too.
        if (parts.size() != 2)
            continue;
        const QByteArray& key = parts.at(0);
        const qint64 value = parts.at(1).toLongLong();
        if (key == "seed")
            read_seed = parts.at(1).toULongLong();
        else if (key == "count")
            read_count = int(value);
        else if (key == "accepted")
            summary.accepted = int(value);
        else if (key == "invalid")
            summary.invalid = int(value);
        else if (key == "duplicates")
            summary.duplicates = int(value);
        else if (key == "cfdi33")
            summary.cfdi33 = int(value);
        else if (key == "concepts")
            summary.concepts = int(value);
        else if (key == "bytes")
            summary.bytes = value;
    }
    // The count doubles as the number of files, since the marker is written only after every
    // document has been.
    summary.files = read_count;
    return read_seed == seed && read_count == count;
}

} // namespace kontaro::bench
