/*
 * A dialog that copies or moves the files in SourceFiles into a destination folder, chosen from
 * the recent folders or through the folder picker, with one of five options for names that already
 * exist. The constructor builds the controls and then loads the saved folder and option. 执行
 * creates the folder, saves the settings and the recent list, drops sources that no longer exist,
 * and runs CopyRun synchronously, whose callbacks drive the progress bar and the current-file
 * label. Because the run pumps events, the same button (now reading "停止") or a close can re-enter
 * 执行 or done while it works; both stop the run, and done then delays the close until the run has
 * returned.
 */
#include "files/Form_Copy_Move.h"

#include "app/AccessibilityHelpers.h"
#include "app/WidgetBuilders.h"

#include "app/AppServices.h"
#include "app/SettingKeys.h"
#include "app/SharedSettings.h"
#include "files/FileNames.h"
#include "files/FolderPaths.h"
#include "files/RecentFolders.h"
#include "platform/Prompter.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The text of Command1 doubles as its state: 执行 compares it with kStart to tell a start from a
// stop.
const QString kStart = u"开始"_s;
const QString kStop = u"停止"_s;

} // namespace

Form_Copy_Move::Form_Copy_Move(AppServices& app, bool isMove, QWidget* parent)
    : QDialog(parent)
    , IsMove(isMove)
    , m_app(app)
{
    setObjectName(u"Form_Copy_Move"_s);
    setWindowTitle(u"复制或者移动文件"_s);
    buildControls();
    // load comes after buildControls because it fills Combo1 and checks the options that
    // buildControls created.
    load();
}

void Form_Copy_Move::buildControls()
{
    Label1 = named(new QLabel(u"目的文件夹："_s, this), u"Label1"_s);
    Combo1 = named(new QComboBox(this), u"Combo1"_s);
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setMinimumWidth(360);
    prepareComboBox(Combo1, u"目的文件夹"_s, Label1);
    Command3 = named(new QPushButton(u"浏览"_s, this), u"Command3"_s);
    Command3->setAccessibleName(u"浏览目的文件夹"_s);

    Frame1 = named(new QGroupBox(u"如果同名文件已经存在"_s, this), u"Frame1"_s);
    auto* options = new QButtonGroup(this);
    auto* frameLayout = new QVBoxLayout(Frame1);
    const QStringList captions{u"跳过"_s, u"覆盖"_s, u"自动重命名"_s,
                               u"文件大小和修改时间均相同：覆盖；否则：自动重命名"_s,
                               u"文件大小相同：覆盖；否则：自动重命名"_s};
    for (int i = 0; i < captions.size(); ++i) {
        auto* option = named(new QRadioButton(captions.at(i), Frame1), u"Option1(%1)"_s.arg(i + 1));
        // Button ids run from 1 to 5, the values kept in m_optionIndex and saved under opIndex; 0
        // means no option.
        options->addButton(option, i + 1);
        frameLayout->addWidget(option);
        Option1.append(option);
    }
    // The checked state decides, however it was set: a click, the keyboard or an assistive
    // technology over the accessibility bus.
    connect(options, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) {
            m_optionIndex = id;
        }
    });

    Label4 = named(new QLabel(u"当前文件："_s, this), u"Label4"_s);
    Label3 = named(new QLabel(this), u"Label3"_s);
    describeValueLabel(Label3, u"当前文件"_s);
    Label2 = named(new QLabel(u"进度;"_s, this), u"Label2"_s);
    ProgressBar1 = named(new QProgressBar(this), u"ProgressBar1"_s);
    // With a range of 0 to 1 and a value of 0, the bar stays empty while no run goes on.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setAccessibleName(u"进度"_s);
    Command1 = named(new QPushButton(kStart, this), u"Command1"_s);
    Command2 = named(new QPushButton(u"关闭"_s, this), u"Command2"_s);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Combo1, 0, 1);
    grid->addWidget(Command3, 0, 2);
    grid->addWidget(Frame1, 1, 0, 1, 3);
    grid->addWidget(Label4, 2, 0);
    grid->addWidget(Label3, 2, 1, 1, 2);
    grid->addWidget(Label2, 3, 0);
    grid->addWidget(ProgressBar1, 3, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    grid->addLayout(buttons, 4, 0, 1, 3);

    connect(Command3, &QPushButton::clicked, this, &Form_Copy_Move::browse);
    // The same slot serves both start and stop; 执行 decides which one applies.
    connect(Command1, &QPushButton::clicked, this, [this] { 执行(true); });
    // Closing reaches done through QDialog's reject, so a close during a run is delayed there.
    connect(Command2, &QPushButton::clicked, this, &Form_Copy_Move::close);
}

void Form_Copy_Move::load()
{
    using namespace SettingKeys;
    setWindowTitle(IsMove ? u"移动文件..."_s : u"复制文件..."_s);
    LoadRecentFolders(Combo1, RecentFolderFile(m_app.programFolder));
    m_destFolder = m_app.shared.read(sectionCopyMove(), destinationFolder(), m_app.programFolder);
    FitDropDownWidth(Combo1);
    Combo1->setEditText(m_destFolder);
    selectOption(
        m_app.shared.readNumber(sectionCopyMove(), opIndex(), defaultOpIndex()).value_or(0));
}

void Form_Copy_Move::selectOption(int index)
{
    m_optionIndex = index;
    // An index outside the options leaves every option clear.
    QButtonGroup* group = Option1.first()->group();
    // An exclusive group does not let its checked button be cleared, so exclusivity is switched
    // off while the states are set.
    group->setExclusive(false);
    for (int i = 0; i < Option1.size(); ++i) {
        // Checking a button fires idToggled, which stores the same index again.
        Option1.at(i)->setChecked(i + 1 == index);
    }
    group->setExclusive(true);
}

void Form_Copy_Move::browse()
{
    QString folder =
        BrowseForFolder(m_app.shell, this, Combo1->currentText(), u"请选择要浏览的文件夹:"_s);
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    Combo1->setEditText(folder);
}

// A stop click also goes through the folder creation and the settings writes below before it
// reaches the stop branch.
void Form_Copy_Move::执行(bool showMessages)
{
    using namespace SettingKeys;
    QString folder = MakeFolderPath(Combo1->currentText(), m_app.prompter);
    // The box then shows the cleaned path, or empty text when the folder could not be made.
    Combo1->setEditText(folder);
    if (folder.isEmpty()) {
        m_app.prompter.message(u"创建文件夹出错！"_s, Prompter::Icon::Critical, this);
        return;
    }
    if (!folder.endsWith(u'/')) {
        folder += u'/';
        Combo1->setEditText(folder);
    }
    m_destFolder = folder;
    m_app.shared.write(sectionCopyMove(), destinationFolder(), m_destFolder);
    m_app.shared.write(sectionCopyMove(), opIndex(), QString::number(m_optionIndex));

    const QString trimmed = folder.trimmed();
    bool known = false;
    // The search ignores case, matching the way ReadRecentFolders drops repeats; a new folder is
    // added at the end before the list is saved.
    for (int i = 0; i < Combo1->count() && !known; ++i) {
        known = Combo1->itemText(i).compare(trimmed, Qt::CaseInsensitive) == 0;
    }
    if (!known) {
        Combo1->addItem(trimmed);
        Combo1->setEditText(folder);
    }
    SaveRecentFolders(Combo1, RecentFolderFile(m_app.programFolder));

    Label3->clear();
    // Missing sources are removed from SourceFiles itself, so they stay gone for later runs.
    for (qsizetype i = 0; i < SourceFiles.size();) {
        if (FileExists(SourceFiles.at(i))) {
            ++i;
        } else {
            SourceFiles.removeAt(i);
        }
    }
    // When no source is left, the method returns without a message.
    if (SourceFiles.isEmpty()) {
        return;
    }

    if (Command1->text() != kStart) {
        // A click while a run goes on: the run leaves before its next file.
        Command1->setText(kStart);
        m_run.stop();
        return;
    }
    Command1->setText(kStop);
    ProgressBar1->setValue(0);
    // The run reports 1 to n before each file, so with 3 files the maximum is 4 and the bar shows
    // 1, 2 and 3, never filling up.
    ProgressBar1->setMaximum(int(SourceFiles.size()) + 1);
    m_run.onProgress = [this](int k) { ProgressBar1->setValue(k); };
    m_run.onFile = [this](const QString& name) { Label3->setText(name); };
    // The list may change under a stop click, so the run walks its own copy.
    const QStringList files = SourceFiles;
    // The call blocks until every file is handled or a stop is seen; clicks and closes are handled
    // inside it through the pump.
    m_run.run(files, m_destFolder, m_optionIndex, IsMove, m_app.pump);
    ProgressBar1->setValue(0);
    Label3->clear();
    Command1->setText(kStart);
    // done has set m_closeAfterRun during the run, and only now, with the run over, does the
    // dialog actually close.
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        done(QDialog::Rejected);
        return;
    }
    if (showMessages) {
        m_app.prompter.message(IsMove ? u"移动文件完成！"_s : u"复制文件完成！"_s,
                               Prompter::Icon::Information, this);
    }
}

// Every way of closing, including the close button and Escape, ends up here.
void Form_Copy_Move::done(int result)
{
    if (m_run.running()) {
        // Closing during a run stops it; the dialog closes once the file at hand is done.
        m_closeAfterRun = true;
        m_run.stop();
        return;
    }
    // The source list is emptied on close, so a dialog that is shown again starts with no files.
    SourceFiles.clear();
    QDialog::done(result);
}
