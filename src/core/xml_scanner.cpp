#include "core/xml_scanner.h"
#include "core/xml_scanner_p.h"

#include "core/cfdi_reader.h"
#include "core/classifier.h"
#include "core/file_outcomes.h"
#include "core/huge_pages.h"
#include "core/payment_classifier.h"
#include "core/sat_metadata.h"
#include "core/uuid_key.h"
#include "core/zip_package.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kontaro {

namespace {

// `extension` in lower case; the name's may be in any case.
bool has_extension(const char* name, size_t length, const char (&extension)[4])
{
    if (length < 4)
        return false;
    const char* ext = name + length - 4;
    // Folding with 0x20 maps exactly the upper-case ASCII letter onto the lower-case one.
    return ext[0] == '.' && (ext[1] | 0x20) == extension[0] && (ext[2] | 0x20) == extension[1] &&
           (ext[3] | 0x20) == extension[2];
}

// A text file counts when its first line is a SAT metadata header; other
// text files are not ours and are left out like any other file.
bool is_metadata_file(const QByteArray& native)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    char head[4096];
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    return got > 0 && is_sat_metadata_header(head, qsizetype(got));
}

// XML files, ZIP packages and SAT metadata lists. `name` is a file's name
// within `folder` (its path and "/"), or a whole path with `folder` empty;
// only a text file is opened, to be told apart, so only its path is made.
bool is_collected(const QByteArray& folder, const char* name, size_t length)
{
    return has_extension(name, length, "xml") || has_extension(name, length, "zip") ||
           (has_extension(name, length, "txt") &&
            is_metadata_file(folder + QByteArray::fromRawData(name, qsizetype(length))));
}

bool is_package(const CollectedFiles& files, qsizetype index)
{
    const QByteArrayView name = files.name_bytes(index);
    return has_extension(name.data(), std::size_t(name.size()), "zip");
}

bool stopped(const std::atomic_bool* stop)
{
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Walks one chosen directory without recursion (deep trees cannot exhaust
// the stack): each directory's files in listing order, then its
// sub-directories, each the same way.
void walk_directory(const QByteArray& root, CollectedFiles& files, const std::atomic_bool* stop)
{
    std::vector<QByteArray> pending{root};     // a stack: sub-directories pushed last-first
    std::set<std::pair<dev_t, ino_t>> visited; // bind mounts can still make loops
    std::vector<QByteArray> subdirs;
    while (!pending.empty()) {
        if (stopped(stop))
            return;
        const QByteArray dir = std::move(pending.back());
        pending.pop_back();
        DIR* handle = opendir(dir.constData());
        if (!handle)
            continue; // unreadable or vanished: skipped silently
        const int fd = dirfd(handle);
        struct stat info {};
        if (fstat(fd, &info) == 0 && !visited.emplace(info.st_dev, info.st_ino).second) {
            closedir(handle);
            continue;
        }
        QByteArray prefix = dir;
        if (!prefix.endsWith('/'))
            prefix += '/';
        bool entered = false;
        subdirs.clear();
        while (const dirent* entry = readdir(handle)) {
            // A folder of millions of entries, or one on a slow network share,
            // must not hold a closing window or a new load for its whole listing.
            if (stopped(stop)) {
                closedir(handle);
                return;
            }
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                if (fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(info.st_mode)   ? DT_DIR
                       : S_ISREG(info.st_mode) ? DT_REG
                       : S_ISLNK(info.st_mode) ? DT_LNK
                                               : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                subdirs.push_back(prefix + name);
                continue;
            }
            if (type != DT_REG && type != DT_LNK)
                continue; // FIFOs, sockets and devices are never opened
            const size_t length = std::strlen(name);
            // A link counts when it leads to a regular file; links to
            // directories are not descended and dangling links are skipped.
            if (type == DT_LNK && (fstatat(fd, name, &info, 0) != 0 || !S_ISREG(info.st_mode)))
                continue;
            if (!is_collected(prefix, name, length))
                continue;
            if (!entered) {
                files.enter_folder(prefix);
                entered = true;
            }
            files.append_name(name, qsizetype(length));
        }
        closedir(handle);
        for (auto it = subdirs.rbegin(); it != subdirs.rend(); ++it)
            pending.push_back(std::move(*it));
    }
}

// One thing to read: a loose file, a member of a package, or an entry whose
// reason is known from the package's listing alone.
struct ScanItem {
    enum class Kind : unsigned char { File, Member, Refused };
    Kind kind = Kind::File;
    bool metadata = false;
    FileReason reason = FileReason::None; // of a refused entry
    qsizetype file = 0;                   // the file, or the package, among those collected
    quint64 member = 0;
    QString detail;
};

struct ScanResult {
    ParsedCfdi parsed;
    std::optional<SatMetadata> metadata; // set for a metadata list
};

// A loose metadata list, read whole: a SAT list is a few hundred megabytes
// at most.
ScanResult read_metadata_file(const QByteArray& path)
{
    ScanResult result;
    // Opened by its bytes: QFile would take the path as text.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.parsed.reason = FileReason::CannotOpen;
        return result;
    }
    QFile file;
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (file.size() > qint64(INT_MAX)) {
        result.parsed.reason = FileReason::TooLarge;
        return result;
    }
    const QByteArray text = file.readAll();
    result.metadata = parse_sat_metadata(text.constData(), text.size());
    return result;
}

// The readers one thread keeps: the parser, and the open package.
struct ItemReader {
    CfdiReader cfdi;
    ZipMemberReader zip;
    qsizetype package = -1; // the last package read, and its path
    QByteArray package_path;

    ScanResult read(const CollectedFiles& files, const ScanItem& item)
    {
        ScanResult result;
        switch (item.kind) {
        case ScanItem::Kind::Refused:
            result.parsed.reason = item.reason;
            result.parsed.detail = item.detail;
            return result;
        case ScanItem::Kind::File:
            if (item.metadata)
                return read_metadata_file(files.native_path(item.file));
            result.parsed = cfdi.read(files.folder(item.file), files.name(item.file));
            return result;
        case ScanItem::Kind::Member:
            break;
        }
        if (item.file != package) {
            package = item.file;
            package_path = files.native_path(item.file);
        }
        QString detail;
        const FileReason reason = zip.read(package_path, item.member, detail);
        if (reason != FileReason::None) {
            result.parsed.reason = reason;
            result.parsed.detail = detail;
        } else if (item.metadata) {
            result.metadata = parse_sat_metadata(zip.data(), zip.size());
        } else {
            result.parsed = cfdi.read_bytes(zip.data(), zip.size());
        }
        return result;
    }
};

ScanResult read_item(ItemReader& reader, const CollectedFiles& files, const ScanItem& item)
{
    try {
        return reader.read(files, item);
    } catch (...) {
        // Out of memory on a monstrous file: the file counts as invalid.
        ScanResult failed;
        failed.parsed.reason = FileReason::OutOfMemory;
        return failed;
    }
}

// The listings of the collected packages, in collection order. Nothing is
// read before every package is listed (each progress report carries the
// total), so they are listed on `threads` threads: at 100,000 members the
// listing reads as many local headers.
std::vector<ZipListing> list_packages(const CollectedFiles& collected, int threads,
                                      const std::atomic_bool& stop)
{
    std::vector<qsizetype> packages;
    for (qsizetype i = 0; i < collected.size(); ++i) {
        if (is_package(collected, i))
            packages.push_back(i);
    }
    std::vector<ZipListing> listings(packages.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k = next++; k < packages.size() && !stop.load(); k = next++) {
            try {
                listings[k] = list_zip_package(collected.native_path(packages[k]));
            } catch (...) {
                listings[k] = ZipListing();
                listings[k].reason = FileReason::OutOfMemory;
            }
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min(packages.size(), std::size_t(std::max(1, threads)));
    for (std::size_t i = 1; i < wanted; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return listings;
}

// The collected files as the things to read, each with its name in the
// lists: a package gives its members, or one entry when it cannot be opened.
void expand_collected(const CollectedFiles& collected, std::vector<ScanItem>& items,
                      FileOutcomes& outcomes, const std::atomic_bool& stop, int threads)
{
    std::vector<ZipListing> listings = list_packages(collected, threads, stop);
    std::size_t next_listing = 0;
    items.reserve(std::size_t(collected.size()));
    outcomes.reserve(collected.size());
    for (qsizetype file = 0; file < collected.size(); ++file) {
        if (stop.load())
            return;
        ScanItem item;
        item.file = file;
        const QByteArrayView name = collected.name_bytes(file);
        if (!is_package(collected, file)) {
            item.metadata = !has_extension(name.data(), std::size_t(name.size()), "xml");
            outcomes.append(collected.folder_text(file), name);
            items.push_back(std::move(item));
            continue;
        }
        // Each listing is let go once its entries are made.
        ZipListing listing = std::move(listings[next_listing++]);
        if (listing.reason != FileReason::None) {
            item.kind = ScanItem::Kind::Refused;
            item.reason = listing.reason;
            item.detail = std::move(listing.detail);
            outcomes.append(collected.folder_text(file), name);
            items.push_back(std::move(item));
            continue;
        }
        const QString path = collected.path(file);
        for (ZipMember& member : listing.members) {
            ScanItem entry;
            entry.file = file;
            entry.member = member.index;
            entry.kind = member.kind == ZipMember::Kind::Refused ? ScanItem::Kind::Refused
                                                                 : ScanItem::Kind::Member;
            entry.metadata = member.kind == ZipMember::Kind::Metadata;
            entry.reason = member.reason;
            entry.detail = std::move(member.detail);
            outcomes.append(zip_member_path(path, member.name));
            items.push_back(std::move(entry));
        }
    }
}

QString metadata_detail(const SatMetadata& metadata)
{
    return QStringLiteral("(%1 UUID, %2 cancelados)")
        .arg(metadata.rows().size())
        .arg(metadata.cancelled_count());
}

// Reads the files of one run on a pool of threads and hands the results
// back strictly in collection order. Files are handed out and their results
// handed back in batches of consecutive files: one lock and at most one
// wake-up per batch rather than per file, which on small invoices costs as
// much as reading them. At most `_slots.size()` batches wait to be taken, so
// memory does not grow with the folder. Without a pool each file is read by
// the caller of take().
class OrderedReader {
public:
    OrderedReader(const CollectedFiles& collected, const std::vector<ScanItem>& items, int threads)
        : _collected(collected), _items(items), _slots(threads > 1 ? std::size_t(threads) * 4 : 0)
    {
        if (threads <= 1)
            return;
        _pool.reserve(std::size_t(threads));
        for (int i = 0; i < threads; ++i)
            _pool.emplace_back([this] { _work(); });
    }

    ~OrderedReader()
    {
        {
            std::lock_guard lock(_mutex);
            _closing = true;
            _closing_flag = true;
        }
        _room_free.notify_all();
        for (std::thread& thread : _pool)
            thread.join();
    }

    // The result of file `index`; called with 0, 1, 2, ... in turn. Once it
    // has returned, no reader touches the file's path any more.
    ScanResult take(qsizetype index)
    {
        if (_pool.empty())
            return read_item(_own_reader, _collected, _items[std::size_t(index)]);
        const qsizetype offset = index % kBatchSize;
        if (offset == 0) {
            const qsizetype batch = index / kBatchSize;
            std::optional<std::vector<ScanResult>>& slot =
                _slots[std::size_t(batch) % _slots.size()];
            std::unique_lock lock(_mutex);
            _result_ready.wait(lock, [&] { return slot.has_value(); });
            _current = std::move(*slot);
            slot.reset();
            ++_consumed;
            lock.unlock();
            _room_free.notify_one();
        }
        return std::move(_current[std::size_t(offset)]);
    }

private:
    static constexpr qsizetype kBatchSize = 64;

    void _work()
    {
        ItemReader reader; // one per thread: it keeps its parser between files
        const auto total = qsizetype(_items.size());
        const qsizetype batches = (total + kBatchSize - 1) / kBatchSize;
        const qsizetype window = qsizetype(_slots.size());
        std::vector<ScanResult> results;
        std::unique_lock lock(_mutex);
        for (;;) {
            _room_free.wait(lock, [&] {
                return _closing || _next_claim >= batches || _next_claim < _consumed + window;
            });
            if (_closing || _next_claim >= batches)
                return;
            const qsizetype batch = _next_claim++;
            lock.unlock();
            const qsizetype first = batch * kBatchSize;
            const qsizetype end = std::min(total, first + kBatchSize);
            results.clear();
            results.reserve(std::size_t(end - first));
            for (qsizetype index = first; index < end && !_closing_seen(); ++index)
                results.push_back(read_item(reader, _collected, _items[std::size_t(index)]));
            lock.lock();
            if (_closing)
                return;
            // The slot is free: batch - window has been taken already.
            _slots[std::size_t(batch) % _slots.size()] = std::move(results);
            results = std::vector<ScanResult>();
            _result_ready.notify_one();
        }
    }

    // A stop between two files of a batch, without waiting for the lock.
    bool _closing_seen() const { return _closing_flag.load(std::memory_order_relaxed); }

    const CollectedFiles& _collected;
    const std::vector<ScanItem>& _items;
    ItemReader _own_reader;
    std::vector<std::optional<std::vector<ScanResult>>> _slots;
    std::vector<ScanResult> _current; // the batch being taken
    qsizetype _next_claim = 0;        // in batches
    qsizetype _consumed = 0;          // in batches
    bool _closing = false;
    std::atomic<bool> _closing_flag{false};
    std::mutex _mutex;
    std::condition_variable _result_ready;
    std::condition_variable _room_free;
    std::vector<std::thread> _pool;
};

// The room to make for the concept lines of a whole load once `lines`
// lines came with `invoices` invoices out of `files` files. The first
// thousand lines are a sample; from then on, the lines so far scaled to
// every file and an eighth more, never less than twice the lines, so that a
// load of unusual invoices moves its list only a few times.
qsizetype expected_concepts(qsizetype lines, qsizetype invoices, qsizetype files)
{
    constexpr qsizetype kSample = 1024;
    if (lines <= kSample)
        return kSample;
    const double per_invoice = double(lines) / double(std::max<qsizetype>(1, invoices));
    const double scaled = std::min(per_invoice * double(files) * 1.125, double(INT_MAX));
    return std::max(qsizetype(scaled), lines * 2);
}

// The files list tells which invoices read are void: the k-th file read as an
// invoice gave the k-th record.
void mark_cancelled(const SatMetadata& metadata, const CfdiList& cfdis, FileOutcomes& outcomes)
{
    const SatReconciliation status = reconcile_sat_metadata(metadata, cfdis);
    if (status.cancelled.isEmpty())
        return;
    qsizetype record = 0;
    for (qsizetype i = 0; i < outcomes.size() && record < cfdis.size(); ++i) {
        // Only the files read as invoices pair with the records, in order.
        if (outcomes.reason(i) != FileReason::None)
            continue;
        const auto found = status.cancelled.constFind(uuid_key(cfdis.at(record++).uuid));
        if (found != status.cancelled.cend())
            outcomes.set_cancelled(i, cancelled_detail(found.value()));
    }
}

} // namespace

CollectedFiles _collect_xml_files(const QStringList& paths, const std::atomic_bool* stop)
{
    CollectedFiles files;
    for (const QString& path : paths) {
        if (stopped(stop))
            return files;
        const QByteArray native = QFile::encodeName(path);
        struct stat info {};
        if (native.isEmpty() || stat(native.constData(), &info) != 0)
            continue;
        if (S_ISREG(info.st_mode)) {
            if (is_collected(QByteArray(), native.constData(), std::size_t(native.size())))
                files.append_path(native);
        } else if (S_ISDIR(info.st_mode)) {
            walk_directory(native, files, stop);
        }
    }
    return files;
}

XMLScanner::XMLScanner(const QStringList& paths, const QString& user_rfc)
    : _paths(paths), _user_rfc(user_rfc), _reader_threads(std::max(1, QThread::idealThreadCount()))
{
    register_meta_types();
    register_payment_meta_types();
    qRegisterMetaType<FileOutcomes>("kontaro::FileOutcomes");
    qRegisterMetaType<SatMetadata>("kontaro::SatMetadata");
    init_cfdi_reader();
}

XMLScanner::~XMLScanner()
{
    stop();
    if (_thread && QThread::currentThread() == _thread) {
        // Deleted on its own worker thread (deleteLater() during the run is
        // carried out as the thread ends): a thread cannot wait for itself,
        // and Qt deletes a thread object only once the thread has ended.
        _thread->deleteLater();
        return;
    }
    wait();
    delete _thread;
}

void XMLScanner::set_reader_threads(int count)
{
    _reader_threads = std::max(1, count);
}

void XMLScanner::set_progress_interval(std::chrono::milliseconds interval)
{
    _progress_interval = std::max(std::chrono::milliseconds(0), interval);
}

void XMLScanner::start()
{
    if (_thread)
        return;
    _thread = new QThread;
    moveToThread(_thread);
    connect(_thread, &QThread::started, this, &XMLScanner::_run);
    _thread->start();
}

void XMLScanner::stop()
{
    QMutexLocker lock(&_emit_mutex);
    _stop_requested = true;
}

bool XMLScanner::wait(unsigned long milliseconds)
{
    return !_thread || _thread->wait(milliseconds);
}

bool XMLScanner::is_running() const
{
    return _thread && _thread->isRunning();
}

template <typename EmitSignal> bool XMLScanner::_emit_unless_stopped(EmitSignal&& emit_signal)
{
    QMutexLocker lock(&_emit_mutex);
    if (_stop_requested.load())
        return false;
    emit_signal();
    return true;
}

void XMLScanner::_run()
{
    _scan();
    QThread::currentThread()->quit();
}

void XMLScanner::_scan()
{
    const CollectedFiles collected = _collect_xml_files(_paths, &_stop_requested);
    if (_stop_requested.load())
        return;
    std::vector<ScanItem> files;
    FileOutcomes outcomes;
    expand_collected(collected, files, outcomes, _stop_requested, _reader_threads);
    if (_stop_requested.load())
        return;
    const int total = int(std::min<std::size_t>(files.size(), INT_MAX));
    int invalid = 0;
    int duplicates = 0;
    int cfdi33 = 0;
    // The UUIDs read so far (folded to one case), each with its file.
    QHash<QString, int> accepted_uuids;
    accepted_uuids.reserve(total);
    QHash<QString, int> accepted_payments;
    SatMetadata metadata;
    CfdiList cfdis;
    ConceptoList concepts;
    PaymentList payments;
    // Each file gives at most one invoice: room for all of them at once, so
    // the list is never moved as it grows.
    reserve_on_huge_pages(cfdis, total);
    QElapsedTimer since_report;
    // False once a stop was asked for.
    const auto report = [&](int processed) {
        if (since_report.isValid() && processed < total &&
            since_report.elapsed() < _progress_interval.count())
            return !_stop_requested.load();
        since_report.start();
        return _emit_unless_stopped(
            [&] { emit progress(processed, invalid, duplicates, cfdi33, total); });
    };
    {
        OrderedReader reader(collected, files, _reader_threads);
        for (int index = 0; index < total; ++index) {
            if (_stop_requested.load())
                return;
            ScanResult result = reader.take(index);
            ParsedCfdi& parsed = result.parsed;
            if (result.metadata) {
                outcomes.set_not_read(index, FileReason::SatMetadata,
                                      metadata_detail(*result.metadata));
                metadata.merge(*result.metadata);
                if (!report(index + 1))
                    return;
                continue;
            }
            const QString* uuid = parsed.cfdi      ? &parsed.cfdi->uuid
                                  : parsed.payment ? &parsed.payment->uuid
                                                   : nullptr;
            // Invoices and receipts are de-duplicated each among their own
            // kind: a receipt never hides an invoice that shares its UUID.
            QHash<QString, int>& accepted = parsed.payment ? accepted_payments : accepted_uuids;
            QString key = uuid ? uuid_key(*uuid) : QString();
            const auto first = uuid ? accepted.constFind(key) : accepted.cend();
            if (!uuid) {
                ++invalid;
                outcomes.set_not_read(index,
                                      parsed.reason == FileReason::None ? FileReason::Malformed
                                                                        : parsed.reason,
                                      parsed.detail);
            } else if (first != accepted.cend()) {
                ++duplicates;
                outcomes.set_duplicate(index, *uuid, first.value());
            } else if (parsed.payment) {
                PaymentReceipt& receipt = *parsed.payment;
                accepted_payments.insert(std::move(key), index);
                receipt.clasificacion = classify_payment(receipt, _user_rfc);
                outcomes.set_payment(index, receipt.uuid);
                payments.append(std::move(receipt));
            } else {
                CFDI& cfdi = *parsed.cfdi;
                accepted_uuids.insert(std::move(key), index);
                cfdi.clasificacion = classify_cfdi(cfdi, _user_rfc);
                if (cfdi.version.startsWith(QLatin1String("3.3")))
                    ++cfdi33;
                if (concepts.size() + parsed.concepts.size() > concepts.capacity())
                    reserve_on_huge_pages(
                        concepts, expected_concepts(concepts.size() + parsed.concepts.size(),
                                                    cfdis.size() + 1, total));
                for (Concepto& concepto : parsed.concepts)
                    concepts.append(std::move(concepto));
                cfdis.append(std::move(cfdi));
            }
            if (!report(index + 1))
                return;
        }
    }
    accepted_uuids = QHash<QString, int>();
    accepted_payments = QHash<QString, int>();
    mark_cancelled(metadata, cfdis, outcomes);
    if (!_emit_unless_stopped([&] { emit payments_read(payments); }))
        return;
    if (!_emit_unless_stopped([&] { emit sat_metadata(metadata); }))
        return;
    _emit_unless_stopped([&] { emit finished(cfdis, concepts, outcomes); });
}

} // namespace kontaro
