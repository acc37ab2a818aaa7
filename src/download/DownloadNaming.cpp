/*
 * Names the files that download items are stored under: it cleans an item's text into a file name,
 * builds the target path, decides under the skip option whether an item needs downloading at all,
 * and under the rename option finds a free name with a bracketed counter. NameCheck decides which
 * names an item may take over: its own earlier file while that file still matches the recorded
 * stamp, or a placeholder that no running transfer reserves. ItemNamer holds the list, the option
 * in force and the reservation test. It prepares an item before deciding on it, so the decision
 * and the later target both see the cleaned text and a folder ending in "/".
 */
#include "download/DownloadNaming.h"

#include "download/DownloadList.h"
#include "files/FileNames.h"
#include "net/BodyCheck.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

QString withSeparator(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// Pads to at least three digits without cutting longer numbers: 7 gives "[007]", 1234 gives
// "[1234]".
QString counterText(qint64 n) { return u"[%1]"_s.arg(n, 3, 10, QLatin1Char('0')); }

// A counter as written inside the brackets: decimal digits only.
bool parseCounter(const QString& text, qint64& value)
{
    // At most twelve digits, so toLongLong cannot overflow a qint64.
    if (text.isEmpty() || text.size() > 12) {
        return false;
    }
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    value = text.toLongLong();
    return true;
}

} // namespace

QString SameNameCaption(SameNameOption option)
{
    switch (option) {
    case SameNameOption::Skip:
        return u"跳过"_s;
    case SameNameOption::Overwrite:
        return u"覆盖"_s;
    case SameNameOption::Rename:
        break;
    }
    // Rename, and any value outside the enum, get the rename caption.
    return u"重命名"_s;
}

SameNameOption SameNameOptionFromCaption(const QString& caption)
{
    const QString trimmed = caption.trimmed();
    if (trimmed == SameNameCaption(SameNameOption::Skip)) {
        return SameNameOption::Skip;
    }
    if (trimmed == SameNameCaption(SameNameOption::Overwrite)) {
        return SameNameOption::Overwrite;
    }
    // Any other text, the empty one included, means rename.
    return SameNameOption::Rename;
}

QString DownloadFilePath(const QString& folder, const QString& name, const QString& type)
{
    // A name without a type has no trailing dot: the file is the same one that opening or
    // deleting a finished item looks for.
    return type.isEmpty() ? folder + name : folder + name + u'.' + type;
}

QString UnnamedFileName() { return u"未命名"_s; }

void PrepareDownloadItem(DownloadList& list, const QString& key)
{
    // A copy read before any write-back, so the folder test below sees the row as it was.
    const DownloadItem item = list.item(key);
    QString clean = SanitizeFileName(item.text);
    if (clean.isEmpty()) {
        clean = UnnamedFileName();
    }
    // The row is written only when cleaning changed the text.
    if (clean != item.text) {
        list.setText(key, clean);
    }
    if (!item.folder.endsWith(u'/')) {
        list.setFolder(key, item.folder + u'/');
    }
}

NameCheck::NameCheck(std::function<bool(const QString&)> reserved, QString ownFile,
                     FileStamp ownStamp)
    : m_reserved(std::move(reserved))
    , m_ownFile(std::move(ownFile))
    , m_ownStamp(ownStamp)
{
}

NameCheck NameCheck::forItem(const DownloadItem& item, std::function<bool(const QString&)> reserved)
{
    return NameCheck(std::move(reserved), item.storedPath, item.storedStamp);
}

bool NameCheck::isReplaceable(const QString& path) const
{
    // The item's own file counts as replaceable only while its current stamp equals the recorded
    // one, i.e. it is unchanged since that download.
    if (!m_ownFile.isEmpty() && path == m_ownFile && m_ownStamp.isValid()
        && FileStamp::of(path) == m_ownStamp) {
        return true;
    }
    // Without a reservation test, no placeholder counts as held.
    return IsPlaceholderFile(path) && !(m_reserved && m_reserved(path));
}

bool NameCheck::isFree(const QString& path) const
{
    return !NameTaken(path) || isReplaceable(path);
}

void RecordStoredFile(DownloadList& list, const QString& key, const QString& path)
{
    const DownloadItem item = list.item(key);
    // The old file goes only when the new path differs and the old one still matches its stamp.
    // The new stamp is then taken from the new path.
    if (!item.storedPath.isEmpty() && item.storedPath != path && item.storedStamp.isValid()
        && FileStamp::of(item.storedPath) == item.storedStamp) {
        QFile::remove(item.storedPath);
    }
    list.setStored(key, path, FileStamp::of(path));
}

bool 确定是需要下载(DownloadList& list, const QString& key, SameNameOption option,
                    const NameCheck& check)
{
    const DownloadItem item = list.item(key);
    const QString path = DownloadFilePath(item.folder, item.text, item.type);
    // An own unchanged file or a free placeholder is replaceable, so the item is downloaded again
    // even under skip.
    if (option == SameNameOption::Skip && !check.isFree(path) && IsWholeFile(path, item.type)) {
        list.markSkipped(key, QFileInfo(path).size());
        return false;
    }
    return true;
}

SavePath 重命名保存路径(const QString& folderIn, const QString& nameIn, const QString& type,
                        SameNameOption option, const NameCheck& check)
{
    const QString folder = withSeparator(folderIn);
    const QString path = DownloadFilePath(folder, nameIn, type);
    // Overwrite keeps the name whatever stands there; replaces reports whether something does.
    if (option == SameNameOption::Overwrite || check.isFree(path)) {
        return {path, nameIn, NameTaken(path)};
    }

    QString name = nameIn;
    qint64 n = 0;
    // For "file[003]" this finds "003", takes n = 3 and cuts the name to "file". If "file[003]" is
    // taken, the loop tries "file[004]", and so on. A bracket text that is not all digits stays in
    // the name.
    const qsizetype open = name.lastIndexOf(u'[');
    const qsizetype close = name.lastIndexOf(u']');
    if (open >= 0 && close > open) {
        qint64 counter = 0;
        if (parseCounter(name.mid(open + 1, close - open - 1).trimmed(), counter)) {
            n = counter;
            name.truncate(open);
        }
    }
    // Left-over brackets are swapped out, so the counter appended below is the only bracket pair a
    // later rename finds. For example, "a[b]" becomes "a『b』", then "a『b』[001]" when that is taken.
    name.replace(u'[', u'『');
    name.replace(u']', u'』');

    QString finalName = n != 0 ? name + counterText(n) : name;
    // The loop ends at the first name the check lets the item use; replaces below may still be
    // true for a replaceable file there.
    while (!check.isFree(DownloadFilePath(folder, finalName, type))) {
        ++n;
        finalName = name + counterText(n);
    }
    const QString target = DownloadFilePath(folder, finalName, type);
    return {target, finalName, NameTaken(target)};
}

ItemNamer::ItemNamer(DownloadList& list, std::function<bool(const QString&)> reserved)
    : m_list(list)
    , m_reserved(std::move(reserved))
{
}

NameCheck ItemNamer::checkFor(const QString& key) const
{
    return NameCheck::forItem(m_list.item(key), m_reserved);
}

bool ItemNamer::needsDownload(const QString& key) const
{
    // Preparation comes first, so the decision sees the cleaned name and a folder ending in "/".
    PrepareDownloadItem(m_list, key);
    return 确定是需要下载(m_list, key, m_option, checkFor(key));
}

SavePath ItemNamer::targetFor(const QString& key) const
{
    const DownloadItem item = m_list.item(key);
    return 重命名保存路径(item.folder, item.text, item.type, m_option, checkFor(key));
}
