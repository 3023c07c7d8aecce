/*
 * Keeps the RFCs and the theme mode in QSettings, reading the store on each call and holding no
 * copy of its own. The current RFC and the list are separate keys: rfcs() reconciles them on
 * reading, and both set_rfc and remove_rfc start from its result, so an older store gains its list
 * on the first change. Each setter ends with sync() to write the change out at once.
 */
#include "core/settings.h"

#include <algorithm>

namespace kontaro {

namespace {
// The current RFC keeps the key it always had; the list lives beside it.
const QString kRfcKey = QStringLiteral("rfc");
const QString kRfcListKey = QStringLiteral("rfcs");
const QString kThemeModeKey = QStringLiteral("theme_mode");
} // namespace

Settings::Settings() : _store(ORGANIZATION, APPLICATION) {}

QString Settings::rfc() const
{
    return _store.value(kRfcKey, QString()).toString();
}

void Settings::set_rfc(const QString& rfc)
{
    QString stored = rfc.toUpper();
    QStringList list = rfcs();
    const QString key = stored.trimmed();
    // With "ABC1" stored, setting " abc1 " finds it and makes "ABC1" current; the list stays as it
    // is.
    const auto known = std::find_if(list.cbegin(), list.cend(),
                                    [&](const QString& other) { return other.trimmed() == key; });
    // One RFC is kept once, as first stored.
    if (known == list.cend())
        list.append(stored);
    else
        stored = *known;
    _store.setValue(kRfcKey, stored);
    _store.setValue(kRfcListKey, list);
    _store.sync();
}

QStringList Settings::rfcs() const
{
    QStringList list = _store.value(kRfcListKey).toStringList();
    // Setting an empty RFC, which means none is current, also puts an empty entry in the stored
    // list; it is dropped here.
    list.removeAll(QString());
    const QString current = rfc();
    if (!current.isEmpty() && !list.contains(current))
        list.prepend(current);
    return list;
}

bool Settings::remove_rfc(const QString& rfc)
{
    QStringList list = rfcs();
    if (!list.contains(rfc) || list.size() < 2)
        return false;
    list.removeAll(rfc);
    _store.setValue(kRfcListKey, list);
    // The current key still holds the old value at this point. Left unchanged, it would make
    // rfcs() put the removed RFC back at the front.
    if (this->rfc() == rfc)
        _store.setValue(kRfcKey, list.first());
    _store.sync();
    return true;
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
    // A missing value converts to 0 with ok false, so without ok it would pass for dark.
    return ok && value == 0 ? QStringLiteral("dark") : QStringLiteral("light");
#else
    return QStringLiteral("light");
#endif
}

} // namespace kontaro
