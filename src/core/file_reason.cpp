/*
 * Holds the Spanish texts for results and reasons, and the mapping that reduces a reason to one of
 * the four results. A file stores only its reason; its result comes from file_result_of() and its
 * full text from file_reason_text(), which joins the fixed label and the detail.
 */
#include "core/file_reason.h"

namespace kontaro {

QString file_result_label(FileResult result)
{
    // NotRead leaves the switch for the return below it, which also serves a value outside the
    // enum.
    switch (result) {
    case FileResult::Read:
        return QStringLiteral("Leído");
    case FileResult::Duplicate:
        return QStringLiteral("Duplicado");
    case FileResult::Metadata:
        return QStringLiteral("Metadatos SAT");
    case FileResult::NotRead:
        break;
    }
    return QStringLiteral("No leído");
}

QString file_result_key(FileResult result)
{
    // Lowering this label would give "metadatos sat", so its key is set apart as one word; the
    // others become "leído", "duplicado" and "no leído".
    if (result == FileResult::Metadata)
        return QStringLiteral("metadatos");
    return file_result_label(result).toLower();
}

QString file_reason_label(FileReason reason)
{
    // The switch has no default, so a compiler that checks enum switches can report a new reason
    // left without a text. A value outside the enum gets the empty text at the end.
    switch (reason) {
    case FileReason::None:
        return {};
    case FileReason::Duplicate:
        return QStringLiteral("Duplicado");
    case FileReason::CannotOpen:
        return QStringLiteral("No se pudo abrir el archivo");
    case FileReason::NotRegularFile:
        return QStringLiteral("No es un archivo regular");
    case FileReason::Empty:
        return QStringLiteral("Archivo vacío");
    case FileReason::TooLarge:
        return QStringLiteral("Archivo de más de 2 GB");
    case FileReason::ReadError:
        return QStringLiteral("No se pudo leer el archivo");
    case FileReason::Malformed:
        return QStringLiteral("XML mal formado");
    case FileReason::DeclaresEntities:
        return QStringLiteral("Declara entidades XML: no se lee por seguridad");
    case FileReason::DeclaresAttributes:
        return QStringLiteral("Declara atributos en una DTD: no se lee por seguridad");
    case FileReason::NoNamespace:
        return QStringLiteral("Sin espacio de nombres CFDI en el elemento raíz");
    // This is the receipt that lacks its payments complement; one that was read has PaymentRead,
    // further down.
    case FileReason::PaymentReceipt:
        return QStringLiteral("Complemento de pago ausente");
    case FileReason::NoStamp:
        return QStringLiteral("Sin timbre fiscal digital");
    case FileReason::StampWithoutUuid:
        return QStringLiteral("Timbre sin UUID");
    case FileReason::OutOfMemory:
        return QStringLiteral("Memoria insuficiente para leerlo");
    case FileReason::PaymentUnreadable:
        return QStringLiteral("Complemento de pago ilegible");
    case FileReason::PaymentRead:
        return QStringLiteral("Comprobante de pago");
    case FileReason::ArchiveDamaged:
        return QStringLiteral("Paquete ZIP dañado");
    case FileReason::ArchiveTooLarge:
        return QStringLiteral("Paquete ZIP demasiado grande: no se abre");
    case FileReason::MemberDamaged:
        return QStringLiteral("Archivo dañado dentro del ZIP");
    case FileReason::MemberTooLarge:
        return QStringLiteral("Archivo de más de 100 MiB dentro del ZIP: no se extrae");
    case FileReason::ZipBomb:
        return QStringLiteral("Posible bomba ZIP: compresión excesiva, no se extrae");
    case FileReason::MemberEncrypted:
        return QStringLiteral("Archivo cifrado dentro del ZIP: no se puede leer");
    case FileReason::NestedArchive:
        return QStringLiteral("ZIP dentro de otro ZIP: no se abre");
    case FileReason::SatMetadata:
        return QStringLiteral("Metadatos SAT");
    case FileReason::Cancelled:
        return QStringLiteral("Cancelado");
    case FileReason::OlderVersion:
        return QStringLiteral("Versión anterior no soportada");
    }
    return {};
}

FileResult file_result_of(FileReason reason)
{
    // PaymentRead and Cancelled have texts of their own and still count as read. Cancelled must
    // stay here, because file_list_row() takes a record for each invoice read, and leaving one out
    // would shift the UUIDs that follow.
    if (reason == FileReason::None || reason == FileReason::PaymentRead ||
        reason == FileReason::Cancelled)
        return FileResult::Read;
    if (reason == FileReason::SatMetadata)
        return FileResult::Metadata;
    // A reason not named in this function ends as NotRead, so a new reason that means a file was
    // read has to be added above.
    return reason == FileReason::Duplicate ? FileResult::Duplicate : FileResult::NotRead;
}

QString file_reason_text(FileReason reason, const QString& detail)
{
    const QString label = file_reason_label(reason);
    // Without a detail an older version also keeps its label as it stands, capital included.
    if (detail.isEmpty())
        return label;
    // "CFDI 3.2: versión anterior no soportada": the version leads, and the
    // fixed part, no longer first, goes on in lower case.
    if (reason == FileReason::OlderVersion)
        return detail + u": " + label.front().toLower() + QStringView(label).mid(1);
    // Only a space joins the two parts, so any punctuation comes with the detail: Malformed with
    // "línea 3" gives "XML mal formado línea 3".
    return label + u' ' + detail;
}

} // namespace kontaro
