// Many files from one server through the scheduler, as the download window runs it, against a
// peer in turns: method 2 at six threads against "aria2c -j6 -x1 -s1", method 1 against
// "wget -i". Prints seconds, files per second and the ratio of the seconds.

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
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using namespace bench;

// One benchmark setup shared by the program run and the peer run. folder ends with "/".
struct Run {
    int method = 2;
    int threads = 6;
    QStringList urls;
    QString folder;
};

// The list, Timer_Down and Timer1 every second, the start button's first tick, and a 10 ms
// timer that measures how late the event loop serves it.
bool runProgram(const Run& run, Figures& figures)
{
    // A temporary settings folder, so each run starts from fresh settings.
    QTemporaryDir settingsDir;
    SystemClock clock;
    QtEventPump pump;
    QuietPrompter prompter;
    IniSettingsStore store(settingsDir.path());
    SharedSettings shared(store);
    shared.setDownloadMethod(run.method);
    QNetworkAccessManager network;
    Inet inet(network, clock, pump);
    DownloadList list;
    DownloadScheduler scheduler(list, inet, shared, clock, pump, prompter);
    // Method2Slots gets the scheduler and is handed back through setMethod2. Both are locals here,
    // so they live for the whole run.
    Method2Slots transfers(list, network, clock, scheduler);
    scheduler.setMethod2(&transfers);
    scheduler.setThreadCount(run.threads);
    scheduler.setInterval(0);
    scheduler.setSameNameOption(SameNameOption::Overwrite);
    for (int i = 0; i < run.urls.size(); ++i) {
        // Rows are named many-1, many-2 and so on, in URL order.
        list.addItem(run.urls.at(i), u"many-%1"_s.arg(i + 1), u"pdf"_s, run.folder, QString());
    }
    // Spins the pump until clock.seconds() is past LastDoneTime(), so the timed run starts only
    // after that moment.
    while (clock.seconds() - scheduler.LastDoneTime() <= 0) {
        pump.pump();
    }

    runToTheEnd(list, scheduler, figures);
    // Bytes are counted from the files on disk, not from the list.
    figures.bytes = 0;
    int failed = 0;
    for (const QString& url : run.urls) {
        const DownloadItem item = list.item(url);
        const QString path = DownloadList::targetPath(item);
        figures.bytes += QFileInfo(path).size();
        // Every failure is counted but only the first three are printed: five failures print three
        // lines and leave failed at 5.
        if (item.state != DownloadState::Completed && failed++ < 3) {
            std::fprintf(stderr, "method %d failed on %s: %s\n", run.method, qPrintable(url),
                         qPrintable(item.sizeText()));
        }
        // Each copy is removed after it is measured, so the next round fetches into an empty
        // target.
        QFile::remove(path);
    }
    return failed == 0;
}

// Counts only the files directly in folder; subfolders are not entered.
qint64 sizeOfFolder(const QString& folder)
{
    qint64 bytes = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo& file : files) {
        bytes += file.size();
    }
    return bytes;
}

// aria2c for method 2, wget for method 1, into a folder of their own.
bool runPeerClient(const Run& run, Figures& figures)
{
    const QString folder = run.folder + u"peer/"_s;
    QDir().mkpath(folder);
    const QString listFile = run.folder + u"peer.urls"_s;
    {
        QFile file(listFile);
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        // One URL per line, with a trailing newline after the last.
        file.write(run.urls.join(u'\n').toUtf8() + "\n");
    }
    bool ok = false;
    if (run.method == 2) {
        // -j sets the number of concurrent downloads, and -x1 -s1 allow one connection and one
        // piece per file. The overwrite flags match the program's Overwrite option.
        ok = bench::runPeer(u"aria2c"_s,
                            {u"-q"_s, u"-j"_s, QString::number(run.threads), u"-x1"_s, u"-s1"_s,
                             u"--allow-overwrite=true"_s, u"--auto-file-renaming=false"_s, u"-d"_s,
                             folder, u"-i"_s, listFile},
                            run.folder, figures);
    } else {
        ok = bench::runPeer(u"wget"_s, {u"-q"_s, u"-P"_s, folder, u"-i"_s, listFile}, run.folder,
                            figures);
    }
    // Counted, and the folder removed, whether or not the peer succeeded.
    figures.bytes = sizeOfFolder(folder);
    QDir(folder).removeRecursively();
    QFile::remove(listFile);
    return ok;
}

void printLine(const char* name, const Figures& f, int files)
{
    // Files per second is guarded so that zero seconds prints 0.
    std::printf("%-10s %7.2f s wall  %6.1f files/s  %7.1f MiB/s  %6.2f s CPU", name, f.seconds,
                f.seconds > 0 ? files / f.seconds : 0.0, f.mebibytesPerSecond(), f.cpuSeconds);
    if (f.largestTimerDelayMs >= 0) {
        std::printf("  timer delay %5.1f ms", f.largestTimerDelayMs);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Many files through the scheduler against a peer"_s);
    parser.addHelpOption();
    const QCommandLineOption methodOption(u"method"_s, u"1 (peer wget) or 2 (peer aria2c)."_s,
                                          u"n"_s, u"2"_s);
    const QCommandLineOption threadsOption(u"threads"_s, u"Method-2 threads."_s, u"n"_s, u"6"_s);
    const QCommandLineOption urlsOption(u"urls"_s, u"A file with one URL per line."_s, u"file"_s);
    const QCommandLineOption folderOption(u"folder"_s, u"Where the copies go."_s, u"folder"_s);
    const QCommandLineOption roundsOption(u"rounds"_s, u"Turns of each (best counts)."_s, u"n"_s,
                                          u"2"_s);
    const QCommandLineOption goalOption(u"goal"_s, u"The largest ratio that meets the goal."_s,
                                        u"ratio"_s, u"1.5"_s);
    parser.addOptions(
        {methodOption, threadsOption, urlsOption, folderOption, roundsOption, goalOption});
    parser.process(application);
    Run run;
    // Any value other than 1, including a non-number, gives method 2.
    run.method = parser.value(methodOption).toInt() == 1 ? 1 : 2;
    // Clamped to between 1 and Method2Slots::kMaxThreads; a non-number parses as 0 and so gives 1.
    run.threads = qBound(1, parser.value(threadsOption).toInt(), Method2Slots::kMaxThreads);
    QFile urls(parser.value(urlsOption));
    if (parser.value(folderOption).isEmpty() || !urls.open(QIODevice::ReadOnly)) {
        // showHelp prints the help and exits with code 2.
        parser.showHelp(2);
    }
    run.urls = QString::fromUtf8(urls.readAll()).split(u'\n', Qt::SkipEmptyParts);
    run.folder = preparedFolder(parser.value(folderOption));
    const char* peerName = run.method == 2 ? "aria2c" : "wget";

    const int rounds = qMax(1, parser.value(roundsOption).toInt());
    Figures best;
    Figures bestPeer;
    for (int round = 0; round < rounds; ++round) {
        Figures program;
        Figures peer;
        // Short-circuits: the peer is not run when the program fails, and either failure ends with
        // exit code 1.
        if (!runProgram(run, program) || !runPeerClient(run, peer)) {
            return 1;
        }
        printLine(run.method == 2 ? "method 2" : "method 1", program, run.urls.size());
        printLine(peerName, peer, run.urls.size());
        // Best here means the fewest seconds. A default Figures has 0 seconds, so the first round
        // is always taken.
        if (best.seconds == 0 || program.seconds < best.seconds) {
            best = program;
        }
        if (bestPeer.seconds == 0 || peer.seconds < bestPeer.seconds) {
            bestPeer = peer;
        }
    }
    // Program seconds over peer seconds: 3.0 s against 2.0 s gives 1.50, so above 1 means the
    // program is slower. The goal is only printed, and the exit status does not depend on it.
    const double ratio = best.seconds / bestPeer.seconds;
    std::printf("best of %d: method %d %.2f s, %s %.2f s; ratio %.2f (goal <= %s)\n", rounds,
                run.method, best.seconds, peerName, bestPeer.seconds, ratio,
                qPrintable(parser.value(goalOption)));
    return 0;
}
