#pragma once

#include "download/DownloadList.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class QLockFile;

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

// The download list kept on disk, so that it is there again after the program ends or is cut
// off: an SQLite database with one record per row. While it follows a list, every change of
// the list is noted and written soon after, all that changed meanwhile in one transaction, so
// that ten thousand rows handed over at once cost one write and a crash loses at most the last
// fraction of a second.
class DownloadListStore final : public QObject {
    Q_OBJECT
public:
    // How opening went.
    enum class Outcome {
        Opened, // the saved rows were read (none for a new database)
        SetAside, // the file could not be read as a list; it was renamed and a new one begun
        Unavailable, // no database can be kept at the path (the rows are not saved)
        InUse, // another running copy of the program keeps its list there (nothing is read)
    };
    struct Opening {
        Outcome outcome = Outcome::Unavailable;
        // The saved rows in their order; rows that were downloading when the program ended
        // come back failed with "下载中断".
        QList<DownloadItem> rows;
        QString setAsidePath; // where the unreadable file went (SetAside)
    };

    // path: the database file; nothing is opened yet.
    explicit DownloadListStore(QString path, QObject* parent = nullptr);
    // Writes what is still pending.
    ~DownloadListStore() override;
    DownloadListStore(const DownloadListStore&) = delete;
    DownloadListStore& operator=(const DownloadListStore&) = delete;

    // The database in the per-user data folder.
    static QString defaultPath();
    // Deletes the database at path with the files beside it that belong to it.
    static void remove(const QString& path);
    // The reason written into rows that were downloading when the program ended.
    static QString interruptedReason();

    QString path() const { return m_path; }
    bool isOpen() const;

    // Opens the database, creating it and its folder when they are not there, and reads the
    // saved rows. One store at a time keeps a database: while another (in this or another
    // running program) holds it, nothing is opened; the hold of a program that ended, also by
    // a crash, counts no more. A file that is no database of this list, or that cannot be opened,
    // is set aside under its name with ".corrupt-<time>" appended, and a new database is begun.
    Opening open();

    // Follows the list from now on (nullptr: no more). Rows already in the list count as
    // saved; markUnsaved names those that are not.
    void follow(DownloadList* list);
    void markUnsaved(const QStringList& keys);
    // Saves the followed list as it is now, in place of everything saved before.
    void saveWholeList();
    // Writes the pending changes now.
    void flush();

signals:
    // A transaction of changes reached the database.
    void saved();

private:
    // What stopped opening: nothing, the file, or a passing state of the machine.
    enum class Fault { None, File, Passing };
    static Fault faultOf(const QSqlError& error, const char* what);

    QList<DownloadItem> read(Fault* fault);
    QString setAside();
    void closeDatabase();
    QSqlDatabase database() const;
    void scheduleWrite();
    void rowsAdded(int first, int last);
    void rowsGoing(int first, int last);
    void rowsChanged(int first, int last);
    void listReset();
    void noteRemoved(const QString& key);
    bool writePending();
    bool insertRow(QSqlQuery& insert, const DownloadItem& item, qint64 position);

    QString m_path;
    QString m_connection;
    std::unique_ptr<QLockFile> m_hold; // the database is this store's while it is locked
    QPointer<DownloadList> m_list;
    QList<QMetaObject::Connection> m_followed;
    QTimer m_writeTimer;
    qint64 m_nextPosition = 0;

    // What changed since the last write.
    bool m_rewriteAll = false; // the order changed, or the whole list is to be saved afresh
    bool m_removeAll = false; // the list was emptied
    QSet<QString> m_added;
    QSet<QString> m_changed;
    QSet<QString> m_removed;
    QStringList m_keysBeforeReset;
};
