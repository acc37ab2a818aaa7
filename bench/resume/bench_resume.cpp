// One large file through the scheduler, stopped at about 90 % and downloaded again: the second
// transfer is to ask only for the rest. Prints what each transfer received; bench/resume.sh
// sets it against what the server's access log says it sent.

#include "BenchSupport.h"
#include "app/SharedSettings.h"
#include "download/DownloadList.h"
#include "download/DownloadScheduler.h"
#include "download/Method2Slots.h"
#include "net/Inet.h"
#include "platform/IniSettingsStore.h"
#include "platform/QtEventPump.h"
#include "platform/SystemClock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"A large file stopped at 90 % and downloaded again"_s);
    parser.addHelpOption();
    const QCommandLineOption urlOption(u"url"_s, u"The file."_s, u"url"_s);
    const QCommandLineOption folderOption(u"folder"_s, u"Where the copy goes."_s, u"folder"_s);
    const QCommandLineOption methodOption(u"method"_s, u"1 or 2."_s, u"n"_s, u"2"_s);
    const QCommandLineOption stopOption(u"stop-at"_s, u"Percent at which to stop."_s, u"p"_s,
                                        u"90"_s);
    parser.addOptions({urlOption, folderOption, methodOption, stopOption});
    parser.process(application);
    const QString url = parser.value(urlOption);
    if (url.isEmpty() || parser.value(folderOption).isEmpty()) {
        parser.showHelp(2);
    }
    const QString folder = bench::preparedFolder(parser.value(folderOption));
    // Any value other than 1 selects method 2.
    const int method = parser.value(methodOption).toInt() == 1 ? 1 : 2;
    // The percentage is held to 1–99: "150" gives 0.99, and a non-numeric value parses as 0 and
    // gives 0.01.
    const double stopAt = qBound(1, parser.value(stopOption).toInt(), 99) / 100.0;

    QTemporaryDir settingsDir;
    SystemClock clock;
    QtEventPump pump;
    bench::QuietPrompter prompter;
    IniSettingsStore store(settingsDir.path());
    SharedSettings shared(store);
    shared.setDownloadMethod(method);
    QNetworkAccessManager network;
    Inet inet(network, clock, pump);
    DownloadList list;
    DownloadScheduler scheduler(list, inet, shared, clock, pump, prompter);
    Method2Slots transfers(list, network, clock, scheduler);
    scheduler.setMethod2(&transfers);
    // One thread, so the single file is a single transfer whose received count the watch timer can
    // follow.
    scheduler.setThreadCount(1);
    scheduler.setSameNameOption(SameNameOption::Overwrite);
    list.addItem(url, u"resume"_s, u"bin"_s, folder, QString());

    // Runs the scheduler as the window does until the list is done; stops the transfer once
    // it has received `stopAt` of the body when stopping is asked for.
    const auto run = [&](bool stopping) {
        QEventLoop loop;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
            // Every second the scheduler tick runs before the supervisor tick, in that order.
            scheduler.schedulerTick();
            scheduler.supervisorTick();
        });
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            const DownloadItem item = list.item(url);
            if (stopping && item.size && item.received
                && *item.received >= static_cast<qint64>(*item.size * stopAt)) {
                scheduler.StopDownload();
            }
            if (list.检测是否下载列表完毕()) {
                loop.quit();
            }
        });
        scheduler.startDownloading();
        // The first scheduler tick runs at once from the event loop, instead of after the first
        // one-second tick.
        QTimer::singleShot(0, &scheduler, [&] { scheduler.schedulerTick(); });
        ticks.start(1000);
        watch.start(5);
        loop.exec();
        // Stopping after the loop makes sure nothing is still running between the two runs.
        scheduler.StopDownload();
    };

    QElapsedTimer wall;
    wall.start();
    run(true);
    const DownloadItem stopped = list.item(url);
    const double first = wall.nsecsElapsed() / 1e9;
    std::printf("method %d, first transfer stopped at %lld of %lld bytes (%.2f s): %s\n", method,
                static_cast<long long>(stopped.received.value_or(0)),
                static_cast<long long>(stopped.size.value_or(0)), first,
                qPrintable(stopped.sizeText()));
    // Puts the stopped item back in the queue, through RequeueSelector::Failed. The partial copy
    // stays on disk for the second run to continue from.
    list.RequeueRows(RequeueSelector::Failed);
    wall.restart();
    run(false);
    const DownloadItem done = list.item(url);
    const QString path = DownloadList::targetPath(done);
    const qint64 bytes = QFileInfo(path).size();
    std::printf("second transfer: %s, %lld bytes on disk (%.2f s)\n",
                done.state == DownloadState::Completed ? "completed" : "NOT completed",
                static_cast<long long>(bytes), wall.nsecsElapsed() / 1e9);
    QFile::remove(path);
    // Exit code 0 only when the second transfer completed.
    return done.state == DownloadState::Completed ? 0 : 1;
}
