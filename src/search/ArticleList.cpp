/*
 * A flat Qt table of articles, each keyed by its URL, with a hash from key to row for lookups.
 * While a Batch is open, changes are held back. New rows collect in m_pending, and status changes
 * widen one changed range. flushPending then emits a single insert and a single dataChanged,
 * either when the outermost Batch ends or when flush() is called. Removals flush first, then
 * rebuild the index, because the rows after them shift.
 */
#include "search/ArticleList.h"

using namespace Qt::StringLiterals;

ArticleList::ArticleList(QObject* parent)
    : QAbstractTableModel(parent)
{
}

bool ArticleList::加入LV1(const QString& title, const QString& url, const QString& pageUrl,
                          const QString& fileType, const QString& saveFolder,
                          const QString& entryType)
{
    // The index also holds pending rows, so a URL still waiting in a batch is already a duplicate.
    if (title.isEmpty() || url.isEmpty() || m_index.contains(url)) {
        return false;
    }
    ArticleEntry entry{url, title, fileType, QString(), saveFolder, entryType, pageUrl};
    // A pending entry is given the row it will have once flushed. With 5 rows and 2 pending, the
    // new key maps to row 7.
    m_index.insert(url, count() + static_cast<int>(m_pending.size()));
    if (m_batchDepth > 0) {
        m_pending.append(std::move(entry));
        return true;
    }
    beginInsertRows(QModelIndex(), count(), count());
    m_rows.append(std::move(entry));
    endInsertRows();
    return true;
}

int ArticleList::rowOfKey(const QString& key) const
{
    // Pending rows map at or beyond count(), so they read as absent until flushed. With 5 rows, a
    // key mapped to 6 gives -1.
    const int row = m_index.value(key, -1);
    return row < count() ? row : -1;
}

bool ArticleList::setAnalysisStatus(int row, const QString& status)
{
    if (row < 0 || row >= count()) {
        return false;
    }
    m_rows[row].analysisStatus = status;
    if (m_batchDepth > 0) {
        // Changes on rows 9, then 3, give the range 3..9. That is one signal, which also covers
        // the unchanged rows between them.
        m_changedFirst = m_changedFirst < 0 ? row : qMin(m_changedFirst, row);
        m_changedLast = qMax(m_changedLast, row);
        return true;
    }
    const QModelIndex cell = index(row, AnalysisStatusColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
    return true;
}

int ArticleList::removeIf(const std::function<bool(const ArticleEntry&)>& matches)
{
    // Flushing first lets matches see pending rows and keeps row numbers aligned with the index.
    flushPending();
    int removed = 0;
    // From the end, one signal per run of adjacent matching rows.
    int row = count() - 1;
    while (row >= 0) {
        if (!matches(m_rows.at(row))) {
            --row;
            continue;
        }
        int first = row;
        // Extends the run backwards while the earlier rows match too.
        while (first > 0 && matches(m_rows.at(first - 1))) {
            --first;
        }
        beginRemoveRows(QModelIndex(), first, row);
        m_rows.remove(first, row - first + 1);
        endRemoveRows();
        removed += row - first + 1;
        // With matches at rows 4 to 6 and row 3 not matching, rows 4..6 go and the scan resumes at
        // 2. A run starting at 0 sets row to -2 and ends the loop.
        row = first - 2; // the row before the run did not match
    }
    if (removed > 0) {
        rebuildIndex();
    }
    return removed;
}

void ArticleList::clear()
{
    // Pending rows and the changed range are dropped too, so no stale signal follows the reset.
    beginResetModel();
    m_rows.clear();
    m_pending.clear();
    m_index.clear();
    m_changedFirst = -1;
    m_changedLast = -1;
    endResetModel();
}

QString ArticleList::columnCaption(int column)
{
    switch (column) {
    case TitleColumn:
        return u"标题"_s;
    case FileTypeColumn:
        return u"文件类型"_s;
    case AnalysisStatusColumn:
        return u"分析状态"_s;
    case SaveFolderColumn:
        return u"保存路径"_s;
    case EntryTypeColumn:
        return u"TYPE"_s;
    default:
        return QString();
    }
}

ArticleList::Batch::Batch(ArticleList& list)
    : m_list(list)
{
    ++m_list.m_batchDepth;
}

ArticleList::Batch::~Batch()
{
    // Only the outermost batch flushes. Nested ones just count.
    if (--m_list.m_batchDepth == 0) {
        m_list.flushPending();
    }
}

// Emits what has gathered so far, while the batch stays open.
void ArticleList::Batch::flush() { m_list.flushPending(); }

void ArticleList::flushPending()
{
    if (m_changedFirst >= 0) {
        // Clamped to the rows that exist, so the signal never names a row past the end.
        const int last = qMin(m_changedLast, count() - 1);
        if (m_changedFirst <= last) {
            emit dataChanged(index(m_changedFirst, AnalysisStatusColumn),
                             index(last, AnalysisStatusColumn), {Qt::DisplayRole});
        }
        m_changedFirst = -1;
        m_changedLast = -1;
    }
    if (m_pending.isEmpty()) {
        return;
    }
    // One insert for all pending rows. With 5 rows and 3 pending, it covers rows 5..7.
    beginInsertRows(QModelIndex(), count(), count() + static_cast<int>(m_pending.size()) - 1);
    m_rows.append(std::move(m_pending));
    // Emptied explicitly, because the moved-from list is not relied on to be empty.
    m_pending.clear();
    endInsertRows();
}

void ArticleList::rebuildIndex()
{
    m_index.clear();
    m_index.reserve(m_rows.size());
    for (int row = 0; row < count(); ++row) {
        // Keys are unique, since 加入LV1 rejects duplicates, so each key maps to exactly one row.
        m_index.insert(m_rows.at(row).key, row);
    }
}

int ArticleList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

int ArticleList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArticleList::data(const QModelIndex& index, int role) const
{
    // Only the row is checked here. A column out of range falls to the default of the inner
    // switch.
    if (!index.isValid() || index.row() >= count()) {
        return {};
    }
    const ArticleEntry& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    // The tooltip shows the same text, so a cut-off cell can be read in full.
    case Qt::ToolTipRole:
        switch (index.column()) {
        case TitleColumn:
            return row.title;
        case FileTypeColumn:
            return row.fileType;
        case AnalysisStatusColumn:
            return row.analysisStatus;
        case SaveFolderColumn:
            return row.saveFolder;
        case EntryTypeColumn:
            return row.entryType;
        default:
            return {};
        }
    // Key and tag are values of the whole row, returned whatever the column.
    case KeyRole:
        return row.key;
    case TagRole:
        return row.tag;
    default:
        return {};
    }
}

QVariant ArticleList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        // Unknown sections get an empty caption rather than the base class's number.
        return columnCaption(section);
    }
    // The one caption that is no Chinese word, as a screen reader says it.
    if (orientation == Qt::Horizontal && role == Qt::AccessibleTextRole
        && section == EntryTypeColumn) {
        return u"条目类型"_s;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ArticleList::flags(const QModelIndex& index) const
{
    // Titles cannot be edited in place.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool ArticleList::removeRows(int row, int count, const QModelIndex& parent)
{
    flushPending();
    // Checked after the flush, so pending rows count. With 5 rows, removing 3 from row 3 reaches
    // row 6 and is refused.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > this->count()) {
        return false;
    }
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_rows.remove(row, count);
    endRemoveRows();
    // Every row after the removed ones has moved up, so the index is rebuilt.
    rebuildIndex();
    return true;
}
