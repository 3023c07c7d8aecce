// An export that runs on the thread pool while the window stays responsive.
#pragma once

#include "core/export_progress.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace kontaro {

class BackgroundExport : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackgroundExport)
public:
    // Writes the file, reporting to the progress it is given; throws
    // ExportError (or ExportCancelled) as the exports do. Returns what the
    // user should learn besides that the file was saved, or an empty text.
    using Job = std::function<QString(ExportProgress&)>;

    explicit BackgroundExport(QObject* parent = nullptr);
    // Cancels a running export and waits for it: its file is then never written.
    ~BackgroundExport() override;

    // Starts `job` on the thread pool; false while another one runs.
    bool start(Job job);
    bool is_running() const { return _running; }
    // Asks the running export to stop; it ends with `cancelled` soon after.
    void cancel();
    // Blocks until the running export, if any, has ended; its signal is not sent.
    void wait();
    // Thousandths done, or -1 while no measure is available.
    int permille() const;

signals:
    // Once per start(): `failure` is empty on success, else the description
    // for the user; `cancelled` when the user stopped it; `notice` is what
    // the job returned.
    void finished(const QString& failure, bool cancelled, const QString& notice);

private:
    struct Outcome {
        QString failure;
        bool cancelled = false;
        QString notice;
    };
    std::shared_ptr<ExportProgress> _progress;
    QFutureWatcher<Outcome> _watcher;
    bool _running = false;
};

} // namespace kontaro
