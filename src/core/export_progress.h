// How far an export has got, and the user's request to stop it: written by
// the thread that exports, read and cancelled from the window's.
#pragma once

#include <QtGlobal>

#include <atomic>

namespace kontaro {

class ExportProgress {
public:
    // The rows the export will write, before it writes the first.
    void set_rows(qint64 total) { _rows.store(total > 0 ? total : 0); }
    // One more row written. Throws ExportCancelled once cancel() was asked
    // for, so a long sheet stops within a few rows.
    void row_written();
    // The rows are written; packing them into the file has no measure of its own.
    void start_packing() { _packing.store(true); }
    // Throws ExportCancelled when cancel() was asked for.
    void check_cancelled() const;

    // Safe from any thread.
    void cancel() { _cancelled.store(true); }
    bool cancel_requested() const { return _cancelled.load(); }
    // Thousandths of the rows written, or -1 while the file is packed.
    int permille() const;

private:
    std::atomic<qint64> _rows{0};
    std::atomic<qint64> _written{0};
    std::atomic_bool _packing{false};
    std::atomic_bool _cancelled{false};
};

} // namespace kontaro
