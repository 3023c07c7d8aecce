// Collecting XML files and reading them on a worker thread of the scanner's own.
#pragma once

#include "models.h"

#include <QObject>
#include <QStringList>

class QThread;

namespace kontaro {

// The .xml files (extension in any case) named by or found under `paths`,
// in the order of the walk: a directory's own files first, then each
// sub-directory. Links to directories inside a walk are not followed.
QStringList _collect_xml_files(const QStringList& paths);

class XMLScanner : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(XMLScanner)
public:
    XMLScanner(const QStringList& paths, const QString& user_rfc);
    // Stops a running scan and waits for its thread.
    ~XMLScanner() override;

    const QStringList& paths() const { return _paths; }
    const QString& user_rfc() const { return _user_rfc; }

    // Creates the worker thread, moves the scanner to it and starts the run.
    void start();
    // Asks a running scan to stop after the file at hand: it emits nothing
    // more and its thread ends. Safe from the GUI thread at any time.
    void stop();
    // Blocks until the worker thread has ended (true) or the timeout passed.
    bool wait(unsigned long milliseconds = ULONG_MAX);
    bool is_running() const;

signals:
    void progress(int processed, int invalid, int duplicates, int cfdi33, int total);
    void finished(const kontaro::CfdiList& cfdis, const kontaro::ConceptoList& concepts);

private:
    void _run();

    QStringList _paths;
    QString _user_rfc;
    QThread* _thread = nullptr;
};

}  // namespace kontaro
