#include "core/settings.h"

namespace kontaro {

namespace {
const QString kRfcKey = QStringLiteral("rfc");
const QString kThemeModeKey = QStringLiteral("theme_mode");
} // namespace

Settings::Settings() : _store(ORGANIZATION, APPLICATION) {}

QString Settings::rfc() const
{
    return _store.value(kRfcKey, QString()).toString();
}

void Settings::set_rfc(const QString& rfc)
{
    _store.setValue(kRfcKey, rfc.toUpper());
    _store.sync();
}

QString Settings::theme_mode() const
{
    return _store.value(kThemeModeKey, QStringLiteral("system")).toString();
}

void Settings::set_theme_mode(const QString& mode)
{
    const bool known = mode == QLatin1String("system") || mode == QLatin1String("light") ||
                       mode == QLatin1String("dark");
    _store.setValue(kThemeModeKey, known ? mode : QStringLiteral("system"));
    _store.sync();
}

QString Settings::theme() const
{
    const QString mode = theme_mode();
    return mode == QLatin1String("system") ? detect_windows_theme() : mode;
}

QString detect_windows_theme()
{
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    bool ok = false;
    const int value = personalize.value(QStringLiteral("AppsUseLightTheme")).toInt(&ok);
    return ok && value == 0 ? QStringLiteral("dark") : QStringLiteral("light");
#else
    return QStringLiteral("light");
#endif
}

} // namespace kontaro
