/*
 * A fixed-size dialog listing cached files in three report lists: profiles, cache folders and
 * files. Command1 lists the own cache from the cache store and then fills in each entry's local
 * file and size. Command7 finds every user's cache folders, lists their files with a note on what
 * the current user may do with each, and hands the profiles to the deleter. Deleting passes the
 * chosen rows to CacheRowDeleter and then redoes whichever listing m_tag names, so the list shows
 * what is left; ClearBrowserCache drives the same buttons in code.
 */
#include "cache/fIEcache.h"

#include "app/WidgetBuilders.h"

#include "app/AppServices.h"
#include "app/Forms.h"
#include "app/ListHelpers.h"
#include "app/UiServices.h"
#include "cache/ReportListModel.h"
#include "files/Form_Copy_Move.h"
#include "platform/CacheStore.h"
#include "platform/Prompter.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

const QString kMyCache = u"我的缓存"_s;
const QString kAllCaches = u"所有缓存"_s;

// Column order of the file list; fileRow and addFileRow map the CacheFileRow fields to these
// positions.
enum FileColumn { UrlColumn = 0, TypeColumn = 1, SizeColumn = 2, PathColumn = 3 };

QTreeView* reportList(const QString& name, const QString& accessibleName, QWidget* parent)
{
    auto* list = new QTreeView(parent);
    list->setObjectName(name);
    list->setAccessibleName(accessibleName);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows are never edited in place.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsClickable(true);
    return list;
}

QString countText(int rows) { return u"共有"_s + QString::number(rows) + u" 个文件"_s; }

// The note carried by a file row's tool tip and accessible description; the user's own files get
// none.
QString fileRowNote(ProfileAccess::Right right)
{
    switch (right) {
    case ProfileAccess::Right::Own:
        return {};
    case ProfileAccess::Right::AskFirst:
        return u"其他用户的文件，删除前会询问"_s;
    case ProfileAccess::Right::ReadOnly:
        break;
    }
    return u"其他用户的文件，只读"_s;
}

QString profileRowNote(ProfileAccess::Right right)
{
    switch (right) {
    case ProfileAccess::Right::Own:
        return {};
    case ProfileAccess::Right::AskFirst:
        return u"其他用户的配置，删除前会询问"_s;
    case ProfileAccess::Right::ReadOnly:
        break;
    }
    return u"其他用户的配置，只读"_s;
}

} // namespace

fIEcache::fIEcache(UiServices& ui, CacheStore& store, const CacheLocations& locations,
                   QWidget* parent)
    : QDialog(parent)
    , m_ui(ui)
    , m_store(store)
    , m_locations(locations)
    , m_deleter(store, ui.app.prompter, ProfileAccess(locations.userId))
{
    setObjectName(u"fIEcache"_s);
    setWindowTitle(u"IE浏览器Cookie 缓存和历史列表"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
}

void fIEcache::buildControls()
{
    // A fixed layout: the window does not follow resizing.
    setFixedSize(1000, 600);
    // The buttons sit in one row 110 pixels apart: button 5 starts at x = 10 + 5 * 110 = 560.
    const auto button = [this](const QString& name, const QString& caption, int x) {
        QPushButton* b = makeButton(name, caption, this);
        b->setGeometry(10 + x * 110, 10, 104, 28);
        return b;
    };
    Command1 = button(u"Command1"_s, u"查看我的缓存"_s, 0);
    Command7 = button(u"Command7"_s, u"查看所有用户缓存"_s, 1);
    Command2 = button(u"Command2"_s, u"删除所选文件"_s, 2);
    Command3 = button(u"Command3"_s, u"全部删除"_s, 3);
    Command6 = button(u"Command6"_s, u"复制选中..."_s, 4);
    Command4 = button(u"Command4"_s, u"关闭"_s, 5);
    Label1 = new QLabel(u"000"_s, this);
    Label1->setObjectName(u"Label1"_s);
    Label1->setGeometry(672, 14, 104, 20);
    accessNote = new QLabel(this);
    accessNote->setObjectName(u"accessNote"_s);
    accessNote->setWordWrap(true);
    accessNote->setGeometry(10, 44, 760, 54);

    m_users = new ReportListModel({u"用户名"_s, u"文件夹"_s}, this);
    m_folders = new ReportListModel({u"文件夹"_s}, this);
    m_files = new ReportListModel({u"URL"_s, u"TYPE"_s, u"SIZE(Byte)"_s, u"FilePath"_s}, this);
    // Size cells hold digits only, so this column sorts by number rather than as text.
    m_files->setNumericColumn(SizeColumn);
    m_files->setSpokenHeaders({u"网址"_s, u"文件类型"_s, u"大小(字节)"_s, u"文件路径"_s});

    ListView2 = reportList(u"ListView2"_s, u"用户列表"_s, this);
    ListView2->setModel(m_users);
    ListView2->setGeometry(780, 4, 212, 96);
    ListView3 = reportList(u"ListView3"_s, u"缓存文件夹列表"_s, this);
    ListView3->setModel(m_folders);
    ListView3->setGeometry(8, 104, 984, 120);
    ListView1 = reportList(u"ListView1"_s, u"缓存文件列表"_s, this);
    ListView1->setModel(m_files);
    ListView1->setGeometry(8, 230, 984, 362);
    ListView1->header()->setSortIndicatorShown(true);
    // No column shows as sorted until the first header click.
    ListView1->header()->setSortIndicator(-1, Qt::AscendingOrder);

    connect(Command1, &QPushButton::clicked, this, &fIEcache::Command1_Click);
    connect(Command7, &QPushButton::clicked, this, &fIEcache::Command7_Click);
    connect(Command2, &QPushButton::clicked, this, &fIEcache::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &fIEcache::Command3_Click);
    connect(Command6, &QPushButton::clicked, this, &fIEcache::Command6_Click);
    connect(Command4, &QPushButton::clicked, this, &fIEcache::close);
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, &fIEcache::ColumnClick);
}

void fIEcache::showModal(Forms& forms)
{
    // exec runs the dialog modally; the dialog deletes itself on close because of
    // WA_DeleteOnClose.
    if (auto* viewer = forms.loadAs<fIEcache>(u"fIEcache"_s)) {
        viewer->exec();
    }
}

void fIEcache::closeEvent(QCloseEvent* event)
{
    markUnloaded(this);
    QDialog::closeEvent(event);
}

int fIEcache::fileRowCount() const { return m_files->rowCount(); }

CacheFileRow fIEcache::fileRow(int row) const
{
    return {m_files->cell(row, UrlColumn), m_files->cell(row, TypeColumn),
            m_files->cell(row, SizeColumn), m_files->cell(row, PathColumn)};
}

void fIEcache::addFileRow(const CacheFileRow& row)
{
    m_files->appendRow({row.text, row.type, row.size, row.path});
}

void fIEcache::Command1_Click()
{
    accessNote->clear();
    GetCacheURLList();
    AutoSizeColumns(ListView1, kAutoSizeUseHeader);
    // m_tag records which listing is shown, so deleteRows can redo the same listing after a
    // deletion.
    m_tag = kMyCache;
}

void fIEcache::GetCacheURLList()
{
    m_files->clear();
    const bool complete = m_store.enumerate([this](const CacheEntry& entry) {
        // Only normal entries are files; other records of the cache get no row.
        if (entry.type & CacheEntry::Normal) {
            addFileRow({entry.sourceUrl, GetUrlFileType(entry.sourceUrl), {}, {}});
        }
    });
    // When enumeration stops early, the rows found so far stay, the label reports the error, and
    // paths and sizes are not looked up.
    if (!complete) {
        Label1->setText(u"出错!!!"_s + countText(fileRowCount()));
        return;
    }
    Label1->setText(countText(fileRowCount()));
    判断文件在缓存中文件路径();
}

void fIEcache::判断文件在缓存中文件路径()
{
    // Each URL is looked up again for its local file; rows without a usable file keep empty path
    // and size cells.
    for (int row = 0; row < fileRowCount(); ++row) {
        const std::optional<CacheEntry> entry = m_store.lookup(m_files->cell(row, UrlColumn));
        if (!entry || entry->localFile.isEmpty()) {
            continue;
        }
        // Only an ordinary file counts; a hidden one, a link or anything else is absent.
        const QFileInfo file(entry->localFile);
        if (!file.isFile() || file.isSymLink() || file.isHidden()) {
            continue;
        }
        m_files->setCell(row, PathColumn, entry->localFile);
        m_files->setCell(row, SizeColumn, QString::number(file.size()));
    }
}

void fIEcache::Command7_Click()
{
    m_files->clear();
    LoadUserCacheFolders();
    // Column 1 of the user list holds the cache folder and column 0 the name, in the order
    // LoadUserCacheFolders appends them.
    for (int row = 0; row < m_users->rowCount(); ++row) {
        ListCacheFolderFiles(m_users->cell(row, 1), m_users->cell(row, 0));
    }
    Label1->setText(countText(fileRowCount()));
    showAccessNote();
    AutoSizeColumns(ListView1, kAutoSizeUseHeader);
    AutoSizeColumns(ListView2, kAutoSizeUseHeader);
    AutoSizeColumns(ListView3, kAutoSizeUseHeader);
    m_tag = kAllCaches;
}

void fIEcache::LoadUserCacheFolders()
{
    const ProfileLayout layout = ChooseProfileLayout(
        m_ui.app.OsName, m_locations.internetCacheFolder, m_locations.homeFolder);
    CacheFolders.clear();
    ProfileFolders.clear();
    m_users->clear();
    m_folders->clear();
    const UserCacheFolders found = FindUserCacheFolders(layout);
    ProfileFolders = found.profileFolders;
    CacheFolders = found.cacheFolders;
    // The deleter gets the same profiles as the listing, so rightAt and profileHolding judge each
    // listed path against them.
    m_deleter.setProfiles(found.users);
    for (const UserCacheFolders::User& user : found.users) {
        m_users->appendRow({user.name, user.cacheFolder});
        m_users->setRowNote(m_users->rowCount() - 1,
                            profileRowNote(m_deleter.access().rightTo(user.ownerId)));
    }
    for (const QString& folder : std::as_const(CacheFolders)) {
        m_folders->appendRow({folder});
    }
}

void fIEcache::ListCacheFolderFiles(const QString& cacheFolder, const QString& userName)
{
    QStringList files;
    CollectFiles(cacheFolder, files, true);
    for (const QString& file : std::as_const(files)) {
        // In these rows the URL column holds the user prefix and user name rather than a URL; the
        // path column holds the file.
        addFileRow({userRowPrefix() + userName, GetUrlFileType(file),
                    QString::number(QFileInfo(file).size()), file});
        m_files->setRowNote(fileRowCount() - 1, fileRowNote(m_deleter.rightAt(file)));
    }
}

void fIEcache::showAccessNote()
{
    // Sets count each profile once however many of its files are listed; a read-only path outside
    // every profile counts as a profile of its own.
    QSet<QString> readOnlyProfiles;
    QSet<QString> askedProfiles;
    int readOnlyFiles = 0;
    int askedFiles = 0;
    for (int row = 0; row < fileRowCount(); ++row) {
        const QString path = m_files->cell(row, PathColumn);
        const UserCacheFolders::User* user = m_deleter.profileHolding(path);
        const ProfileAccess::Right right = m_deleter.rightAt(path);
        if (right == ProfileAccess::Right::ReadOnly) {
            readOnlyProfiles.insert(user ? user->profileFolder : path);
            ++readOnlyFiles;
        } else if (right == ProfileAccess::Right::AskFirst) {
            askedProfiles.insert(user->profileFolder);
            ++askedFiles;
        }
    }
    QString note;
    if (readOnlyFiles > 0) {
        note += u"其他 %1 个用户配置中的 %2 个文件只读，不会删除。"_s.arg(readOnlyProfiles.size())
                    .arg(readOnlyFiles);
    }
    if (askedFiles > 0) {
        note += u"其他 %1 个用户配置中的 %2 个文件，删除前会先询问。"_s.arg(askedProfiles.size())
                    .arg(askedFiles);
    }
    accessNote->setText(note);
}

QList<int> fIEcache::selectedFileRows() const
{
    QList<int> rows;
    // Selected rows arrive in selection order; sorting gives top-to-bottom order, which the
    // deleter then follows first to last.
    for (const QModelIndex& index : ListView1->selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void fIEcache::deleteRows(bool selectedOnly)
{
    QList<int> rows;
    if (selectedOnly) {
        rows = selectedFileRows();
    } else {
        for (int row = 0; row < fileRowCount(); ++row) {
            rows.append(row);
        }
    }
    QList<CacheFileRow> chosen;
    for (int row : std::as_const(rows)) {
        chosen.append(fileRow(row));
    }
    // Only a shown viewer owns the question; a hidden one passes none.
    m_lastDeletion = m_deleter.deleteRows(chosen, CacheFolders, isVisible() ? this : nullptr);
    if (m_tag == kMyCache) {
        Command1_Click();
    }
    if (m_tag == kAllCaches) {
        Command7_Click();
    }
    // Relisting above drops the deleted rows and rewrites the access note, so the deletion note is
    // put in front of that fresh text.
    const QString note = deletionNote(m_lastDeletion);
    if (!note.isEmpty()) {
        accessNote->setText(note + accessNote->text());
    }
}

void fIEcache::Command2_Click() { deleteRows(true); }

void fIEcache::Command3_Click() { deleteRows(false); }

void fIEcache::Command6_Click()
{
    Form_Copy_Move dialog(m_ui.app, false, this);
    // Rows without a local path are skipped, so the title counts only files that can be copied.
    for (int row : selectedFileRows()) {
        const QString path = m_files->cell(row, PathColumn);
        if (!path.isEmpty()) {
            dialog.SourceFiles.append(path);
        }
    }
    dialog.IsMove = false;
    dialog.setWindowTitle(u"复制文件："_s + QString::number(dialog.SourceFiles.size())
                          + u" 个文件..."_s);
    dialog.exec();
}

void fIEcache::ColumnClick(int column)
{
    // One order for all columns, flipped by every click.
    m_sortOrder = m_sortOrder == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    // The list and the header arrow use the same order, so the arrow matches the rows.
    m_files->sort(column, m_sortOrder);
    ListView1->header()->setSortIndicator(column, m_sortOrder);
}

void ClearBrowserCache(UiServices& ui, bool reportFlag)
{
    QString note;
    if (auto* viewer = ui.forms.loadAs<fIEcache>(u"fIEcache"_s)) {
        // Lists the own cache and deletes all of it, then lists every user's cache and deletes all
        // of that; lastDeletion then holds the second deletion's outcome.
        viewer->Command1_Click();
        viewer->Command3_Click();
        viewer->Command7_Click();
        viewer->Command3_Click();
        // Only the all-users deletion reaches other users' profiles.
        note = deletionNote(viewer->lastDeletion());
        markUnloaded(viewer);
        // deleteLater frees the viewer once control is back in the event loop, after these calls
        // have returned.
        viewer->deleteLater();
    }
    // The entries go by their files, which the running engine copes with: it fetches a
    // removed URL afresh. The engine's own clear-all is not used: with this engine version
    // a page load that follows it can stall for good.
    if (reportFlag) {
        const QString done = u"IE缓存清空完毕！"_s;
        // The deletion note, when there is one, follows the done message on its own line.
        ui.app.prompter.message(note.isEmpty() ? done : done + u'\n' + note,
                                Prompter::Icon::Information);
    }
}
