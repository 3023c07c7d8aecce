/*
 * Packs file names end to end in one buffer, with an entry per file holding its folder's index and
 * its name's start. Appending links a file to the folder entered last, and the accessors put the
 * two together again. Entries follow the buffer's order, so the next entry's start bounds a name.
 */
#include "core/collected_files.h"

#include <QFile>

namespace kontaro {

void CollectedFiles::enter_folder(const QByteArray& folder)
{
    // Only the last folder is compared, so one entered again after another folder is stored twice.
    if (!_folders.isEmpty() && _folders.constLast().native == folder)
        return;
    _folders.append(Folder{folder, QFile::decodeName(folder)});
}

void CollectedFiles::append_name(const char* name, qsizetype length)
{
    if (_folders.isEmpty())
        enter_folder(QByteArray());
    // The buffer's size must be read before the name is added: it is where the name will start.
    _entries.append(Entry{_folders.size() - 1, _names.size()});
    _names.append(name, length);
    _names.append('\0');
}

void CollectedFiles::append_path(const QByteArray& path)
{
    // Without a slash this is -1: the folder is empty and the whole path is the name.
    const qsizetype slash = path.lastIndexOf('/');
    enter_folder(path.left(slash + 1));
    append_name(path.constData() + slash + 1, path.size() - slash - 1);
}

const QByteArray& CollectedFiles::folder(qsizetype index) const
{
    return _folders.at(_entries.at(index).folder).native;
}

const QString& CollectedFiles::folder_text(qsizetype index) const
{
    return _folders.at(_entries.at(index).folder).text;
}

const char* CollectedFiles::name(qsizetype index) const
{
    return _names.constData() + _entries.at(index).name_start;
}

QByteArrayView CollectedFiles::name_bytes(qsizetype index) const
{
    const qsizetype start = _entries.at(index).name_start;
    const qsizetype end = index + 1 < size() ? _entries.at(index + 1).name_start : _names.size();
    return QByteArrayView(_names.constData() + start, end - start - 1);
}

QByteArray CollectedFiles::native_path(qsizetype index) const
{
    return folder(index) + name_bytes(index);
}

QString CollectedFiles::path(qsizetype index) const
{
    return folder_text(index) + QString::fromUtf8(name_bytes(index));
}

QStringList CollectedFiles::paths() const
{
    QStringList paths;
    paths.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        paths.append(path(i));
    return paths;
}

} // namespace kontaro
