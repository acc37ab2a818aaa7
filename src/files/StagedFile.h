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
    // another one's in the same folder (the URL). The same folder and tag always give the same
    // file, whatever name the target has.
    StagedFile(const QString& targetPath, const QString& tag);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Creates the file (an earlier one of the same transfer is started afresh); false when
    // the folder is not there or not writable.
    bool open();
    // Opens the hidden file an earlier transfer of the same tag left in the folder (see
    // leftBehind) to go on writing at its end; false when it is gone or no regular file.
    bool openToContinue(const QString& leftPath);
    // Empties the open file to write it from its start again (the server sent the whole body
    // instead of the rest); false when that fails.
    bool restart();
    // The hidden file of this folder and tag that an earlier transfer left behind (stopped,
    // failed or cut off by a crash), under whatever target name it had; empty when none.
    static QString leftBehind(const QString& folder, const QString& tag);
    // A short note kept beside a hidden file (what version of a document its bytes belong to);
    // it goes with the file when the file is placed or discarded.
    static bool writeNote(const QString& stagedPath, const QByteArray& note);
    static QByteArray readNote(const QString& stagedPath);
    // Removes a hidden file left behind and its note.
    static void removeLeftBehind(const QString& stagedPath);
    // Removes what transfers of these tags left behind in folder; reads the folder once.
    static void removeLeftBehind(const QString& folder, const QStringList& tags);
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
    // The file stays when this object goes without having placed it, so that a later transfer
    // can go on from its bytes.
    void keep() { m_kept = true; }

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
    bool m_kept = false;
    int m_lastError = 0;
};
