/*
 * Writes a file so that its target keeps the old content until the new one is complete: bytes go
 * to a temporary file in the same folder, which is flushed to disk and then renamed over the
 * target. The order is open, write, then commit, which syncs if that has not been done and closes
 * the descriptor. Destruction without a successful commit deletes the temporary file. Failing
 * steps pass an errno value to _fail, which keeps it for error_string and returns false.
 */
#include "core/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kontaro {

namespace {

#ifdef Q_OS_WIN
int open_new_file(const QString& path)
{
    return _wopen(reinterpret_cast<const wchar_t*>(path.utf16()),
                  _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int open_for_sync(const QString& path)
{
    // _commit needs a descriptor with write access, so read-only mode would not do here.
    return _wopen(reinterpret_cast<const wchar_t*>(path.utf16()), _O_RDWR | _O_BINARY);
}
qint64 write_some(int fd, const char* data, qint64 size)
{
    // _write takes a 32-bit count and returns an int, so one call is capped at 1 GiB; the loop in
    // AtomicFile::write sends the rest.
    return _write(fd, data, static_cast<unsigned int>(std::min<qint64>(size, 1 << 30)));
}
int sync_file(int fd)
{
    return _commit(fd);
}
int close_file(int fd)
{
    return _close(fd);
}

// Replaces `target` by `source`; returns 0 or an errno value.
int replace_file(const QString& source, const QString& target)
{
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(source.utf16()),
                    reinterpret_cast<const wchar_t*>(target.utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    switch (GetLastError()) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_ACCESS_DENIED:
        // Windows gives this code for several causes; checking the target tells a folder from a
        // file that cannot be replaced now.
        return QFileInfo(target).isDir() ? EISDIR : EBUSY;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}
void copy_permissions(const QString& /*from*/, const QString& /*to*/) {}
#else
// O_EXCL makes an existing name fail with EEXIST instead of being opened, which AtomicFile::open
// relies on to try another name.
int open_new_file(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  0666);
}
int open_for_sync(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
}
qint64 write_some(int fd, const char* data, qint64 size)
{
    return ::write(fd, data, static_cast<size_t>(size));
}
int sync_file(int fd)
{
    return ::fsync(fd);
}
int close_file(int fd)
{
    return ::close(fd);
}

int replace_file(const QString& source, const QString& target)
{
    return ::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) ==
                   0
               ? 0
               : errno;
}

// A replaced file keeps the mode of the one it replaces (the temporary
// file was created with the default mode for new files).
void copy_permissions(const QString& from, const QString& to)
{
    struct stat info;
    if (::stat(QFile::encodeName(from).constData(), &info) == 0)
        ::chmod(QFile::encodeName(to).constData(), info.st_mode & 07777);
}
#endif

// Follows a symbolic link so that the rename replaces the file it points to, not the link itself.
// A dangling link has no canonical path, so its stated target is used.
QString resolve_links(const QString& filename)
{
    const QFileInfo info(filename);
    if (!info.isSymLink())
        return info.absoluteFilePath();
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

} // namespace

AtomicFile::AtomicFile(const QString& filename) : _target(resolve_links(filename)) {}

AtomicFile::~AtomicFile()
{
    close();
    if (!_committed && !_path.isEmpty())
        QFile::remove(_path);
}

bool AtomicFile::open()
{
    const QFileInfo info(_target);
    if (info.isDir())
        return _fail(EISDIR);
    // A rename depends on the folder's permissions under POSIX, so without this check a read-only
    // target could be replaced.
    if (info.exists() && !info.isWritable())
        return _fail(EACCES);
    const QString folder = info.absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For report.xlsx and the random value 0x2a this gives .report.xlsx.0000002a.tmp. Only a
        // name collision leads to another attempt.
        const QString name =
            QStringLiteral(".%1.%2.tmp")
                .arg(info.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QString path = QDir(folder).filePath(name);
        _fd = open_new_file(path);
        if (_fd >= 0) {
            _path = path;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    return _fail(errno);
}

void AtomicFile::close()
{
    if (_fd >= 0)
        close_file(_fd);
    _fd = -1;
}

bool AtomicFile::write(const char* data, qint64 size)
{
    if (_fd < 0)
        return _fail(EBADF);
    while (size > 0) {
        const qint64 written = write_some(_fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        // Zero bytes written with data left counts as a full disk, which also keeps the loop from
        // spinning forever.
        if (written <= 0)
            return _fail(written < 0 ? errno : ENOSPC);
        data += written;
        size -= written;
    }
    return true;
}

bool AtomicFile::sync()
{
    // After close() the file is reopened by path, and that extra descriptor is closed here again.
    const int fd = _fd >= 0 ? _fd : open_for_sync(_path);
    if (fd < 0 || sync_file(fd) != 0) {
        // Saved first because close_file may overwrite errno.
        const int error = errno;
        if (fd >= 0 && fd != _fd)
            close_file(fd);
        return _fail(error);
    }
    if (fd != _fd)
        close_file(fd);
    _synced = true;
    return true;
}

bool AtomicFile::commit()
{
    if (!_synced && !sync())
        return false;
    // Windows normally refuses to rename an open file. The mode is copied before the rename, so
    // the target does not appear with default permissions first.
    close();
    if (QFileInfo::exists(_target))
        copy_permissions(_target, _path);
    if (const int error = replace_file(_path, _target))
        return _fail(error);
    _committed = true;
    return true;
}

QString AtomicFile::error_string() const
{
    return qt_error_string(_error);
}

bool AtomicFile::_fail(int error)
{
    _error = error;
    return false;
}

} // namespace kontaro
