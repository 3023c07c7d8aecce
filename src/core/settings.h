// The per-user settings store: the user's RFC and the theme mode.
#pragma once

#include <QSettings>
#include <QString>

namespace kontaro {

class Settings {
public:
    static inline const QString ORGANIZATION = QStringLiteral("Zorvek");
    static inline const QString APPLICATION = QStringLiteral("Kontaro");

    Settings();

    // The stored RFC, empty when none; stored upper-cased.
    QString rfc() const;
    void set_rfc(const QString& rfc);

    // "system", "light" or "dark" ("system" when nothing is stored); writing
    // any other value stores "system".
    QString theme_mode() const;
    void set_theme_mode(const QString& mode);

    // The effective theme, worked out afresh on every read.
    QString theme() const;

private:
    QSettings _store;
};

// "dark" when the Windows desktop has light apps turned off; "light" on any
// other system and on any failure to read the setting.
QString detect_windows_theme();

} // namespace kontaro
