/*
 * Runs the scan on a thread the scanner creates: start() moves the object there, and the thread's
 * started signal leads to _run(), which reports through finished.
 */
#include "scanner.h"

#include <QThread>

namespace kontaro {

QStringList _collect_xml_files(const QStringList& /*paths*/)
{
    return {};
}

XMLScanner::XMLScanner(const QStringList& paths, const QString& user_rfc)
    : _paths(paths), _user_rfc(user_rfc)
{
    register_meta_types();
}

XMLScanner::~XMLScanner()
{
    stop();
    wait();
    delete _thread;
}

void XMLScanner::start()
{
    _thread = new QThread;
    moveToThread(_thread);
    connect(_thread, &QThread::started, this, &XMLScanner::_run);
    _thread->start();
}

void XMLScanner::stop()
{
    if (_thread)
        _thread->requestInterruption();
}

bool XMLScanner::wait(unsigned long milliseconds)
{
    return !_thread || _thread->wait(milliseconds);
}

bool XMLScanner::is_running() const
{
    return _thread && _thread->isRunning();
}

void XMLScanner::_run()
{
    emit finished({}, {});
    // Ends the thread's event loop; otherwise the thread would go on running and wait() would
    // block.
    _thread->quit();
}

}  // namespace kontaro
