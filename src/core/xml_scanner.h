// Collecting XML files and reading them on a worker thread of the scanner's own.
#pragma once

#include "core/file_outcomes.h"
#include "core/payment_records.h"
#include "core/records.h"
#include "core/sat_metadata.h"

#include <QMutex>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <climits>

class QThread;

namespace kontaro {

// Reads, de-duplicates and classifies the files of `paths` (XML invoices and
// payment receipts, ZIP packages of them and SAT metadata lists) on a thread
// of its own and reports through signals queued to the receivers' threads:
// `progress` once per file in collection order (a package's members count
// one each), then `payments_read`, `sat_metadata` and `finished` once each,
// in that order. A scanner serves one run.
class XMLScanner : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(XMLScanner)
public:
    XMLScanner(const QStringList& paths, const QString& user_rfc);
    // Stops a running scan and waits for its thread; safe at any time from
    // the thread that created the scanner. deleteLater() serves only while
    // the scan runs (the scanner lives on its worker thread until then).
    ~XMLScanner() override;

    const QStringList& paths() const { return _paths; }
    const QString& user_rfc() const { return _user_rfc; }

    // Threads that read files while the scanner's own thread keeps order,
    // de-duplicates and classifies; 1 reads one file at a time on the
    // scanner's thread. Every core by default. Set before start().
    void set_reader_threads(int count);
    int reader_threads() const { return _reader_threads; }

    // How often a window or a terminal needs to hear of a scan to look live.
    static constexpr std::chrono::milliseconds kLiveProgressInterval{50};
    // With an interval, `progress` comes for the first file, then for a file
    // only once `interval` has passed since the last report, and always for
    // the last file; each report counts every file before it. Zero, the
    // default, reports every file. A report queued to another thread wakes
    // that thread: at thousands of files a second that cost a two-core scan
    // a fifth of its time. Set before start().
    void set_progress_interval(std::chrono::milliseconds interval);

    // Creates the worker thread, moves the scanner to it and starts the run.
    // Does nothing on a second call.
    void start();
    // Asks a running scan to stop after the file at hand. Once stop() has
    // returned the scanner emits nothing more (signals queued before may
    // still be delivered), and its thread ends soon after. Safe from any
    // thread at any time, also before start().
    void stop();
    // Blocks until the worker thread has ended (true) or the timeout passed.
    bool wait(unsigned long milliseconds = ULONG_MAX);
    // True from start() until the worker thread has ended.
    bool is_running() const;

signals:
    void progress(int processed, int invalid, int duplicates, int cfdi33, int total);
    // The payment receipts read, de-duplicated by UUID among themselves as
    // invoices are, labelled for the user's RFC.
    void payments_read(const kontaro::PaymentList& payments);
    // The SAT metadata lists of the load, merged (empty without any); emitted
    // once, just before `finished`.
    void sat_metadata(const kontaro::SatMetadata& metadata);
    // `outcomes` tells what became of every collected file, in collection
    // order; invoices cancelled per the metadata are marked there.
    void finished(const kontaro::CfdiList& cfdis, const kontaro::ConceptoList& concepts,
                  const kontaro::FileOutcomes& outcomes);

private:
    void _run();
    void _scan();
    // Emits through `emit_signal` unless a stop was requested; stop() waits
    // for an emission in course, so nothing is emitted after it returns.
    template <typename EmitSignal> bool _emit_unless_stopped(EmitSignal&& emit_signal);

    QStringList _paths;
    QString _user_rfc;
    int _reader_threads;
    std::chrono::milliseconds _progress_interval{0};
    QThread* _thread = nullptr;
    std::atomic_bool _stop_requested{false};
    QRecursiveMutex _emit_mutex;
};

} // namespace kontaro
