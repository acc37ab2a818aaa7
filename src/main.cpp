#include "app/AppInfo.h"
#include "app/AppServices.h"
#include "app/Forms.h"
#include "app/IniRegistryBackend.h"
#include "app/OsIdentification.h"
#include "app/Registry.h"
#include "app/SharedSettings.h"
#include "app/UiServices.h"
#include "cache/BrowserDiskCache.h"
#include "download/DownloadListStore.h"
#include "files/FolderPaths.h"
#include "platform/BrowserProfile.h"
#include "platform/DesktopNotifier.h"
#include "platform/DesktopShell.h"
#include "platform/IniSettingsStore.h"
#include "platform/MessageBoxPrompter.h"
#include "platform/ProcessSetup.h"
#include "platform/QtEventPump.h"
#include "platform/SystemClock.h"
#include "program/ProgramWindows.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QNetworkAccessManager>
#include <QTimer>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {

// Starts the program as usual and ends it, the way closing the launcher does, as soon as the
// launcher is on screen; the exit code is 0 when it was shown. Lets a check start an installed
// program with nobody at the screen (with QT_QPA_PLATFORM=offscreen).
const QString kQuitWhenShown = QStringLiteral("--quit-when-shown");

} // namespace

int main(int argc, char* argv[])
{
    prepareWebEngineEnvironment();
    QApplication application(argc, argv);
    QApplication::setApplicationName(u"QelvoZORV"_s);
    QApplication::setOrganizationName(u"Qelvo"_s);
    QApplication::setApplicationDisplayName(AppInfo::title());
    // Ties the windows to the installed menu entry and icon of the same name.
    QApplication::setDesktopFileName(QStringLiteral(ZORV_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(ZORV_APP_ID)));
    // The launcher hides itself while other windows work; the program ends when it unloads.
    QApplication::setQuitOnLastWindowClosed(false);
    // The toolkit's own texts (Yes/No buttons, file dialogs) in Chinese, like the rest.
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QLocale(QLocale::Chinese, QLocale::China), u"qtbase"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&toolkitTexts);
    }

    SystemClock clock;
    QtEventPump pump;
    MessageBoxPrompter prompter(AppInfo::title());
    DesktopShell shell;
    IniSettingsStore store(IniSettingsStore::defaultFolder());
    SharedSettings shared(store);
    IniRegistryBackend registry(IniRegistryBackend::defaultUserFolder(),
                                IniRegistryBackend::defaultMachineFolder());
    AppServices services{store,
                         shared,
                         clock,
                         pump,
                         prompter,
                         shell,
                         registry,
                         AppConfig::defaults(),
                         QApplication::applicationFilePath(),
                         ProgramFolder(),
                         QString()};
    AdoptRecentFolderFile(services.executablePath, services.programFolder);

    BrowserProfile browserProfile(BrowserProfile::defaultStorageFolder());
    QNetworkAccessManager network;
    network.setCookieJar(browserProfile.cookieJar());
    browserProfile.cookieJar()->setParent(&browserProfile); // one jar, shared with the browser

    // The browser's cache as the cache viewer lists it; the bodies are kept as plain files
    // beside the profile.
    BrowserDiskCache cacheStore(browserProfile.cacheFolder(),
                                QDir(browserProfile.storageFolder()).filePath(u"cache-files"_s));
    const CacheLocations cacheLocations{QDir::homePath(), browserProfile.cacheFolder()};

    Forms forms;
    DesktopNotifier notifier;
    UiServices ui{services, forms, &browserProfile, &network, &notifier};

    StartupSteps steps;
    steps.identifyOs = [&services] {
        services.OsName = OsIdentification::buildOsName(OsIdentification::GetOsName(),
                                                        OsIdentification::addressWidth());
    };
    steps.setBrowserEmulation = [&services] {
        SetBrowserEmulation(services.registry, services.executablePath, u"IE10"_s, true);
    };
    int result = 0;
    {
        const ProgramWindowParts parts{cacheStore, cacheLocations,
                                       DownloadListStore::defaultPath()};
        ProgramWindows windows(ui, parts, steps, [&forms] {
            forms.unloadAll();
            QCoreApplication::quit();
        });
        forms.load(u"fCover"_s);
        windows.launcher()->load();
        if (QApplication::arguments().contains(kQuitWhenShown)) {
            fCover* launcher = windows.launcher();
            QTimer::singleShot(0, launcher, [launcher] {
                if (launcher->isVisible()) {
                    launcher->close();
                } else {
                    QApplication::exit(1);
                }
            });
        }
        result = QApplication::exec();
        // The windows go (with the program's windows object) before the browser profile their
        // pages belong to.
    }
    return result;
}
