#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The two bytes 01 00 that reserve a target's name while its download runs.
QByteArray PlaceholderBytes();
// True when path is a regular file (not a link) holding exactly the placeholder bytes.
bool IsPlaceholderFile(const QString& path);

// The identity of a regular file: tells whether the file under a name is still the one that
// was written there, or something put in its place since.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;

    bool isValid() const { return size >= 0; }
    // The stamp of the regular file at path; invalid for a link, a folder or nothing.
    static FileStamp of(const QString& path);
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A body on its way to a name: written into a hidden file beside its target, and given a name
// only when it is whole and checked. Nothing is written through a symbolic link: the file is
// created without following one, and placing it renames the file itself, so a link that stood
// under the name is replaced as a name, never followed. A body that is never placed is removed.
class StagedFile {
public:
    // What may already stand under the name a body is placed at.
    enum class Replace {
        Anything, // the name was chosen to be replaced: overwriting, or the item's own file
        Placeholder, // only the two-byte placeholder that reserved the name
        Nothing, // the name must still be free
    };

    // targetPath: where the body is meant to go; tag: what tells this transfer's file from
    // another one's for the same target (the URL). The same pair always gives the same file.
    StagedFile(const QString& targetPath, const QString& tag);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Creates the file (an earlier one of the same transfer is started afresh); false when
    // the folder is not there or not writable.
    bool open();
    bool isOpen() const { return m_descriptor >= 0; }
    // False when not everything could be written (a full disk).
    bool write(QByteArrayView data);
    // Brings the written bytes to the disk.
    bool sync();
    int handle() const { return m_descriptor; }
    // The hidden file the body is written to.
    QString path() const { return m_path; }
    qint64 size() const { return m_written; }
    // Removes the file; nothing reaches a name.
    void discard();

    // Gives the body the name target. False when that fails: *conflict tells whether it was
    // because something stands under the name that `replace` does not allow to replace.
    bool placeAt(const QString& target, Replace replace, bool* conflict = nullptr);
    bool isPlaced() const { return m_placed; }
    // The system's error number of the last failed operation.
    int lastError() const { return m_lastError; }

private:
    void close();
    void startWriteBack();
    bool renameNoReplace(const QString& target, bool* conflict);

    QString m_path;
    int m_descriptor = -1;
    qint64 m_written = 0;
    qint64 m_writtenBack = 0; // the bytes whose write-out has been started
    bool m_placed = false;
    int m_lastError = 0;
};
