// The one exception the exports throw: a failure described for the user.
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

} // namespace kontaro
