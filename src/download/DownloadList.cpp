/*
 * Implements the download list as a flat table model over m_items, with m_rowOfKey mapping each
 * key to its current row and m_shown counting the leading rows the views have been told of. Rows
 * appended while a Batch is open sit in m_items past m_shown until flushPending announces them in
 * one insertion; removing, sorting and reordering flush first, so they always act on announced
 * rows. Rows are changed by key through changeRow, which emits dataChanged only for announced
 * rows. Cell texts, sort keys and alignment are all derived from a DownloadItem's fields on each
 * request rather than stored.
 */
#include "download/DownloadList.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Resets every field that feeds the size, downloaded and percentage columns, so hasProgress turns
// false; state, text and the stored file stay as they were.
void clearProgressOf(DownloadItem& item)
{
    item.size.reset();
    item.received.reset();
    item.sizeNote = SizeNote::None;
    item.skipped = false;
    item.reason.clear();
}

// Any column past Percentage, Folder included, falls to the folder text.
QString cell(const DownloadItem& item, int column)
{
    switch (column) {
    case DownloadList::Name:
        return item.text;
    case DownloadList::Type:
        return item.type;
    case DownloadList::Size:
        return item.sizeText();
    case DownloadList::Downloaded:
        return item.downloadedText();
    case DownloadList::Percentage:
        return item.percentageText();
    default:
        return item.folder;
    }
}

// These three columns are right-aligned in both header and cells.
bool isNumberColumn(int column)
{
    return column == DownloadList::Size || column == DownloadList::Downloaded
        || column == DownloadList::Percentage;
}

// The number a byte or percentage cell shows, if it shows one.
std::optional<qint64> cellNumber(const DownloadItem& item, int column)
{
    // A number is given only where the cell really shows it: a reason or the Requeued note
    // replaces the size text, and a percentage counts only when its text ends in '%', so a skipped
    // row or a failed row at 100 or more has none.
    switch (column) {
    case DownloadList::Size:
        return item.reason.isEmpty() && item.sizeNote != SizeNote::Requeued ? item.size
                                                                            : std::nullopt;
    case DownloadList::Downloaded:
        return item.received;
    case DownloadList::Percentage:
        return item.percentageText().endsWith(u'%') ? item.percent() : std::nullopt;
    default:
        return std::nullopt;
    }
}

// The text a cell sorts by: numbers as twelve zero-padded digits, so that they order by value
// among themselves and as text against the status words.
QString sortText(const DownloadItem& item, int column)
{
    // Negative numbers fall back to their shown text, since a padded minus sign would not order by
    // value; 5 and 120 become "000000000005" and "000000000120" and so compare correctly as text.
    if (const auto number = cellNumber(item, column); number && *number >= 0) {
        return u"%1"_s.arg(*number, 12, 10, QLatin1Char('0'));
    }
    return cell(item, column);
}

} // namespace

QString DownloadItem::sizeText() const
{
    // The order sets precedence: a failure reason beats the Requeued note, which beats a known
    // length, which beats the other notes.
    if (!reason.isEmpty()) {
        return reason;
    }
    if (sizeNote == SizeNote::Requeued) {
        return u"等待重新下载"_s;
    }
    if (size) {
        return QString::number(*size);
    }
    switch (sizeNote) {
    case SizeNote::Unknown:
        return u"未知"_s;
    case SizeNote::FollowingLink:
        return u"转向全文PDF链接"_s;
    default:
        return {};
    }
}

QString DownloadItem::downloadedText() const
{
    return received ? QString::number(*received) : QString();
}

std::optional<qint64> DownloadItem::percent() const
{
    // A zero or negative size gives no percentage rather than a division by zero; the division
    // truncates, so 2047 of 2048 bytes reads 99.
    if (!size || !received || *size <= 0) {
        return std::nullopt;
    }
    return *received * 100 / *size;
}

QString DownloadItem::percentageText() const
{
    // The skip mark wins over any computed percentage.
    if (skipped) {
        return u"已存在，跳过"_s;
    }
    const std::optional<qint64> whole = percent();
    // A row that failed never reads as if all of it had arrived.
    if (!whole || (state == DownloadState::Failed && *whole >= 100)) {
        return {};
    }
    return QString::number(*whole) + u'%';
}

bool DownloadItem::hasProgress() const
{
    // Checks the same fields clearProgressOf resets.
    return size || received || sizeNote != SizeNote::None || skipped || !reason.isEmpty();
}

DownloadList::DownloadList(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int DownloadList::designWidth(int column)
{
    // Indexed in Column order; any other column has width 0.
    static constexpr std::array<int, ColumnCount> widths{200, 67, 73, 73, 73, 400};
    return column >= 0 && column < ColumnCount ? widths[static_cast<size_t>(column)] : 0;
}

QString DownloadList::caption(int column)
{
    switch (column) {
    case Name:
        return u"名称"_s;
    case Type:
        return u"类型"_s;
    case Size:
        return u"文件大小"_s;
    case Downloaded:
        return u"已下载数"_s;
    case Percentage:
        return u"百分比"_s;
    case Folder:
        return u"保存路径"_s;
    default:
        return {};
    }
}

QString DownloadList::toolTip() { return u"双击鼠标：下载当前项或者打开文件"_s; }

int DownloadList::rowCount(const QModelIndex& parent) const
{
    // m_shown, not the item count, so rows of an open batch stay hidden from views.
    return parent.isValid() ? 0 : m_shown;
}

int DownloadList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DownloadList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !shown(index.row())) {
        return {};
    }
    const DownloadItem& item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cell(item, index.column());
    case Qt::TextAlignmentRole:
        // Cells take their column's header alignment, so numbers line up right under a
        // right-aligned caption.
        return headerData(index.column(), Qt::Horizontal, role);
    case StateRole:
        return static_cast<int>(item.state);
    case KeyRole:
        return item.key;
    case TagRole:
        return item.tag;
    case Qt::ToolTipRole:
        // The reason a row failed is longer than its narrow column: the whole text on hover.
        if (index.column() == Size && !item.reason.isEmpty()) {
            return item.reason;
        }
        return {};
    case SortRole:
        // Number cells give qint64 and others text here; sort() itself compares sortText strings
        // instead.
        if (const auto number = cellNumber(item, index.column())) {
            return *number;
        }
        return cell(item, index.column());
    default:
        return {};
    }
}

QVariant DownloadList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return caption(section);
    }
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment horizontal = isNumberColumn(section) ? Qt::AlignRight : Qt::AlignLeft;
        return int(horizontal | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags DownloadList::flags(const QModelIndex& index) const
{
    // Names are never edited in place.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool DownloadList::removeRows(int row, int count, const QModelIndex& parent)
{
    // Flushing first makes m_shown equal the item count, so the removal notice covers only
    // announced rows and the later m_shown -= count stays consistent.
    flushPending();
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_items.size()) {
        return false;
    }
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    for (int i = row; i < row + count; ++i) {
        // Removed keys leave the hash before the items go, and reindexFrom then renumbers the rows
        // that moved up.
        m_rowOfKey.remove(m_items.at(i).key);
    }
    m_items.remove(row, count);
    m_shown -= count;
    reindexFrom(row);
    endRemoveRows();
    return true;
}

void DownloadList::sort(int column, Qt::SortOrder order)
{
    flushPending();
    // Fewer than two rows cannot change order.
    if (column < 0 || column >= ColumnCount || m_items.size() < 2) {
        return;
    }
    // Each row's key text is built once instead of on every comparison.
    QList<QString> keysOfRows(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        keysOfRows[i] = sortText(m_items.at(i), column);
    }
    QList<int> order_(m_items.size());
    std::iota(order_.begin(), order_.end(), 0);
    // Stable, so equal keys keep their current order in both directions; in ascending order padded
    // numbers come before CJK status words, whose code points lie above the digits.
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        const int compared =
            QString::compare(keysOfRows.at(a), keysOfRows.at(b), Qt::CaseInsensitive);
        return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
    });

    // order_ lists old rows in their new order, the form reorderRows expects.
    reorderRows(order_, QAbstractItemModel::VerticalSortHint);
}

bool DownloadList::reorder(const QList<int>& oldRows)
{
    return reorderRows(oldRows, QAbstractItemModel::NoLayoutChangeHint);
}

bool DownloadList::reorderRows(const QList<int>& oldRows, LayoutChangeHint hint)
{
    flushPending();
    // Rejects anything but a permutation before any signal is sent; for oldRows {2,0,1} the loop
    // builds newRowOf {1,2,0}.
    if (oldRows.size() != m_items.size()) {
        return false;
    }
    QList<int> newRowOf(m_items.size(), -1);
    for (qsizetype i = 0; i < oldRows.size(); ++i) {
        const int old = oldRows.at(i);
        if (old < 0 || old >= m_items.size() || newRowOf.at(old) >= 0) {
            return false;
        }
        newRowOf[old] = static_cast<int>(i);
    }
    emit layoutAboutToBeChanged({}, hint);
    QList<DownloadItem> reordered;
    reordered.reserve(m_items.size());
    for (const int old : oldRows) {
        // Items are moved, not copied; the moved-from list is replaced right after.
        reordered.append(std::move(m_items[old]));
    }
    m_items = std::move(reordered);
    // Keys are unchanged, so reinserting every row overwrites each old number.
    reindexFrom(0);

    // Persistent indexes such as the selection follow their rows: old row r becomes newRowOf[r],
    // and this must happen between the two layout signals.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        to.append(this->index(newRowOf.at(index.row()), index.column()));
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, hint);
    return true;
}

bool DownloadList::addItem(const QString& key, const QString& text, const QString& type,
                           const QString& folder, const QString& tag)
{
    DownloadItem item;
    item.key = key;
    item.text = text;
    item.type = type;
    item.folder = folder;
    item.tag = tag;
    item.state = DownloadState::Waiting;
    return appendItem(item);
}

bool DownloadList::appendItem(const DownloadItem& item)
{
    // The key is the row's identity in the hash, so an empty or repeated key is refused.
    if (item.key.isEmpty() || m_rowOfKey.contains(item.key)) {
        return false;
    }
    const int row = static_cast<int>(m_items.size());
    m_items.append(item);
    m_rowOfKey.insert(item.key, row);
    // Outside any batch a new row is announced at once; inside one it waits for the flush.
    if (m_batchDepth == 0) {
        flushPending();
    }
    return true;
}

void DownloadList::flushPending()
{
    const int all = static_cast<int>(m_items.size());
    if (m_shown >= all) {
        return;
    }
    // One insertion covers every pending row: with 3 announced and 10 held, rows 3 to 9.
    beginInsertRows(QModelIndex(), m_shown, all - 1);
    m_shown = all;
    endInsertRows();
}

DownloadList::Batch::Batch(DownloadList& list)
    : m_list(list)
{
    ++m_list.m_batchDepth;
}

DownloadList::Batch::~Batch()
{
    // Nested batches only count down; the outermost closing flushes.
    if (--m_list.m_batchDepth == 0) {
        m_list.flushPending();
    }
}

void DownloadList::Batch::flush() { m_list.flushPending(); }

QString DownloadList::keyAt(int row) const
{
    return row >= 0 && row < m_items.size() ? m_items.at(row).key : QString();
}

DownloadItem DownloadList::item(const QString& key) const
{
    const int row = rowOf(key);
    // An unknown key gives a default item, whose state reads as Waiting.
    return row < 0 ? DownloadItem{} : m_items.at(row);
}

QStringList DownloadList::keys() const
{
    QStringList all;
    all.reserve(m_items.size());
    for (const DownloadItem& item : m_items) {
        all.append(item.key);
    }
    return all;
}

bool DownloadList::removeItem(const QString& key)
{
    const int row = rowOf(key);
    return row >= 0 && removeRows(row, 1);
}

int DownloadList::removeRowsWhere(const std::function<bool(const DownloadItem&)>& accepts)
{
    // Above this many runs, one reset costs less than removals that each renumber the rows
    // after them and each make the views relayout.
    constexpr qsizetype kMostRuns = 64;
    // Flushing first lets both removeRows and the reset see every row.
    flushPending();
    QList<QPair<int, int>> runs; // first row, row count
    int removed = 0;
    for (int row = 0; row < m_items.size(); ++row) {
        if (!accepts(m_items.at(row))) {
            continue;
        }
        ++removed;
        // A row right after the last run's end extends it; accepted rows 2, 3, 4 and 7 give runs
        // (2,3) and (7,1).
        if (!runs.isEmpty() && runs.last().first + runs.last().second == row) {
            ++runs.last().second;
        } else {
            runs.append({row, 1});
        }
    }
    if (runs.size() <= kMostRuns) {
        // Back to front, so removing a later run never shifts the rows of runs still to be
        // removed.
        for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
            removeRows(run->first, run->second);
        }
        return removed;
    }
    // This path calls the predicate a second time on each row, so it has to answer the same as in
    // the counting pass; the hash is rebuilt from scratch because removed keys must leave it.
    beginResetModel();
    QList<DownloadItem> kept;
    kept.reserve(m_items.size() - removed);
    for (DownloadItem& item : m_items) {
        if (!accepts(item)) {
            kept.append(std::move(item));
        }
    }
    m_items = std::move(kept);
    m_shown = static_cast<int>(m_items.size());
    m_rowOfKey.clear();
    reindexFrom(0);
    endResetModel();
    return removed;
}

void DownloadList::clear()
{
    // An empty list is not reset, so views are not disturbed for nothing.
    if (m_items.isEmpty()) {
        return;
    }
    beginResetModel();
    m_items.clear();
    m_rowOfKey.clear();
    m_shown = 0;
    endResetModel();
}

void DownloadList::changeRow(const QString& key, int firstColumn, int lastColumn,
                             const std::function<void(DownloadItem&)>& change)
{
    const int row = rowOf(key);
    if (row < 0) {
        return;
    }
    change(m_items[row]);
    // A row of an open batch gets no dataChanged; the view reads its current values when the row
    // is announced.
    if (shown(row)) {
        emit dataChanged(index(row, firstColumn), index(row, lastColumn));
    }
}

void DownloadList::setText(const QString& key, const QString& text)
{
    changeRow(key, Name, Name, [&](DownloadItem& item) { item.text = text; });
}

void DownloadList::setType(const QString& key, const QString& type)
{
    changeRow(key, Type, Type, [&](DownloadItem& item) { item.type = type; });
}

void DownloadList::setFolder(const QString& key, const QString& folder)
{
    changeRow(key, Folder, Folder, [&](DownloadItem& item) { item.folder = folder; });
}

void DownloadList::setState(const QString& key, DownloadState state)
{
    // The state shows as the row's icon in the name column, and a failure can change how its
    // percentage reads.
    changeRow(key, Name, Percentage, [&](DownloadItem& item) { item.state = state; });
}

void DownloadList::setProgress(const QString& key, std::optional<qint64> size,
                               std::optional<qint64> received)
{
    // Only the lengths change; a reason still set keeps showing in the size column.
    changeRow(key, Size, Percentage, [&](DownloadItem& item) {
        item.size = size;
        item.received = received;
    });
}

void DownloadList::setSizeNote(const QString& key, SizeNote note)
{
    changeRow(key, Size, Size, [&](DownloadItem& item) { item.sizeNote = note; });
}

void DownloadList::clearProgress(const QString& key)
{
    changeRow(key, Size, Percentage, [](DownloadItem& item) { clearProgressOf(item); });
}

void DownloadList::markSkipped(const QString& key, qint64 fileLength)
{
    // Clearing first drops any note or reason from an earlier attempt; the name column is
    // signalled because the state changes the row's icon.
    changeRow(key, Name, Percentage, [&](DownloadItem& item) {
        clearProgressOf(item);
        item.state = DownloadState::Completed;
        item.size = fileLength;
        item.received = fileLength;
        item.skipped = true;
    });
}

void DownloadList::fail(const QString& key, const QString& reason)
{
    changeRow(key, Name, Percentage, [&](DownloadItem& item) {
        // The lengths stay, and percentageText hides a failed row's 100% or more.
        item.state = DownloadState::Failed;
        item.reason = reason;
    });
}

void DownloadList::setStored(const QString& key, const QString& path, const FileStamp& stamp)
{
    changeRow(key, Name, Name, [&](DownloadItem& item) {
        item.storedPath = path;
        item.storedStamp = stamp;
    });
}

DownloadState DownloadList::state(const QString& key) const
{
    const int row = rowOf(key);
    // An unknown key reads as Waiting too, so callers that must tell the two apart use contains.
    return row < 0 ? DownloadState::Waiting : m_items.at(row).state;
}

QString DownloadList::targetPath(const DownloadItem& item)
{
    // Folder and name are joined without a separator, so folder is expected to end with one:
    // folder "d/", text "a" and type "pdf" give "d/a.pdf".
    return item.type.isEmpty() ? item.folder + item.text
                               : item.folder + item.text + u'.' + item.type;
}

QString DownloadList::targetPath(const QString& key) const
{
    const int row = rowOf(key);
    return row < 0 ? QString() : targetPath(m_items.at(row));
}

int DownloadList::统计未下载项数目() const
{
    // Counts every item, rows of an open batch included.
    return static_cast<int>(std::count_if(m_items.cbegin(), m_items.cend(),
                                          [](const auto& item) { return !item.hasProgress(); }));
}

bool DownloadList::检测是否下载列表完毕() const
{
    for (const DownloadItem& item : m_items) {
        // Any waiting or downloading row keeps the list unfinished; an empty list is finished.
        if (item.state == DownloadState::Waiting || item.state == DownloadState::Downloading) {
            return false;
        }
    }
    return true;
}

void DownloadList::RequeueRows(RequeueSelector selector, const QSet<QString>& selectedKeys)
{
    QList<int> changed;
    for (int row = 0; row < m_items.size(); ++row) {
        DownloadItem& item = m_items[row];
        const bool finished =
            item.state == DownloadState::Completed || item.state == DownloadState::Failed;
        bool accepted = false;
        switch (selector) {
        case RequeueSelector::Selected:
            accepted = finished && selectedKeys.contains(item.key);
            break;
        case RequeueSelector::Failed:
            // The Failed selector ignores selectedKeys and every completed row.
            accepted = item.state == DownloadState::Failed;
            break;
        case RequeueSelector::HtmlPages: {
            const QString type = item.type.toLower();
            accepted = finished && (type == u"htm"_s || type == u"html"_s);
            break;
        }
        }
        if (!accepted) {
            continue;
        }
        // The stored path and stamp stay, so the row's earlier file is still known as its own.
        item.state = DownloadState::Waiting;
        clearProgressOf(item);
        changed.append(row);
    }
    // Rows were collected in ascending order, which emitRowRuns needs to find runs.
    emitRowRuns(changed);
}

int DownloadList::countInState(DownloadState state) const
{
    return static_cast<int>(
        std::count_if(m_items.cbegin(), m_items.cend(),
                      [state](const auto& item) { return item.state == state; }));
}

QString DownloadList::statusCountsText() const
{
    // Indexed by the state's enum value 1 to 4; slot 0 stays unused.
    std::array<int, 5> counts{};
    for (const DownloadItem& item : m_items) {
        ++counts[static_cast<size_t>(item.state)];
    }
    return u"总数："_s + QString::number(m_items.size()) + u"|正在下载："_s
        + QString::number(counts[2]) + u"|等待："_s + QString::number(counts[1]) + u"|已完成："_s
        + QString::number(counts[3]) + u"|失败："_s + QString::number(counts[4]);
}

void DownloadList::reindexFrom(int row)
{
    // Rows before the given one keep their numbers and are not touched.
    for (int i = row; i < m_items.size(); ++i) {
        m_rowOfKey.insert(m_items.at(i).key, i);
    }
}

void DownloadList::emitRowRuns(const QList<int>& sortedRows)
{
    qsizetype i = 0;
    while (i < sortedRows.size()) {
        qsizetype j = i;
        // Rows {1,2,3,8} form two runs and so two signals, rows 1 to 3 and row 8.
        while (j + 1 < sortedRows.size() && sortedRows.at(j + 1) == sortedRows.at(j) + 1) {
            ++j;
        }
        // Announced rows precede unannounced ones, so a run starting beyond m_shown is skipped
        // whole and one crossing it is cut at m_shown - 1.
        if (shown(sortedRows.at(i))) {
            const int last = qMin(sortedRows.at(j), m_shown - 1);
            emit dataChanged(index(sortedRows.at(i), 0), index(last, ColumnCount - 1));
        }
        i = j + 1;
    }
}
