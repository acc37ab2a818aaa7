/*
 * Implements a flat table model whose rows are string lists padded to the header count, with a
 * list of notes kept index-aligned with the rows by each method that adds, clears or reorders
 * them. Views read display text, tool tips that append the note, and the note as the accessible
 * description; headers may also carry spoken captions. sort reorders rows and notes through one
 * permutation and moves persistent indexes along, so a selection follows its rows through a column
 * click.
 */
#include "cache/ReportListModel.h"

#include <algorithm>

ReportListModel::ReportListModel(const QStringList& headers, QObject* parent)
    : QAbstractTableModel(parent)
    , m_headers(headers)
{
}

int ReportListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ReportListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    // m_notes holds one entry per row, so every valid index has a note, possibly empty.
    const QString& note = m_notes.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cell(index.row(), index.column());
    case Qt::ToolTipRole:
        return note.isEmpty() ? cell(index.row(), index.column())
                              : cell(index.row(), index.column()) + u'\n' + note;
    case Qt::AccessibleDescriptionRole:
        return note.isEmpty() ? QVariant() : QVariant(note);
    default:
        return {};
    }
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return m_headers.at(section);
    }
    // Spoken captions are optional and may be fewer than the headers; a section without one gives
    // no accessible text.
    if (role == Qt::AccessibleTextRole && section < m_spokenHeaders.size()) {
        return m_spokenHeaders.at(section);
    }
    return {};
}

void ReportListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_headers.size()) {
        return;
    }
    const bool numeric = column == m_numericColumn;
    const auto less = [column, numeric](const QStringList& a, const QStringList& b) {
        const QString& x = a.value(column);
        const QString& y = b.value(column);
        if (numeric) {
            // In the numeric column an empty cell comes before any number and two empty cells are
            // equal; text that is not a number converts to 0.
            if (x.isEmpty() || y.isEmpty()) {
                return x.isEmpty() && !y.isEmpty();
            }
            return x.toLongLong() < y.toLongLong();
        }
        return x.compare(y, Qt::CaseInsensitive) < 0;
    };
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Sorting a permutation instead of the rows lets rows, notes and persistent indexes move
    // together; stable_sort keeps equal rows in their former order in both directions, because
    // descending swaps the arguments rather than reversing the result.
    QList<int> permutation(m_rows.size());
    for (int i = 0; i < permutation.size(); ++i) {
        permutation[i] = i;
    }
    std::stable_sort(permutation.begin(), permutation.end(), [&](int a, int b) {
        return order == Qt::AscendingOrder ? less(m_rows.at(a), m_rows.at(b))
                                           : less(m_rows.at(b), m_rows.at(a));
    });
    QList<QStringList> sorted;
    QStringList sortedNotes;
    // newRowOf maps each old row to its new place, e.g. permutation [2,0,1] puts old row 2 first,
    // so newRowOf becomes [1,2,0].
    QList<int> newRowOf(m_rows.size());
    for (int i = 0; i < permutation.size(); ++i) {
        sorted.append(m_rows.at(permutation.at(i)));
        sortedNotes.append(m_notes.at(permutation.at(i)));
        newRowOf[permutation.at(i)] = i;
    }
    m_rows = sorted;
    m_notes = sortedNotes;
    QModelIndexList after;
    for (const QModelIndex& index : before) {
        after.append(this->index(newRowOf.at(index.row()), index.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ReportListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_notes.clear();
    endResetModel();
}

void ReportListModel::appendRow(const QStringList& cells)
{
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    // Short rows are padded with empty cells so every column has a cell that setCell can write.
    QStringList padded = cells;
    while (padded.size() < m_headers.size()) {
        padded.append(QString());
    }
    m_rows.append(padded);
    m_notes.append(QString());
    endInsertRows();
}

void ReportListModel::setCell(int row, int column, const QString& text)
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_headers.size()) {
        return;
    }
    m_rows[row][column] = text;
    emit dataChanged(index(row, column), index(row, column));
}

void ReportListModel::setRowNote(int row, const QString& note)
{
    // An unchanged note emits nothing; a change refreshes only the tool tip and accessible
    // description roles across the whole row.
    if (row < 0 || row >= m_rows.size() || m_notes.at(row) == note) {
        return;
    }
    m_notes[row] = note;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1),
                     {Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

QString ReportListModel::cell(int row, int column) const
{
    if (row < 0 || row >= m_rows.size()) {
        return {};
    }
    return m_rows.at(row).value(column);
}
