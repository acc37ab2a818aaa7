/*
 * Keeps a DownloadList in an SQLite file, one record per row, whose position column holds the list
 * order. open() takes a lock file so that only one program writes the list, reads the rows back
 * and marks interrupted ones failed. When the file cannot be read, it renames the file and its
 * side files aside and starts a fresh database. follow() connects to the list model's signals and
 * gathers added, changed and removed keys (or a full rewrite or delete-all) into pending sets. A
 * single-shot timer then calls flush(), which writes everything pending in one transaction and
 * clears the sets only when the commit succeeds.
 */
#include "download/DownloadListStore.h"

#include "platform/Logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Stored as SQLite's user_version. A version of 0 means the tables were never created, and read()
// accepts it and then stamps this number.
constexpr int kSchemaVersion = 1;
// Changes gathered this long go out in one transaction: a few writes a second while transfers
// report their progress, and no more than this lost when the program is cut off.
constexpr int kWriteDelayMs = 250;

// The files SQLite keeps beside a database; they belong to it and go where it goes.
QStringList sideFiles(const QString& path)
{
    // These are SQLite's write-ahead log, its shared-memory index and its rollback journal for the
    // same database path.
    return {path + u"-wal"_s, path + u"-shm"_s, path + u"-journal"_s};
}

QString sqliteDriver() { return u"QSQLITE"_s; }

QString nextConnectionName()
{
    // Qt keeps named connections in a process-wide registry, so each store gets its own name from
    // an atomic counter.
    static std::atomic<int> counter{0};
    return u"zorv-download-list-%1"_s.arg(++counter);
}

// Positions are the records' row ids, so the saved order is the order they are read in.
QString schema()
{
    return u"CREATE TABLE IF NOT EXISTS items ("
           "position INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, name TEXT, type TEXT, "
           "folder TEXT, tag TEXT, state INTEGER NOT NULL, size INTEGER, received INTEGER, "
           "size_note INTEGER, skipped INTEGER, reason TEXT, stored_path TEXT, "
           "stored_device INTEGER, stored_inode INTEGER, stored_size INTEGER, "
           "stored_modified INTEGER)"_s;
}

QString selectAll()
{
    return u"SELECT position, key, name, type, folder, tag, state, size, received, size_note, "
           "skipped, reason, stored_path, stored_device, stored_inode, stored_size, "
           "stored_modified FROM items ORDER BY position"_s;
}

QString insertRecord()
{
    return u"INSERT OR REPLACE INTO items (position, key, name, type, folder, tag, state, size, "
           "received, size_note, skipped, reason, stored_path, stored_device, stored_inode, "
           "stored_size, stored_modified) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
           "?)"_s;
}

QString updateRecord()
{
    return u"UPDATE items SET name = ?, type = ?, folder = ?, tag = ?, state = ?, size = ?, "
           "received = ?, size_note = ?, skipped = ?, reason = ?, stored_path = ?, "
           "stored_device = ?, stored_inode = ?, stored_size = ?, stored_modified = ? "
           "WHERE key = ?"_s;
}

QVariant optionalValue(const std::optional<qint64>& value)
{
    // A null QVariant of type qint64 makes the bound column NULL, so an absent size reads back as
    // std::nullopt.
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<qint64>());
}

std::optional<qint64> optionalOf(const QVariant& value)
{
    if (value.isNull()) {
        return std::nullopt;
    }
    return value.toLongLong();
}

// Binds the fields after the key, from position `first` on; the next position.
int bindFields(QSqlQuery& query, int first, const DownloadItem& item)
{
    // The order here must match the columns after key in insertRecord and the SET list in
    // updateRecord. The 15 fields take places first to first+14: insert starts at 2 and ends with
    // place 16, and update starts at 0 and gets 15 back, the place of its WHERE key.
    int at = first;
    query.bindValue(at++, item.text);
    query.bindValue(at++, item.type);
    query.bindValue(at++, item.folder);
    query.bindValue(at++, item.tag);
    query.bindValue(at++, static_cast<int>(item.state));
    query.bindValue(at++, optionalValue(item.size));
    query.bindValue(at++, optionalValue(item.received));
    query.bindValue(at++, static_cast<int>(item.sizeNote));
    query.bindValue(at++, item.skipped ? 1 : 0);
    query.bindValue(at++, item.reason);
    query.bindValue(at++, item.storedPath);
    query.bindValue(at++, static_cast<qint64>(item.storedStamp.device));
    query.bindValue(at++, static_cast<qint64>(item.storedStamp.inode));
    query.bindValue(at++, item.storedStamp.size);
    query.bindValue(at++, item.storedStamp.modifiedNs);
    return at;
}

// Column indexes follow selectAll. Index 0, the position, is read by read() itself.
DownloadItem itemOf(const QSqlQuery& query)
{
    DownloadItem item;
    item.key = query.value(1).toString();
    item.text = query.value(2).toString();
    item.type = query.value(3).toString();
    item.folder = query.value(4).toString();
    item.tag = query.value(5).toString();
    const int state = query.value(6).toInt();
    // A stored state outside 1 to 4 reads back as Failed, and an unknown size note as None.
    item.state = state >= 1 && state <= 4 ? DownloadState(state) : DownloadState::Failed;
    item.size = optionalOf(query.value(7));
    item.received = optionalOf(query.value(8));
    const int note = query.value(9).toInt();
    item.sizeNote =
        note >= 0 && note <= static_cast<int>(SizeNote::Requeued) ? SizeNote(note) : SizeNote::None;
    item.skipped = query.value(10).toInt() != 0;
    item.reason = query.value(11).toString();
    item.storedPath = query.value(12).toString();
    item.storedStamp.device = static_cast<quint64>(query.value(13).toLongLong());
    item.storedStamp.inode = static_cast<quint64>(query.value(14).toLongLong());
    // A NULL stored size becomes -1.
    item.storedStamp.size = query.value(15).isNull() ? -1 : query.value(15).toLongLong();
    item.storedStamp.modifiedNs = query.value(16).toLongLong();
    return item;
}

// A failure that says nothing about the file: another process holds it for a moment, or the
// machine is short of memory or disk. Setting the file aside would not help.
bool isPassing(const QSqlError& error)
{
    bool ok = false;
    // Keeps the low byte, so an extended SQLite result code counts as its primary code. A code
    // that is not a number counts as a file fault.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    constexpr int kBusy = 5, kLocked = 6, kNoMemory = 7, kInterrupted = 9, kFull = 13;
    return ok
        && (code == kBusy || code == kLocked || code == kNoMemory || code == kInterrupted
            || code == kFull);
}

} // namespace

DownloadListStore::Fault DownloadListStore::faultOf(const QSqlError& error, const char* what)
{
    // Every fault is logged with the step that failed before it is classed.
    qCWarning(lcList) << "download list database:" << what << error.text();
    return isPassing(error) ? Fault::Passing : Fault::File;
}

DownloadListStore::DownloadListStore(QString path, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
    , m_connection(nextConnectionName())
{
    // With a single-shot timer, the first change starts the 250 ms wait, and later changes inside
    // that window go into the same write.
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(kWriteDelayMs);
    connect(&m_writeTimer, &QTimer::timeout, this, &DownloadListStore::flush);
}

DownloadListStore::~DownloadListStore()
{
    // Pending changes are written while the connection is still open. The connection is then
    // closed and unregistered before the lock is released.
    flush();
    closeDatabase();
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::removeDatabase(m_connection);
    }
    m_hold.reset(); // the lock goes last, once nothing is written any more
}

QString DownloadListStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + u"/downloads.sqlite"_s;
}

void DownloadListStore::remove(const QString& path)
{
    QFile::remove(path);
    for (const QString& side : sideFiles(path)) {
        QFile::remove(side);
    }
}

QString DownloadListStore::interruptedReason() { return u"下载中断"_s; }

QSqlDatabase DownloadListStore::database() const
{
    // Passing false fetches the connection without opening it. read() opens it itself.
    return QSqlDatabase::database(m_connection, false);
}

bool DownloadListStore::isOpen() const
{
    return QSqlDatabase::contains(m_connection) && database().isOpen();
}

void DownloadListStore::closeDatabase()
{
    if (QSqlDatabase::contains(m_connection)) {
        database().close();
    }
}

DownloadListStore::Opening DownloadListStore::open()
{
    Opening opening;
    if (!QSqlDatabase::isDriverAvailable(sqliteDriver())) {
        qCWarning(lcList) << "download list database: the SQLite driver of Qt SQL is missing";
        return opening;
    }
    if (!QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::addDatabase(sqliteDriver(), m_connection).setDatabaseName(m_path);
    }
    // The folder is created first because both the database and its lock file live in it.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Two programs writing one list would each overwrite what the other saved.
    auto hold = std::make_unique<QLockFile>(m_path + u".lock"_s);
    hold->setStaleLockTime(0); // a hold is stale only when its program has ended
    // A timeout of 0 returns at once instead of waiting for another program to let go.
    if (!hold->tryLock(0)) {
        qCInfo(lcList) << "download list database in use by another program" << m_path;
        opening.outcome = Outcome::InUse;
        return opening;
    }
    m_hold = std::move(hold);

    // On a fault, attempt closes the database so a second attempt opens it again, and it never
    // leaves partly read rows in the result.
    const auto attempt = [this, &opening] {
        Fault fault = Fault::None;
        opening.rows = read(&fault);
        if (fault != Fault::None) {
            closeDatabase();
            opening.rows.clear();
        }
        return fault;
    };
    Fault fault = attempt();
    if (fault == Fault::None) {
        opening.outcome = Outcome::Opened;
        return opening;
    }
    // A passing fault or a missing file returns without renaming anything; the outcome keeps its
    // default and the rows stay empty.
    if (fault == Fault::Passing || !QFileInfo::exists(m_path)) {
        return opening;
    }
    // After the rename, the second attempt finds no file at m_path, so SQLite creates an empty
    // database there.
    opening.setAsidePath = setAside();
    if (opening.setAsidePath.isEmpty() || attempt() != Fault::None) {
        return opening;
    }
    opening.outcome = Outcome::SetAside;
    return opening;
}

QString DownloadListStore::setAside()
{
    // The suffix is the current time to the second. If that name is taken, -2, -3 and so on are
    // tried until a free one is found.
    const QString base =
        m_path + u".corrupt-"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n) {
        target = base + u'-' + QString::number(n);
    }
    if (!QDir().rename(m_path, target)) {
        qCWarning(lcList) << "download list database: cannot set aside" << m_path;
        return {};
    }
    const QStringList sides = sideFiles(m_path);
    const QStringList sidesAside = sideFiles(target);
    // Both lists come from sideFiles in the same order, so index i pairs each side file with its
    // new name.
    for (qsizetype i = 0; i < sides.size(); ++i) {
        if (QFileInfo::exists(sides.at(i))) {
            QDir().rename(sides.at(i), sidesAside.at(i));
        }
    }
    qCWarning(lcList) << "download list database: set aside as" << target;
    return target;
}

QList<DownloadItem> DownloadListStore::read(Fault* fault)
{
    const auto fail = [fault](const QSqlError& error, const char* what) {
        *fault = faultOf(error, what);
        return QList<DownloadItem>();
    };
    QSqlDatabase db = database();
    if (!db.open()) {
        return fail(db.lastError(), "open");
    }
    QSqlQuery query(db);
    // Written through a write-ahead log, synchronised at checkpoints: a commit survives the
    // program being killed (not the machine losing power), and costs no wait for the disk.
    if (!query.exec(u"PRAGMA journal_mode = WAL"_s) || !query.exec(u"PRAGMA synchronous = NORMAL"_s)
        || !query.exec(u"PRAGMA user_version"_s) || !query.next()) {
        return fail(query.lastError(), "settings");
    }
    // Versions other than 0 and kSchemaVersion are refused as a file fault, which leads open() to
    // set the file aside.
    const int version = query.value(0).toInt();
    if (version != 0 && version != kSchemaVersion) {
        qCWarning(lcList) << "download list database: unknown version" << version;
        *fault = Fault::File;
        return {};
    }
    if (!db.transaction()) {
        return fail(db.lastError(), "transaction");
    }
    // Rows that were downloading when the program ended come back failed.
    QSqlQuery interrupt(db);
    // Table creation, the version stamp and the interrupted-row update share one transaction, so
    // they commit together or roll back together.
    const bool ok = query.exec(schema())
        && query.exec(u"PRAGMA user_version = %1"_s.arg(kSchemaVersion))
        && interrupt.prepare(u"UPDATE items SET state = ?, reason = ? WHERE state = ?"_s);
    if (ok) {
        interrupt.addBindValue(static_cast<int>(DownloadState::Failed));
        interrupt.addBindValue(interruptedReason());
        interrupt.addBindValue(static_cast<int>(DownloadState::Downloading));
    }
    if (!ok || !interrupt.exec() || !db.commit()) {
        // The error is taken from the first query that has one, falling back to the database's own
        // error.
        const QSqlError error = query.lastError().isValid() ? query.lastError()
            : interrupt.lastError().isValid()               ? interrupt.lastError()
                                                            : db.lastError();
        db.rollback();
        return fail(error, "schema");
    }

    QList<DownloadItem> rows;
    QSqlQuery select(db);
    select.setForwardOnly(true);
    if (!select.exec(selectAll())) {
        return fail(select.lastError(), "read");
    }
    // The next position is one past the last record read. An empty table leaves last at -1, so new
    // rows start at 0.
    qint64 last = -1;
    while (select.next()) {
        last = select.value(0).toLongLong();
        rows.append(itemOf(select));
    }
    if (select.lastError().isValid()) {
        return fail(select.lastError(), "read");
    }
    m_nextPosition = last + 1;
    return rows;
}

void DownloadListStore::follow(DownloadList* list)
{
    // Changes still pending for the previous list are written before its signals are dropped.
    flush();
    for (const QMetaObject::Connection& connection : std::as_const(m_followed)) {
        disconnect(connection);
    }
    m_followed.clear();
    m_list = list;
    if (!list) {
        return;
    }
    m_followed = {
        connect(list, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { rowsAdded(first, last); }),
        connect(list, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex&, int first, int last) { rowsGoing(first, last); }),
        connect(list, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to) {
                    rowsChanged(from.row(), to.row());
                }),
        // Sorting and shuffling: every position changes.
        connect(list, &QAbstractItemModel::layoutChanged, this,
                [this] {
                    m_rewriteAll = true;
                    scheduleWrite();
                }),
        // The list resets only when rows go: emptied, or many scattered rows removed.
        connect(list, &QAbstractItemModel::modelAboutToBeReset, this,
                [this] { m_keysBeforeReset = m_list->keys(); }),
        connect(list, &QAbstractItemModel::modelReset, this, &DownloadListStore::listReset),
    };
}

void DownloadListStore::markUnsaved(const QStringList& keys)
{
    // Keys marked this way go in as added, so the next write inserts their records.
    for (const QString& key : keys) {
        m_added.insert(key);
    }
    scheduleWrite();
}

void DownloadListStore::saveWholeList()
{
    m_rewriteAll = true;
    flush();
}

void DownloadListStore::scheduleWrite()
{
    // A timer that is already running is not restarted, so a steady stream of changes still gets
    // written every 250 ms.
    if (!m_writeTimer.isActive()) {
        m_writeTimer.start();
    }
}

void DownloadListStore::rowsAdded(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        m_added.insert(m_list->keyAt(row));
    }
    scheduleWrite();
}

void DownloadListStore::rowsGoing(int first, int last)
{
    // Connected to rowsAboutToBeRemoved, so the rows and their keys can still be read here.
    for (int row = first; row <= last; ++row) {
        noteRemoved(m_list->keyAt(row));
    }
    scheduleWrite();
}

void DownloadListStore::rowsChanged(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        m_changed.insert(m_list->keyAt(row));
    }
    scheduleWrite();
}

// A pending add or change is dropped so a removed row is not written back. Its key still gets a
// DELETE, which matches nothing if the record was never saved.
void DownloadListStore::noteRemoved(const QString& key)
{
    m_added.remove(key);
    m_changed.remove(key);
    m_removed.insert(key);
}

void DownloadListStore::listReset()
{
    const QStringList now = m_list->keys();
    // An emptied list becomes a single delete-all, and earlier per-key work is discarded.
    // Otherwise every key that disappeared is noted as removed.
    if (now.isEmpty()) {
        m_removeAll = true;
        m_added.clear();
        m_changed.clear();
        m_removed.clear();
    } else {
        const QSet<QString> kept(now.cbegin(), now.cend());
        for (const QString& key : std::as_const(m_keysBeforeReset)) {
            if (!kept.contains(key)) {
                noteRemoved(key);
            }
        }
    }
    m_keysBeforeReset.clear();
    scheduleWrite();
}

void DownloadListStore::flush()
{
    m_writeTimer.stop();
    const bool pending = m_rewriteAll || m_removeAll || !m_added.isEmpty() || !m_changed.isEmpty()
        || !m_removed.isEmpty();
    // With no list or no open database, the pending sets are kept and written by a later flush.
    if (!pending || !m_list || !isOpen()) {
        return;
    }
    // The sets are cleared only after a successful commit. A failed write keeps them, so the next
    // flush tries again.
    if (writePending()) {
        m_rewriteAll = false;
        m_removeAll = false;
        m_added.clear();
        m_changed.clear();
        m_removed.clear();
        emit saved();
    }
}

bool DownloadListStore::insertRow(QSqlQuery& insert, const DownloadItem& item, qint64 position)
{
    insert.bindValue(0, position);
    insert.bindValue(1, item.key);
    bindFields(insert, 2, item);
    return insert.exec();
}

bool DownloadListStore::writePending()
{
    QSqlDatabase db = database();
    if (!db.transaction()) {
        qCWarning(lcList) << "download list database: cannot write:" << db.lastError().text();
        return false;
    }
    const DownloadList& list = *m_list;
    QSqlQuery query(db);
    QSqlQuery insert(db);
    bool ok = insert.prepare(insertRecord());
    // A full rewrite deletes every record and inserts each row at its list index, which restores
    // positions 0 to count-1 after a sort or shuffle.
    if (m_rewriteAll) {
        ok = ok && query.exec(u"DELETE FROM items"_s);
        for (int row = 0; ok && row < list.count(); ++row) {
            ok = insertRow(insert, list.at(row), row);
        }
        if (ok) {
            m_nextPosition = list.count();
        }
    } else {
        if (m_removeAll) {
            ok = ok && query.exec(u"DELETE FROM items"_s);
        }
        QSqlQuery remove(db);
        ok = ok && remove.prepare(u"DELETE FROM items WHERE key = ?"_s);
        for (auto key = m_removed.cbegin(); ok && key != m_removed.cend(); ++key) {
            remove.bindValue(0, *key);
            ok = remove.exec();
        }
        // New rows go after every saved one, in the list's order.
        QList<int> addedRows;
        addedRows.reserve(m_added.size());
        for (const QString& key : std::as_const(m_added)) {
            // rowOf returns -1 for a key that has left the list, and such keys are skipped.
            if (const int row = list.rowOf(key); row >= 0) {
                addedRows.append(row);
            }
        }
        // Rows are sorted so positions follow list order. For example, with added rows 5 and 2 and
        // m_nextPosition 10, row 2 gets 10 and row 5 gets 11.
        std::sort(addedRows.begin(), addedRows.end());
        qint64 next = m_nextPosition;
        for (auto row = addedRows.cbegin(); ok && row != addedRows.cend(); ++row) {
            ok = insertRow(insert, list.at(*row), next++);
        }
        QSqlQuery update(db);
        ok = ok && update.prepare(updateRecord());
        for (auto key = m_changed.cbegin(); ok && key != m_changed.cend(); ++key) {
            const int row = list.rowOf(*key);
            // Added rows are skipped because their insert has already written the current values.
            if (row < 0 || m_added.contains(*key)) {
                continue;
            }
            const int at = bindFields(update, 0, list.at(row));
            update.bindValue(at, *key);
            ok = update.exec();
        }
        if (ok) {
            m_nextPosition = next;
        }
    }
    if (ok && db.commit()) {
        return true;
    }
    // The insert's error is preferred; otherwise the database's error is logged before the
    // rollback.
    const QSqlError error = insert.lastError().isValid() ? insert.lastError() : db.lastError();
    qCWarning(lcList) << "download list database: cannot write:" << error.text();
    db.rollback();
    return false;
}
