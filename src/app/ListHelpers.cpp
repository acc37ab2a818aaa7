/*
 * Sizes the columns and rows of report-style lists, the views whose column header is a tree's
 * header or a table's horizontal header. Column widths are set per 1-based column, in pixels or
 * from the two width codes. Striping sets the palette's two base colours and installs a
 * RowHeightDelegate that forces one row height. Trees also get uniform row heights, and tables get
 * the height through the vertical header's default section size.
 */
#include "app/ListHelpers.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

// Any other view has no column header, so the callers leave it untouched.
QHeaderView* reportHeader(QAbstractItemView* list)
{
    if (auto* tree = qobject_cast<QTreeView*>(list)) {
        return tree->header();
    }
    if (auto* table = qobject_cast<QTableView*>(list)) {
        return table->horizontalHeader();
    }
    return nullptr;
}

int contentWidth(QAbstractItemView* list, int section)
{
    // Polishing first applies the style and font, so the size hint measures the cells as they will
    // be drawn.
    list->ensurePolished();
    return list->sizeHintForColumn(section);
}

} // namespace

void SetColumnWidth(QAbstractItemView* list, int column, int width)
{
    QHeaderView* header = list ? reportHeader(list) : nullptr;
    if (!header || column < 1 || column > header->count()) {
        return;
    }
    // Header sections are 0-based: column 1 is section 0.
    const int section = column - 1;
    int pixels = width;
    // Example: kAutoSizeUseHeader on a column whose widest cell needs 60 pixels and whose caption
    // needs 85 gives 85; kAutoSizeToContents gives 60.
    if (width == kAutoSizeToContents || width == kAutoSizeUseHeader) {
        pixels = contentWidth(list, section);
        if (width == kAutoSizeUseHeader) {
            pixels = qMax(pixels, header->sectionSizeHint(section));
        }
    }
    // Any other negative width, or a negative size hint, leaves the section as it is.
    if (pixels >= 0) {
        header->resizeSection(section, pixels);
    }
}

void AutoSizeColumns(QAbstractItemView* list, int width)
{
    QHeaderView* header = list ? reportHeader(list) : nullptr;
    if (!header) {
        return;
    }
    for (int column = 1; column <= header->count(); ++column) {
        SetColumnWidth(list, column, width);
    }
}

QColor stripeColor() { return QColor(231, 248, 237); }

RowHeightDelegate::RowHeightDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QSize RowHeightDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Zero, before setRowHeight is called, keeps the style's own height.
    if (m_rowHeight > 0) {
        size.setHeight(m_rowHeight);
    }
    return size;
}

int StripeListBackground(QAbstractItemView* list, bool tallRows, int rowHeightPixels)
{
    if (!list) {
        return 0;
    }
    // The height of a line of text in the list's font, plus one pixel.
    int height = QFontMetrics(list->font()).height() + 1;
    if (tallRows) {
        height += 4;
    }
    // A designed height holds where the font fits in it; a larger font makes the rows taller,
    // so no line is cut off below (descenders of "g", "y").
    if (rowHeightPixels > 0) {
        height = qMax(height, rowHeightPixels);
    }
    // Once alternating colours are on, Base paints the first row of each pair and AlternateBase
    // the second.
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, stripeColor());
    palette.setColor(QPalette::AlternateBase, Qt::white);
    list->setPalette(palette);
    list->setAlternatingRowColors(true);

    // A repeated call reuses the delegate installed earlier and only changes its height; a list
    // holding any other kind of delegate gets it replaced.
    auto* delegate = qobject_cast<RowHeightDelegate*>(list->itemDelegate());
    if (!delegate) {
        delegate = new RowHeightDelegate(list);
        list->setItemDelegate(delegate);
    }
    delegate->setRowHeight(height);
    if (auto* tree = qobject_cast<QTreeView*>(list)) {
        tree->setUniformRowHeights(true);
        // doItemsLayout makes the tree measure its rows again with the new height.
        tree->doItemsLayout();
    } else if (auto* table = qobject_cast<QTableView*>(list)) {
        table->verticalHeader()->setDefaultSectionSize(height);
    }
    return height;
}
