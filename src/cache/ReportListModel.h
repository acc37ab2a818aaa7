#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The rows of one report list of the cache viewer: texts under fixed column headers. A
// column may be marked as holding sizes, which then sort by number. A row may carry a note
// (such as "read-only"), which its tool tips and its accessible description tell.
class ReportListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReportListModel(const QStringList& headers, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Sorts by the column's text (letter case ignored), or by number for the size column,
    // where an empty text comes before every number. Rows that compare equal keep their order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void setNumericColumn(int column) { m_numericColumn = column; }
    // The column captions as a screen reader says them, where the shown ones are no words of
    // the user's language.
    void setSpokenHeaders(const QStringList& headers) { m_spokenHeaders = headers; }
    void clear();
    void appendRow(const QStringList& cells);
    void setCell(int row, int column, const QString& text);
    QString cell(int row, int column) const;
    void setRowNote(int row, const QString& note);
    QString rowNote(int row) const { return m_notes.value(row); }
    const QList<QStringList>& rows() const { return m_rows; }

private:
    QStringList m_headers;
    QStringList m_spokenHeaders;
    QList<QStringList> m_rows;
    QStringList m_notes; // one per row
    int m_numericColumn = -1;
};
