/*
 * Reads and writes the window's state in one settings store, each value under its own key. Dialog
 * and table names are turned into keys by the same helpers for reading and for writing. A tab
 * index or a folder is checked when read, not when stored.
 */
#include "core/window_state.h"

#include "core/settings.h"

#include <QFileInfo>

namespace kontaro {

namespace {

const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kTabKey = QStringLiteral("window/tab");

// Dialog titles and table names hold spaces and accents; the keys keep only
// what every settings format stores as it is.
QString key_part(const QString& name)
{
    QString part;
    // Each other character becomes one "_", so "Año 1" gives "a_o_1"; names that differ only in
    // such characters or in case share a key.
    for (const QChar c : name)
        part += c.isLetterOrNumber() && c.unicode() < 128 ? c.toLower() : u'_';
    return part;
}

QString table_key(const QString& table)
{
    return QStringLiteral("tables/") + key_part(table) + QStringLiteral("/header");
}

QString folder_key(const QString& dialog)
{
    return QStringLiteral("folders/") + key_part(dialog);
}

} // namespace

WindowState::WindowState() : _store(Settings::ORGANIZATION, Settings::APPLICATION) {}

QByteArray WindowState::geometry() const
{
    return _store.value(kGeometryKey).toByteArray();
}

void WindowState::set_geometry(const QByteArray& geometry)
{
    _store.setValue(kGeometryKey, geometry);
}

int WindowState::last_tab(int tab_count) const
{
    bool ok = false;
    const int index = _store.value(kTabKey).toInt(&ok);
    return ok && index >= 0 && index < tab_count ? index : 0;
}

void WindowState::set_last_tab(int index)
{
    _store.setValue(kTabKey, index);
}

QByteArray WindowState::table_header(const QString& table) const
{
    return _store.value(table_key(table)).toByteArray();
}

void WindowState::set_table_header(const QString& table, const QByteArray& state)
{
    _store.setValue(table_key(table), state);
}

QString WindowState::last_folder(const QString& dialog) const
{
    const QString folder = _store.value(folder_key(dialog)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void WindowState::remember_folder(const QString& dialog, const QString& chosen)
{
    // An empty choice keeps the folder remembered before.
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    // A path that is not an existing folder counts as a file, so a file still to be saved gives
    // the folder it will lie in.
    _store.setValue(folder_key(dialog),
                    info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

} // namespace kontaro
