// Writing a file so that it appears whole or not at all: the workbook, the
// report and the command's JSON all replace their target this way.
#pragma once

#include <QByteArray>
#include <QString>

namespace kontaro {

// The data goes to a hidden temporary file beside the target, which takes
// the target's place only once it is complete and on disk: on any failure a
// previous file of that name stays as it was, and no partly written file
// remains. Each step reports failure by returning false, with the system's
// error number in error(), so that each caller can word it for its users.
class AtomicFile {
public:
    // Saving over a link updates the file it points to, as an editor would;
    // target() is that file's absolute path.
    explicit AtomicFile(const QString& filename);
    // Removes the temporary file unless committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const QString& target() const { return _target; }

    // Creates the temporary file and keeps it open for write(). Refuses a
    // target that is a folder (EISDIR) or a file marked read-only (EACCES):
    // replacing it would succeed, but the mark is the user's to respect.
    bool open();
    // Where the data goes until commit(); for libraries that write a file by
    // its name, after close().
    const QString& temporary_path() const { return _path; }
    // Lets go of the temporary file, so that another writer may open it.
    void close();

    // Appends all of `data`; a short write (a full disk) is a failure.
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& data) { return write(data.constData(), data.size()); }

    // Makes the written data durable.
    bool sync();
    // Syncs if not done yet, gives the temporary file the permissions of the
    // file it replaces, and puts it in the target's place.
    bool commit();

    // The errno value of the last failure.
    int error() const { return _error; }
    // The system's text for error(), as Qt's own file classes word it.
    QString error_string() const;

private:
    bool _fail(int error);

    QString _target;
    QString _path;
    int _fd = -1;
    int _error = 0;
    bool _synced = false;
    bool _committed = false;
};

} // namespace kontaro
