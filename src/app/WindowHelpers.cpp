/*
 * Hands addresses to the desktop through Shell and reports a failed handoff through
 * TellWhenNotHanded.
 */
#include "app/WindowHelpers.h"

#include "app/AppConfig.h"
#include "app/AppInfo.h"
#include "app/TextHelpers.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"

#include <QDate>
#include <QUrl>

void OpenInBrowser(Shell& shell, Prompter& prompter, const QString& url, bool browserWindow)
{
    // fromUserInput turns bare text such as "example.org" into an http URL and a local path into a
    // file URL.
    const QUrl target = QUrl::fromUserInput(url);
    if (!browserWindow && shell.openUrl(target)) {
        return;
    }
    TellWhenNotHanded(shell.openUrlInNewBrowserWindow(target), prompter, url);
}

void SendSuggestion(Shell& shell, Prompter& prompter, const AppConfig& config, QWidget* owner)
{
    // The mail address is built from the maker's contact, the title and today's date; a failure
    // message names only the plain mailto address.
    const QUrl mail =
        suggestionMailUri(config.makerContactMail, AppInfo::title(), QDate::currentDate());
    TellWhenNotHanded(shell.openUrl(mail), prompter,
                      QStringLiteral("mailto:") + config.makerContactMail, owner);
}
