// Why a collected file was not read, or was read and set aside: one small,
// fixed catalogue of Spanish texts. The fixed part of each text comes first
// and any detail (line, element, UUID, the other file) after it, so that the
// texts group well when counted or sorted.
#pragma once

#include <QString>

#include <array>

namespace kontaro {

// What became of one collected file.
enum class FileResult : unsigned char {
    Read,      // its invoice (or payment receipt) is among the records
    Duplicate, // a readable invoice whose UUID an earlier file already gave
    NotRead,   // no invoice could be taken from it
    Metadata,  // a SAT metadata list: statuses, no invoice
};

// The reasons, in the order they are listed and counted. New reasons go at
// the end: their numbers are stable.
enum class FileReason : unsigned char {
    None,               // read
    Duplicate,          // "Duplicado de <UUID> (leído de <archivo>)"
    CannotOpen,         // the file could not be opened (detail: why)
    NotRegularFile,     // it stopped being a regular file after it was listed
    Empty,              // zero bytes
    TooLarge,           // past what one read can hold
    ReadError,          // open, but reading it failed (detail: why)
    Malformed,          // not well-formed XML (detail: line and the parser's message)
    DeclaresEntities,   // refused before any entity could be expanded
    DeclaresAttributes, // refused: a DTD would supply or reshape values
    NoNamespace,        // the root element binds no CFDI namespace (detail: its name)
    PaymentReceipt,     // a stamped type "P" document without a payments complement
    NoStamp,            // no TimbreFiscalDigital under Complemento
    StampWithoutUuid,   // a stamp whose UUID is missing or empty
    OutOfMemory,        // the file did not fit in memory
    PaymentUnreadable,  // a payments complement without a usable Pago (detail: what)
    PaymentRead,        // read as a payment receipt (detail: its UUID)
    ArchiveDamaged,     // a ZIP package that cannot be opened (detail: why)
    ArchiveTooLarge,    // a ZIP package past the limits of a whole archive (detail: which)
    MemberDamaged,      // a member of a readable package that cannot be read (detail: why)
    MemberTooLarge,     // a member past the size limit of one member
    ZipBomb,            // a member compressed past the ratio limit (detail: the ratio)
    MemberEncrypted,    // a member protected with a password
    NestedArchive,      // a ZIP inside a ZIP: never opened
    SatMetadata,        // a SAT metadata list (detail: what it holds)
    Cancelled,          // read, but cancelled per the SAT metadata (detail: when)
    OlderVersion,       // a CFDI older than 3.3 or a CFD (detail: which, shown first)
};

inline constexpr int kFileReasonCount = int(FileReason::OlderVersion) + 1;

// "Leído", "Duplicado", "No leído" or "Metadatos SAT".
QString file_result_label(FileResult result);
// The same in lower case, as the command line and its JSON write it.
QString file_result_key(FileResult result);
// The reason's fixed text, without detail; empty for FileReason::None.
QString file_reason_label(FileReason reason);
// Read for None, PaymentRead and Cancelled (the record is among those read),
// Duplicate for Duplicate, Metadata for SatMetadata, NotRead for everything
// else.
FileResult file_result_of(FileReason reason);
// The full text: the fixed part, then the detail when there is one. An older
// version names itself first ("CFDI 3.2: versión anterior no soportada"),
// as users speak of these documents; its fixed part still tells the reason.
QString file_reason_text(FileReason reason, const QString& detail);

// Files per reason, indexed by int(FileReason).
using FileReasonCounts = std::array<int, kFileReasonCount>;

} // namespace kontaro
