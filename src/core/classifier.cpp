#include "core/classifier.h"

#include <algorithm>

namespace kontaro {

QString normalized_rfc(const QString& rfc)
{
    return rfc.trimmed().toUpper();
}

namespace {

bool is_ascii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// normalized_rfc(rfc) == user, without building the normalized text: RFCs
// are ASCII, and relabelling a whole load compares two of them per record.
// Other texts take the exact path (upper-casing may change their length).
bool is_rfc(const QString& rfc, const QString& user)
{
    const QStringView trimmed = QStringView(rfc).trimmed();
    if (!is_ascii(trimmed))
        return normalized_rfc(rfc) == user;
    if (trimmed.size() != user.size())
        return false;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        char16_t c = trimmed[i].unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - (u'a' - u'A'));
        if (c != user[i].unicode())
            return false;
    }
    return true;
}

// tipo.toUpper() == `upper`, an ASCII capital ("ı" upper-cases to "I" too,
// hence the exact path).
bool is_type(const QString& tipo, char16_t upper)
{
    if (tipo.size() == 1 && (tipo[0] == upper || tipo[0] == char16_t(upper + (u'a' - u'A'))))
        return true;
    if (is_ascii(tipo))
        return false;
    return tipo.toUpper() == QStringView(&upper, 1);
}

// `user` is normalized and not empty.
const QString& label_for(const CFDI& cfdi, const QString& user)
{
    if (!is_type(cfdi.tipo, u'I'))
        return kNoClasificado;
    if (is_rfc(cfdi.emisor_rfc, user))
        return kIngresos;
    if (is_rfc(cfdi.receptor_rfc, user))
        return kEgresos;
    return kNoClasificado;
}

} // namespace

QString classify_cfdi(const CFDI& cfdi, const QString& user_rfc)
{
    const QString user = normalized_rfc(user_rfc);
    if (user.isEmpty())
        return kNoClasificado;
    return label_for(cfdi, user);
}

CfdiList classify_all(CfdiList cfdis, const QString& user_rfc)
{
    // Only a record whose label changes is written to: a shared list already
    // labelled for this RFC (a load's, most of all) comes back without a copy
    // of its records, which with a million invoices would be half a gigabyte.
    for (qsizetype i = 0; i < cfdis.size(); ++i) {
        QString label = classify_cfdi(cfdis.at(i), user_rfc);
        if (label != cfdis.at(i).clasificacion)
            cfdis[i].clasificacion = std::move(label);
    }
    return cfdis;
}

RecordLabels label_all(const CfdiList& cfdis, const QString& user_rfc)
{
    const QString user = normalized_rfc(user_rfc);
    RecordLabels labels(size_t(cfdis.size()), kNoClasificado);
    if (user.isEmpty())
        return labels;
    for (qsizetype i = 0; i < cfdis.size(); ++i)
        labels[size_t(i)] = label_for(cfdis[i], user);
    return labels;
}

CreditNoteSide credit_note_side(const CFDI& cfdi, const QString& normalized_user_rfc)
{
    if (normalized_user_rfc.isEmpty() || !is_type(cfdi.tipo, u'E'))
        return CreditNoteSide::None;
    if (is_rfc(cfdi.emisor_rfc, normalized_user_rfc))
        return CreditNoteSide::Emitida;
    if (is_rfc(cfdi.receptor_rfc, normalized_user_rfc))
        return CreditNoteSide::Recibida;
    return CreditNoteSide::None;
}

} // namespace kontaro
