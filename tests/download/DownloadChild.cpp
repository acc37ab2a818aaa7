// A download core in a process of its own, for tests that end it the hard way: it starts one
// item through the scheduler and the parallel slots exactly as the download window does, says
// "started" on its standard output, and then serves its event loop until it is killed.
//
//   zorv-download-child URL FOLDER NAME

#include "Fakes.h"
#include "app/SharedSettings.h"
#include "download/DownloadList.h"
#include "download/DownloadScheduler.h"
#include "download/Method2Slots.h"
#include "net/Inet.h"
#include "platform/IniSettingsStore.h"
#include "platform/QtEventPump.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: zorv-download-child URL FOLDER NAME\n");
        return 2;
    }
    QTemporaryDir settings;
    IniSettingsStore store(settings.path());
    SharedSettings shared(store);
    shared.setDownloadMethod(2);
    zorvtest::FakeClock clock;
    QtEventPump pump;
    zorvtest::RecordingPrompter prompter;
    QNetworkAccessManager network;
    Inet inet(network, clock, pump);
    DownloadList list;
    DownloadScheduler scheduler(list, inet, shared, clock, pump, prompter);
    Method2Slots parallel(list, network, clock, scheduler);
    scheduler.setMethod2(&parallel);
    scheduler.setThreadCount(6);

    list.addItem(args.at(1), args.at(3), QStringLiteral("pdf"), args.at(2), QString());
    scheduler.startDownloading();
    clock.advance(1);
    scheduler.schedulerTick();
    std::printf("started\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
