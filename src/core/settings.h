// The per-user settings store: the user's RFCs and the theme mode.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

namespace kontaro {

class Settings {
public:
    static inline const QString ORGANIZATION = QStringLiteral("Zorvek");
    static inline const QString APPLICATION = QStringLiteral("Kontaro");

    Settings();

    // The current RFC, empty when none; stored upper-cased. Setting it also
    // adds it to rfcs(); when an RFC that differs only in blanks is there,
    // that one becomes current instead.
    QString rfc() const;
    void set_rfc(const QString& rfc);

    // Every RFC the user keeps, in the order added, each as stored; the
    // current one is always among them (first, when settings written before
    // the list existed hold only the current one).
    QStringList rfcs() const;
    // Forgets `rfc` (as stored). The last RFC cannot be removed (false). When
    // the current one goes, the first that remains becomes current.
    bool remove_rfc(const QString& rfc);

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
