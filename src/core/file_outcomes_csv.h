// The list of a load's files as CSV text: UTF-8, a header row, fields quoted
// as RFC 4180 asks (only where needed), lines ended by CRLF.
#pragma once

#include "core/file_outcomes.h"
#include "core/records.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kontaro {

// Appends one CSV record of `fields`.
void append_csv_row(QByteArray& out, const QStringList& fields);

// The header and columns every file list uses: Archivo, Resultado, Motivo, UUID.
QStringList file_list_header();

// The row of file `index`. Walk the files in order from 0 with `next_record`
// starting at 0: it tracks which record each file read gave.
QStringList file_list_row(const FileOutcomes& outcomes, qsizetype index, const CfdiList& cfdis,
                          qsizetype& next_record);

// One row per collected file, in collection order: path, result, reason
// text and the UUID when known (the record's for a file read, the
// duplicate's own for a duplicate). `cfdis` are the load's records.
QList<QStringList> file_list_rows(const FileOutcomes& outcomes, const CfdiList& cfdis);

// The whole list as CSV text, header first.
QByteArray file_list_csv(const FileOutcomes& outcomes, const CfdiList& cfdis);

} // namespace kontaro
