/*
 * The options dialog. The constructor builds the radio buttons, check boxes and fields, then fills
 * them from SharedSettings, first loading any stored values the windows have not read yet in this
 * run. confirm() copies each control into the shared settings, whose setters notify open windows,
 * and writes each value back to the store under its SettingKeys key before closing with accept.
 * Close rejects and writes nothing. showModal runs one dialog on the stack and returns when it
 * closes.
 */
#include "app/fOption.h"

#include "app/AppServices.h"
#include "app/SettingKeys.h"
#include "app/SharedSettings.h"
#include "app/UiServices.h"
#include "app/WidgetBuilders.h"
#include "platform/Prompter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Grey example text placed beside a field.
QLabel* greyHint(const QString& text, const QString& name, QWidget* parent)
{
    QLabel* label = makeLabel(name, text, parent);
    label->setStyleSheet(u"color: grey;"_s);
    return label;
}

bool isNumber(const QString& text)
{
    // "inf" and "nan" read as numbers here, but they are no number a user writes.
    bool ok = false;
    // Example: " 3128 " passes after trimming, "31a" and "" fail, while "3.5" and "-1" pass, so
    // only the form of a number is checked.
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

fOption::fOption(UiServices& ui, QWidget* parent)
    : QDialog(parent)
    , m_ui(ui)
{
    setObjectName(u"fOption"_s);
    setWindowTitle(u"设置"_s);
    // The dialog lives on the stack in showModal, so it must not delete itself when closed.
    setAttribute(Qt::WA_DeleteOnClose, false);

    Label1 = new QLabel(u"下载方式："_s, this);
    Label1->setObjectName(u"Label1"_s);
    Option1 = new QRadioButton(u"下载方式一 (支持HTTP，单线程，代理服务器下载)"_s, this);
    Option1->setObjectName(u"Option1"_s);
    Option2 = new QRadioButton(u"下载方式二 (支持HTTP，多线程下载)"_s, this);
    Option2->setObjectName(u"Option2"_s);
    // The group makes the two methods exclusive; when neither is checked, as with method 0,
    // confirm keeps the method in force.
    auto* methods = new QButtonGroup(this);
    methods->addButton(Option1);
    methods->addButton(Option2);

    Check1 = new QCheckBox(u"下载使用代理服务器"_s, this);
    Check1->setObjectName(u"Check1"_s);
    Label14 = new QLabel(u"地址："_s, this);
    Label14->setObjectName(u"Label14"_s);
    Text6 = new QLineEdit(this);
    Text6->setObjectName(u"Text6"_s);
    Text6->setAccessibleName(u"代理服务器地址"_s);
    // The buddy ties each label to the field it names.
    Label14->setBuddy(Text6);
    Label6 = greyHint(u"(如：proxy.example.com 或者 192.168.1.10)"_s, u"Label6"_s, this);
    Label15 = new QLabel(u"端口："_s, this);
    Label15->setObjectName(u"Label15"_s);
    Text8 = new QLineEdit(this);
    Text8->setObjectName(u"Text8"_s);
    Text8->setAccessibleName(u"代理服务器端口"_s);
    Label15->setBuddy(Text8);
    Label10 = greyHint(u"(如：3128 或者 80 等等)"_s, u"Label10"_s, this);
    Check2 = new QCheckBox(u"提取网页信息时，提示下载保存路径"_s, this);
    Check2->setObjectName(u"Check2"_s);
    Check3 = new QCheckBox(u"记住下载列表"_s, this);
    Check3->setObjectName(u"Check3"_s);
    Check3->setToolTip(u"关闭程序后，下次打开下载窗口时仍显示原来的下载列表"_s);
    Label16 = new QLabel(u"首页网址："_s, this);
    Label16->setObjectName(u"Label16"_s);
    Text9 = new QLineEdit(this);
    Text9->setObjectName(u"Text9"_s);
    Text9->setAccessibleName(u"期刊首页网址"_s);
    Label16->setBuddy(Text9);
    Command1 = new QPushButton(u"确定"_s, this);
    Command1->setObjectName(u"Command1"_s);
    // Return presses Command1 and confirms the dialog.
    Command1->setDefault(true);
    Command2 = new QPushButton(u"关闭"_s, this);
    Command2->setObjectName(u"Command2"_s);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Option1);
    layout->addWidget(Option2);
    layout->addSpacing(8);
    layout->addWidget(Check1);
    auto* address = new QHBoxLayout;
    address->addWidget(Label14);
    address->addWidget(Text6, 1);
    address->addWidget(Label6);
    layout->addLayout(address);
    auto* port = new QHBoxLayout;
    port->addWidget(Label15);
    port->addWidget(Text8);
    port->addWidget(Label10);
    port->addStretch();
    layout->addLayout(port);
    layout->addSpacing(8);
    layout->addWidget(Check2);
    layout->addWidget(Check3);
    auto* home = new QHBoxLayout;
    home->addWidget(Label16);
    home->addWidget(Text9, 1);
    layout->addLayout(home);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    layout->addLayout(buttons);

    connect(Command1, &QPushButton::clicked, this, &fOption::confirm);
    // Rejecting leaves the shared settings and the store as they were.
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);

    loadValues();
}

void fOption::showModal(UiServices& ui, QWidget* parent)
{
    fOption dialog(ui, parent);
    // exec blocks in a nested event loop until accept or reject; the dialog is destroyed when this
    // returns.
    dialog.exec();
}

void fOption::loadValues()
{
    SharedSettings& shared = m_ui.app.shared;
    // Until the download window (or the search window) has read its values in this run, the
    // shared variables hold nothing; the dialog then shows the stored values, so confirming
    // it keeps them instead of storing blanks.
    if (!shared.downloadSettingsLoaded()) {
        shared.loadDownloadWindowSettings();
    }
    if (!shared.promptSavePathLoaded()) {
        shared.loadPromptSavePath();
    }
    // Only the exact value 1 checks the box, so a stored 2 shows the proxy off and confirming then
    // stores 0.
    Check1->setChecked(shared.ProxyEnabled() == 1);
    Text6->setText(shared.ProxyAddress());
    Text8->setText(shared.ProxyPort());
    // A method other than 1 or 2 leaves both buttons clear.
    Option1->setChecked(shared.DownloadMethod() == 1);
    Option2->setChecked(shared.DownloadMethod() == 2);
    Check2->setChecked(shared.PromptSavePath() == 1);
    Check3->setChecked(shared.RememberDownloadList());
    // A blank stored home page shows the configured default here.
    Text9->setText(shared.homePage(m_ui.app.config.journalHomePage));
}

void fOption::confirm()
{
    using namespace SettingKeys;
    SharedSettings& shared = m_ui.app.shared;
    // An open download window follows the shared method by itself.
    if (Option1->isChecked()) {
        shared.setDownloadMethod(1);
    } else if (Option2->isChecked()) {
        shared.setDownloadMethod(2);
    }
    // The method is written even when neither button is checked, so the value in force is stored.
    shared.write(sectionSettings(), downloadMethod(), QString::number(shared.DownloadMethod()));

    shared.setProxyEnabled(Check1->isChecked() ? 1 : 0);
    shared.write(sectionSettings(), proxyEnabled(), QString::number(shared.ProxyEnabled()));

    shared.setProxyAddress(Text6->text().trimmed());
    shared.write(sectionSettings(), proxyAddress(), shared.ProxyAddress());
    shared.setProxyPort(Text8->text().trimmed());
    shared.write(sectionSettings(), proxyPort(), shared.ProxyPort());

    // The warning only informs: the proxy values are already stored and the dialog still closes.
    if (shared.ProxyEnabled() == 1
        && (shared.ProxyAddress().isEmpty() || !isNumber(shared.ProxyPort()))) {
        m_ui.app.prompter.message(u"代理服务器网址或者端口格式不对！"_s, Prompter::Icon::Critical,
                                  this);
    }

    shared.setPromptSavePath(Check2->isChecked() ? 1 : 0);
    shared.write(sectionSettings(), promptSavePath(), QString::number(shared.PromptSavePath()));

    // Off, the saved list is forgotten at once (the download session follows the change).
    shared.setRememberDownloadList(Check3->isChecked());
    // Stored as 1 or 0.
    shared.write(sectionDownload(), rememberDownloadList(),
                 shared.RememberDownloadList() ? u"1"_s : u"0"_s);

    // The home page goes only to the store, with no shared value to announce; an empty field
    // stores blank text, which homePage() later reads as the configured default.
    shared.write(sectionSettings(), homePage(), Text9->text().trimmed());

    // accept ends exec in showModal.
    accept();
}
