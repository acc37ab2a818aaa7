#pragma once

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace zorvtest {

// User ids that stand for other users of the machine ("nobody" and its neighbour).
constexpr uint kOtherUserId = 65534;
constexpr uint kThirdUserId = 65533;

// Gives the folder and everything in it to the user uid, links themselves and not their
// targets. Needs root; false when any entry could not be given.
inline bool giveToUser(const QString& folder, uint uid)
{
    bool given = ::lchown(QFile::encodeName(folder).constData(), uid, uid) == 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        given = ::lchown(QFile::encodeName(it.next()).constData(), uid, uid) == 0 && given;
    }
    return given;
}

// Everything about a folder tree that a write would change: each entry with its size,
// permissions, owner and time of last change, in a stable order.
inline QStringList treeState(const QString& folder)
{
    QStringList entries;
    const auto describe = [&entries](const QFileInfo& info) {
        entries << QStringList{info.filePath(), QString::number(info.size()),
                               QString::number(int(info.permissions())),
                               QString::number(info.ownerId()),
                               info.lastModified().toString(Qt::ISODateWithMs)}
                       .join(u'|');
    };
    describe(QFileInfo(folder));
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        describe(it.fileInfo());
    }
    entries.sort();
    return entries;
}

} // namespace zorvtest
