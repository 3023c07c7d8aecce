// What the exports throw: a failure described for the user, or the user's stop.
#pragma once

#include <QString>

#include <stdexcept>

namespace kontaro {

// A failure of an export, described for the user (Spanish, names the file
// and what to do about it).
class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString& description)
        : std::runtime_error(description.toStdString()), _description(description)
    {
    }
    const QString& description() const { return _description; }

private:
    QString _description;
};

// The user stopped the export; nothing was written and an earlier file of
// that name is as it was.
class ExportCancelled : public ExportError {
public:
    ExportCancelled() : ExportError(QStringLiteral("Exportación cancelada.")) {}
};

} // namespace kontaro
