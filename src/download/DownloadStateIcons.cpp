/*
 * Draws four 16 by 16 state pictures with QPainter on transparent pixmaps, caches them as icons on
 * first use, and puts the state into words. DownloadListDecorations sits on top of the list model
 * and reads each row's state through DownloadList::StateRole. It uses that state to put the
 * picture before the name and the words after it for accessibility. Every other role and column
 * passes through unchanged.
 */
#include "download/DownloadStateIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSide = 16;

// Each picture starts from a fully transparent pixmap, so pixels that are not painted show the row
// behind them.
QPixmap blank()
{
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap waitingPicture()
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1.2));
    p.setBrush(QColor(250, 236, 170));
    // The circle runs from 1.5 to 14.5, so the pen's stroke stays inside the 16-pixel side.
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(QColor(60, 60, 60), 1.4, Qt::SolidLine, Qt::RoundCap));
    // Both hands start at the centre (8, 8): one points straight up, the other down to the right.
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
    return pixmap;
}

QPixmap downloadingPicture()
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 70, 140), 1.2));
    p.setBrush(QColor(70, 130, 220));
    // The shaft is 4 wide and runs from the top to y 7. The head widens there to 3 and 13 and
    // closes at the tip (8, 12). The line at y 14.5 is the tray.
    QPainterPath arrow;
    arrow.moveTo(6, 1.5);
    arrow.lineTo(10, 1.5);
    arrow.lineTo(10, 7);
    arrow.lineTo(13, 7);
    arrow.lineTo(8, 12);
    arrow.lineTo(3, 7);
    arrow.lineTo(6, 7);
    arrow.closeSubpath();
    p.drawPath(arrow);
    p.setPen(QPen(QColor(70, 70, 70), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2, 14.5), QPointF(14, 14.5));
    return pixmap;
}

QPixmap completedPicture()
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The tick is stroked only, with a thick round pen, and has no fill.
    p.setPen(QPen(QColor(30, 140, 60), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(2.5, 8.5);
    tick.lineTo(6.5, 12.5);
    tick.lineTo(13.5, 3.5);
    p.drawPath(tick);
    return pixmap;
}

QPixmap failedPicture()
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 20, 20), 1.0));
    p.setBrush(QColor(215, 45, 45));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    return pixmap;
}

} // namespace

QIcon DownloadStateIcon(DownloadState state)
{
    // Drawn once per process; the list asks for them on every repaint.
    static const std::array<QIcon, 4> icons{QIcon(waitingPicture()), QIcon(downloadingPicture()),
                                            QIcon(completedPicture()), QIcon(failedPicture())};
    // The states are numbered from 1. State 1 gives index 0, the waiting picture, and state 4
    // gives the failed one. A value such as 0 or 5 gives an empty icon.
    const int index = static_cast<int>(state) - 1;
    return index >= 0 && index < 4 ? icons[static_cast<size_t>(index)] : QIcon();
}

QString DownloadStateText(DownloadState state)
{
    switch (state) {
    case DownloadState::Waiting:
        return u"等待"_s;
    case DownloadState::Downloading:
        return u"正在下载"_s;
    case DownloadState::Completed:
        return u"已完成"_s;
    case DownloadState::Failed:
        return u"失败"_s;
    }
    // Reached only for a value outside the four cases, such as an int from the model cast to
    // DownloadState.
    return QString();
}

DownloadListDecorations::DownloadListDecorations(QObject* parent)
    : QIdentityProxyModel(parent)
{
}

QVariant DownloadListDecorations::data(const QModelIndex& index, int role) const
{
    // Only the Name column gets a picture.
    if (role == Qt::DecorationRole && index.column() == DownloadList::Name) {
        const int state = QIdentityProxyModel::data(index, DownloadList::StateRole).toInt();
        return DownloadStateIcon(static_cast<DownloadState>(state));
    }
    if (role == Qt::AccessibleTextRole && index.column() == DownloadList::Name) {
        // What the picture shows, for whoever does not see it.
        const int state = QIdentityProxyModel::data(index, DownloadList::StateRole).toInt();
        // For example, the name "a.pdf" with a completed state reads "a.pdf（已完成）".
        return QIdentityProxyModel::data(index, Qt::DisplayRole).toString() + u"（"_s
            + DownloadStateText(static_cast<DownloadState>(state)) + u"）"_s;
    }
    return QIdentityProxyModel::data(index, role);
}
