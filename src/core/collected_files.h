// The files a load collected from the chosen paths, in collection order.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kontaro {

// Each file is kept as its folder (shared by the folder's files) and its
// name, both as the system gives them: a name is never decoded to text and
// encoded back before it is opened, which would change the bytes of a name
// that is not UTF-8 and leave its file unopenable. A folder's text is decoded
// once, for the lists.
class CollectedFiles {
public:
    // The files appended next are in `folder`: its path as the system gives
    // it, ending in "/", or empty for names that are relative paths.
    void enter_folder(const QByteArray& folder);
    // A file named `name` (not containing "/") in the folder entered last.
    void append_name(const char* name, qsizetype length);
    // A file given by its whole path.
    void append_path(const QByteArray& path);

    qsizetype size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.isEmpty(); }

    // The folder of file `index` as the system gives it, ending in "/"
    // unless empty, and as text.
    const QByteArray& folder(qsizetype index) const;
    const QString& folder_text(qsizetype index) const;
    // The file's name, followed by a zero byte; and its bytes alone.
    const char* name(qsizetype index) const;
    QByteArrayView name_bytes(qsizetype index) const;

    QByteArray native_path(qsizetype index) const;
    QString path(qsizetype index) const;
    QStringList paths() const;

private:
    struct Folder {
        QByteArray native;
        QString text;
    };
    struct Entry {
        qsizetype folder;
        qsizetype name_start; // in _names
    };

    QList<Folder> _folders;
    QByteArray _names; // each name followed by a zero byte
    QList<Entry> _entries;
};

} // namespace kontaro
