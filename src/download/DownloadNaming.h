#pragma once

#include "files/StagedFile.h"

#include <QString>

#include <functional>

class DownloadList;
struct DownloadItem;

// What happens when the target file of an item already exists.
enum class SameNameOption { Skip, Overwrite, Rename };

// The option buttons' captions "跳过", "覆盖", "重命名".
QString SameNameCaption(SameNameOption option);
// The option whose caption equals the trimmed text, tested skip then overwrite; rename
// otherwise.
SameNameOption SameNameOptionFromCaption(const QString& caption);

// folder & name, and "." & type when there is a type. The folder ends in "/".
QString DownloadFilePath(const QString& folder, const QString& name, const QString& type);

// The name a file gets when cleaning leaves nothing of the item's name.
QString UnnamedFileName();

// Readies a waiting item for the decisions: its text cleaned for use as a file name (a text
// that cleaning empties becomes UnnamedFileName(), never a hidden file's name) and its folder
// ending in "/", both written back to the row.
void PrepareDownloadItem(DownloadList& list, const QString& key);

// How the naming sees a name in the folder for one item. Anything that stands under a name
// takes it (a file, a folder, a symbolic link, also one that leads nowhere), except what the
// item may replace: its own earlier download, unchanged since, and a two-byte placeholder that
// no running transfer holds (left by a download that was cut off).
class NameCheck {
public:
    // reserved: whether a running transfer holds that path.
    explicit NameCheck(std::function<bool(const QString&)> reserved = {}, QString ownFile = {},
                       FileStamp ownStamp = {});
    static NameCheck forItem(const DownloadItem& item,
                             std::function<bool(const QString&)> reserved = {});

    // True when the item may use the name: nothing stands there, or something it may replace.
    bool isFree(const QString& path) const;
    // True when something stands there that the item may replace.
    bool isReplaceable(const QString& path) const;

private:
    std::function<bool(const QString&)> m_reserved;
    QString m_ownFile;
    FileStamp m_ownStamp;
};

// Whether the item must be downloaded. Under the skip option a target that stands there, is
// not the item's to replace, and is whole for the item's type (IsWholeFile) marks the item
// completed with both byte columns at the file's length and "已存在，跳过", and the answer is
// false. Anything else is downloaded (and named by 重命名保存路径).
bool 确定是需要下载(DownloadList& list, const QString& key, SameNameOption option,
                    const NameCheck& check = NameCheck());

// Records path as the file the row's finished download is stored in. The row's earlier file,
// when the new body went under another name (a web page's row that now got its PDF) and that
// file is still exactly as the row left it, is superseded and removed; no other file is.
void RecordStoredFile(DownloadList& list, const QString& key, const QString& path);

struct SavePath {
    QString path; // the full target path
    QString finalName; // the base name the file is stored under
    bool replaces = false; // something stands under path that the body is to replace
};

// The target path and final name for folder, name and type under the option: unchanged when
// overwriting or when the name is free for the item; otherwise a free name with a counter
// "[001]", "[002]", ... (a counter already in the name is carried on, other square brackets
// become 『 』).
SavePath 重命名保存路径(const QString& folder, const QString& name, const QString& type,
                        SameNameOption option, const NameCheck& check = NameCheck());

// The naming of the list's items as the scheduler and both transfer methods apply it: the
// same-name option in force, each item's own earlier file, and the names that running
// transfers hold. One instance serves the whole download manager, so an item is decided on
// and named the same way whichever method fetches it.
class ItemNamer {
public:
    // reserved: whether a running transfer holds that path.
    ItemNamer(DownloadList& list, std::function<bool(const QString&)> reserved);

    SameNameOption option() const { return m_option; }
    void setOption(SameNameOption option) { m_option = option; }

    // How the naming sees names for the item.
    NameCheck checkFor(const QString& key) const;
    // Prepares the waiting item and decides whether it must be downloaded (确定是需要下载);
    // under the skip option a whole file in the way completes it.
    bool needsDownload(const QString& key) const;
    // The target path and final name of the item as it stands now (重命名保存路径).
    SavePath targetFor(const QString& key) const;

private:
    DownloadList& m_list;
    std::function<bool(const QString&)> m_reserved;
    SameNameOption m_option = SameNameOption::Rename;
};
