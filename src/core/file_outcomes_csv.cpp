/*
 * Builds the list of a load's files as rows of text and writes rows as CSV bytes. file_list_csv()
 * writes the header and then what file_list_rows() returns, which hands one record counter through
 * its calls of file_list_row(), since files and records are matched by order alone.
 */
#include "core/file_outcomes_csv.h"

namespace kontaro {

void append_csv_row(QByteArray& out, const QStringList& fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        const QByteArray field = fields.at(i).toUtf8();
        const bool quote = field.contains(',') || field.contains('"') || field.contains('\n') ||
                           field.contains('\r');
        if (!quote) {
            out += field;
            continue;
        }
        out += '"';
        // A quote inside a quoted field is doubled: a"b is written as "a""b". Going byte by byte
        // cannot split a letter, as UTF-8 uses no ASCII byte inside a longer character.
        for (const char c : field) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
}

QStringList file_list_header()
{
    return {QStringLiteral("Archivo"), QStringLiteral("Resultado"), QStringLiteral("Motivo"),
            QStringLiteral("UUID")};
}

QStringList file_list_row(const FileOutcomes& outcomes, qsizetype index, const CfdiList& cfdis,
                          qsizetype& next_record)
{
    const FileResult result = outcomes.result(index);
    QString uuid;
    // A payment receipt also has the result Read, so it is tested first: otherwise it would use up
    // an invoice's record and shift the UUIDs of the files after it.
    if (outcomes.reason(index) == FileReason::PaymentRead)
        uuid = outcomes.payment_uuid(index);
    else if (result == FileResult::Read)
        uuid = next_record < cfdis.size() ? cfdis.at(next_record++).uuid : QString();
    else if (result == FileResult::Duplicate)
        uuid = outcomes.duplicate_uuid(index);
    return {outcomes.path(index), file_result_label(result), outcomes.reason_text(index), uuid};
}

QList<QStringList> file_list_rows(const FileOutcomes& outcomes, const CfdiList& cfdis)
{
    QList<QStringList> rows;
    rows.reserve(outcomes.size());
    qsizetype next_record = 0;
    for (qsizetype i = 0; i < outcomes.size(); ++i)
        rows.append(file_list_row(outcomes, i, cfdis, next_record));
    return rows;
}

QByteArray file_list_csv(const FileOutcomes& outcomes, const CfdiList& cfdis)
{
    QByteArray out;
    append_csv_row(out, file_list_header());
    for (const QStringList& row : file_list_rows(outcomes, cfdis))
        append_csv_row(out, row);
    return out;
}

} // namespace kontaro
