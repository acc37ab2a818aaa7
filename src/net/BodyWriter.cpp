#include "net/BodyWriter.h"

#include "files/StagedFile.h"
#include "net/ContentDecoder.h"
#include "net/TransferVerdict.h"

#include <QMetaObject>
#include <QObject>

#include <unistd.h>

namespace {

void post(QObject* context, const std::shared_ptr<bool>& alive, std::function<void()> callback)
{
    QMetaObject::invokeMethod(
        context,
        [alive, callback = std::move(callback)] {
            if (*alive) {
                callback();
            }
        },
        Qt::QueuedConnection);
}

} // namespace

BodyWriter::BodyWriter(const QString& target, const QString& tag, QObject* context,
                       std::function<void()> onRoom, std::function<void(bool)> onDone)
    : m_file(std::make_unique<StagedFile>(target, tag))
    , m_context(context)
    , m_alive(std::make_shared<bool>(true))
    , m_onRoom(std::move(onRoom))
    , m_onDone(std::move(onDone))
{
}

BodyWriter::~BodyWriter()
{
    *m_alive = false;
    bool syncing = false;
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        syncing = m_syncing;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        if (syncing) {
            // For a large body the disk may take seconds, which the window must not wait
            // for: the thread syncs a descriptor of its own and learns here that it was left.
            {
                const std::lock_guard lock(m_syncState->mutex);
                m_syncState->left = true;
            }
            m_thread.detach();
        } else {
            m_thread.join();
        }
    }
    m_file.reset(); // a body never placed goes with it
}

bool BodyWriter::open()
{
    if (!m_file->open()) {
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

bool BodyWriter::openToContinue(const QString& leftPath)
{
    if (!m_file->openToContinue(leftPath)) {
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

bool BodyWriter::restart()
{
    const std::lock_guard lock(m_mutex);
    return m_queue.empty() && m_file->restart();
}

void BodyWriter::keepFile()
{
    const std::lock_guard lock(m_mutex);
    m_keep = true;
    m_file->keep();
}

void BodyWriter::setDecoder(std::unique_ptr<ContentDecoder> decoder)
{
    const std::lock_guard lock(m_mutex);
    m_decoder = std::move(decoder);
}

bool BodyWriter::hasRoom()
{
    const std::lock_guard lock(m_mutex);
    if (m_queued < kQueueLimit || m_failed) {
        return true;
    }
    m_wantRoom = true;
    return false;
}

void BodyWriter::append(QByteArray data)
{
    if (data.isEmpty()) {
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        if (m_failed || m_finishing) {
            return;
        }
        m_queued += data.size();
        m_queue.push_back(std::move(data));
    }
    m_wake.notify_one();
}

bool BodyWriter::failed() const
{
    const std::lock_guard lock(m_mutex);
    return m_failed;
}

QString BodyWriter::failureReason() const
{
    const std::lock_guard lock(m_mutex);
    switch (m_failure) {
    case Failure::Corrupt:
        return FailureText::undecodable();
    case Failure::Truncated:
        return FailureText::incomplete();
    default:
        return FailureText::writeFailed();
    }
}

void BodyWriter::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_wake.notify_one();
}

bool BodyWriter::finishWriting()
{
    if (m_thread.joinable()) {
        m_thread.join(); // it has handed over: nothing is left for it to do
    }
    return !m_failed;
}

void BodyWriter::notify(const std::function<void()>& callback)
{
    post(m_context, m_alive, callback);
}

void BodyWriter::syncAndReport(std::unique_lock<std::mutex>& lock)
{
    // Everything is written: bring it to the disk here, so that replacing the target on the
    // caller's thread finds nothing left to flush. The writer may go meanwhile without
    // waiting (see the destructor), so after the unlock only copies are used, and a
    // descriptor of the thread's own that outlives the file's.
    const int own = m_failed ? -1 : ::dup(m_file->handle());
    const int descriptor = own >= 0 ? own : (m_failed ? -1 : m_file->handle());
    m_syncing = own >= 0; // without its own descriptor the thread is waited for
    const std::shared_ptr<SyncState> state = m_syncState;
    QObject* const context = m_context;
    const std::shared_ptr<bool> alive = m_alive;
    const std::function<void(bool)> onDone = m_onDone;
    lock.unlock();

    const bool ok = descriptor >= 0 && ::fsync(descriptor) == 0;
    if (own >= 0) {
        ::close(own);
    }
    const std::lock_guard guard(state->mutex);
    if (!state->left) {
        post(context, alive, [onDone, ok] { onDone(ok); });
    }
}

bool BodyWriter::writeDecoded(const QByteArray& data, bool last)
{
    // Only this thread uses the decoder once bytes flow.
    Failure failure = Failure::None;
    bool ok = true;
    if (!m_decoder || m_decoder->isIdentity()) {
        ok = data.isEmpty() || m_file->write(data);
        failure = ok ? Failure::None : Failure::Write;
    } else {
        QByteArray decoded;
        const bool decodedOk = last ? m_decoder->finish(decoded) : m_decoder->feed(data, decoded);
        if (!decodedOk) {
            ok = false;
            failure = m_decoder->status() == ContentDecoder::Status::Truncated ? Failure::Truncated
                                                                               : Failure::Corrupt;
        } else if (!decoded.isEmpty() && !m_file->write(decoded)) {
            ok = false;
            failure = Failure::Write;
        }
    }
    if (!ok) {
        const std::lock_guard lock(m_mutex);
        m_failed = true;
        m_failure = failure;
    }
    return ok;
}

void BodyWriter::run()
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stop || m_finishing || !m_queue.empty(); });
        // A kept file gets what was handed in before the writer went.
        if (m_stop && (!m_keep || m_failed || m_queue.empty())) {
            return;
        }
        if (m_queue.empty()) {
            if (!m_failed) {
                lock.unlock();
                writeDecoded(QByteArray(), true);
                lock.lock();
            }
            syncAndReport(lock);
            return;
        }
        const QByteArray data = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();

        const bool written = writeDecoded(data, false);

        lock.lock();
        m_queued -= data.size();
        if (!written) {
            m_failed = true;
            m_queue.clear();
            m_queued = 0;
        }
        const bool wake = m_wantRoom && (m_queued <= kQueueLimit / 2 || m_failed);
        if (wake) {
            m_wantRoom = false;
        }
        lock.unlock();
        if (wake) {
            notify(m_onRoom);
        }
    }
}
