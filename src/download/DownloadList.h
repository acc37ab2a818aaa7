#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "files/StagedFile.h"

#include <functional>
#include <optional>

// State of a download item, stored as its small-icon index.
enum class DownloadState { Waiting = 1, Downloading = 2, Completed = 3, Failed = 4 };

// What the size column says instead of a number.
enum class SizeNote {
    None,
    Unknown, // "未知": the answer announced no length
    Requeued, // "等待重新下载": picked while method 1 was busy, and back to waiting
    FollowingLink, // "转向全文PDF链接": the answer was the article's page, which names its PDF
};

// One row of the download list. The key is the download URL; the text is the target's base
// name; type and folder are the sub-items 1 and 5. The size, downloaded and percentage columns
// (sub-items 2 to 4) are shown from values: the lengths, a note, the skip mark and the reason a
// row failed.
struct DownloadItem {
    QString key;
    QString text;
    QString type;
    QString folder;
    QString tag;
    DownloadState state = DownloadState::Waiting;
    std::optional<qint64> size; // the whole body's length, when known
    std::optional<qint64> received; // bytes received so far (a skipped file's length)
    SizeNote sizeNote = SizeNote::None;
    bool skipped = false; // the file was there already: "已存在，跳过"
    QString reason; // why the row failed, in the size column
    // The file this row stored when it last completed, and that file's identity then. A later
    // download of the row may replace that file; no other file is ever touched for the row.
    QString storedPath;
    FileStamp storedStamp;

    // The columns as the list shows them.
    QString sizeText() const;
    QString downloadedText() const;
    QString percentageText() const;
    // The whole percentage received, when both lengths are known.
    std::optional<qint64> percent() const;
    // Whether any of the three columns shows something.
    bool hasProgress() const;
};

// Which rows RequeueRows puts back into the queue.
enum class RequeueSelector {
    Selected, // the given rows, when completed or failed
    Failed, // every failed row
    HtmlPages, // completed or failed rows of type htm or html
};

// The download list: the one store of the download manager. Rows are reached by their
// position for what walks the list in order, and by their key for everything that holds on
// to a row while other rows may be removed or moved (the transfers and their slots).
class DownloadList final : public QAbstractTableModel {
    Q_OBJECT
public:
    // Model columns, 0-based: the text and the five sub-items.
    enum Column { Name = 0, Type, Size, Downloaded, Percentage, Folder, ColumnCount };
    enum Role {
        StateRole = Qt::UserRole + 1, // the state as an int 1..4
        KeyRole, // the download URL
        TagRole, // the caller's reference text
        SortRole, // numbers of the byte and percentage columns as qint64, other cells as text
    };

    explicit DownloadList(QObject* parent = nullptr);

    // Design widths of the columns in pixels.
    static int designWidth(int column);
    static QString caption(int column);
    static QString toolTip();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // Stable sort by the column's SortRole: numbers before texts, numbers by value.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Puts the rows in a new order in one change: row i of the new order is the row at
    // oldRows[i] before. False (and nothing changed) unless oldRows names every row once.
    bool reorder(const QList<int>& oldRows);

    // Adds a waiting row with empty size, downloaded and percentage columns at the end;
    // false (and nothing added) when the key is already in the list.
    bool addItem(const QString& key, const QString& text, const QString& type,
                 const QString& folder, const QString& tag);
    // Appends a row with every field as given (for operations that rebuild rows); false
    // when the key is already in the list.
    bool appendItem(const DownloadItem& item);
    bool contains(const QString& key) const { return m_rowOfKey.contains(key); }
    // The row of a key, or -1.
    int rowOf(const QString& key) const { return m_rowOfKey.value(key, -1); }
    QString keyAt(int row) const;
    // A copy of the row; an empty item for an unknown key.
    DownloadItem item(const QString& key) const;
    const DownloadItem& at(int row) const { return m_items.at(row); }
    // Every row, also those of an open batch that the views do not know of yet.
    int count() const { return static_cast<int>(m_items.size()); }
    QStringList keys() const;
    bool removeItem(const QString& key);
    // Removes every row the predicate accepts: each run of adjacent rows in one removal, or,
    // when the rows lie scattered over many runs, the list rebuilt in one reset (the view's
    // selection is then cleared). The number of rows removed.
    int removeRowsWhere(const std::function<bool(const DownloadItem&)>& accepts);
    void clear();

    // Changing a row by key; an unknown key changes nothing.
    void setText(const QString& key, const QString& text);
    void setType(const QString& key, const QString& type);
    void setFolder(const QString& key, const QString& folder);
    void setState(const QString& key, DownloadState state);
    // The lengths in one change; the note, the skip mark and the reason stay.
    void setProgress(const QString& key, std::optional<qint64> size,
                     std::optional<qint64> received);
    void setSizeNote(const QString& key, SizeNote note);
    // Size, downloaded and percentage columns emptied: lengths, note, skip mark and reason.
    void clearProgress(const QString& key);
    // The target was there already and is kept: completed, both lengths at the file's, and
    // "已存在，跳过".
    void markSkipped(const QString& key, qint64 fileLength);
    // The row failed for that reason (empty: no reason known).
    void fail(const QString& key, const QString& reason);
    // The row completed with its body stored at path.
    void setStored(const QString& key, const QString& path, const FileStamp& stamp);
    DownloadState state(const QString& key) const;

    // The file a row stands for: folder & name, and "." & type when there is a type.
    static QString targetPath(const DownloadItem& item);
    QString targetPath(const QString& key) const;

    // Items whose size, downloaded and percentage columns are all empty.
    int 统计未下载项数目() const;
    // True when every row is completed or failed (and for an empty list).
    bool 检测是否下载列表完毕() const;
    // Puts the accepted rows back to waiting and empties their progress columns.
    // selectedKeys serves the Selected selector. No file is deleted: a row's own earlier file
    // is replaced only once its new body is whole, and a file it never wrote is never touched.
    void RequeueRows(RequeueSelector selector, const QSet<QString>& selectedKeys = {});
    // "总数：T|正在下载：D|等待：W|已完成：C|失败：F"
    QString statusCountsText() const;
    int countInState(DownloadState state) const;

    // While a batch is open, added rows are in the list (found by key, changed, counted) but
    // reach the views together, when the batch is flushed or the outermost one closes: ten
    // thousand items handed over are a few insertions, not ten thousand. Removing, sorting or
    // clearing rows flushes first.
    class Batch {
    public:
        explicit Batch(DownloadList& list);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Shows the rows added so far now (before the window is served, say).
        void flush();

    private:
        DownloadList& m_list;
    };

private:
    void flushPending();
    bool shown(int row) const { return row < m_shown; }
    bool reorderRows(const QList<int>& oldRows, LayoutChangeHint hint);
    void changeRow(const QString& key, int firstColumn, int lastColumn,
                   const std::function<void(DownloadItem&)>& change);
    void reindexFrom(int row);
    // Emits one dataChanged per run of adjacent rows.
    void emitRowRuns(const QList<int>& sortedRows);

    QList<DownloadItem> m_items;
    QHash<QString, int> m_rowOfKey;
    int m_shown = 0; // the rows the views know of: all but those of an open batch
    int m_batchDepth = 0;
};
