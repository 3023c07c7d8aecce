/*
 * Runs one job at a time on the pool and turns its return value or exception into an Outcome. The
 * watcher brings that back to this object's thread, where it is emitted. The worker never touches
 * `_running`; it shares just the progress object, through which cancel() reaches it.
 */
#include "gui/background_export.h"

#include "core/export_error.h"

#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <new>

namespace kontaro {

BackgroundExport::BackgroundExport(QObject* parent) : QObject(parent)
{
    connect(&_watcher, &QFutureWatcherBase::finished, this, [this] {
        // wait() has already cleared the flag, so the late notification is dropped.
        if (!_running)
            return;
        // Cleared before the signal, so a slot may call start() again.
        _running = false;
        const Outcome outcome = _watcher.future().result();
        emit finished(outcome.failure, outcome.cancelled, outcome.notice);
    });
}

BackgroundExport::~BackgroundExport()
{
    // Must precede wait(), which would otherwise block for the full export.
    cancel();
    wait();
}

bool BackgroundExport::start(Job job)
{
    if (_running)
        return false;
    _running = true;
    _progress = std::make_shared<ExportProgress>();
    _watcher.setFuture(QtConcurrent::run([job = std::move(job), progress = _progress] {
        Outcome outcome;
        try {
            outcome.notice = job(*progress);
        } catch (const ExportCancelled&) {
            outcome.cancelled = true;
        } catch (const ExportError& e) {
            outcome.failure = e.description();
        } catch (const std::bad_alloc&) {
            outcome.failure = QStringLiteral("No hay memoria suficiente. Cierre otros programas e "
                                             "inténtelo de nuevo.");
        } catch (const std::exception& e) {
            outcome.failure = QString::fromUtf8(e.what());
        }
        return outcome;
    }));
    return true;
}

void BackgroundExport::cancel()
{
    if (_running && _progress)
        _progress->cancel();
}

void BackgroundExport::wait()
{
    if (!_running)
        return;
    _watcher.waitForFinished();
    _running = false;
}

int BackgroundExport::permille() const
{
    // 0 before the first start(); once a job ends, its progress stays readable until the next.
    return _progress ? _progress->permille() : 0;
}

} // namespace kontaro
