/*
 * Shared helpers for the benchmark programs: a prompter that never waits for a user, readers of
 * getrusage times, a runner that times an external peer program, a one-line printer, option and
 * folder helpers, and a driver that runs a DownloadList through a DownloadScheduler on a local
 * event loop. Figures carries results between them. runPeer and runToTheEnd fill its time, CPU and
 * memory fields, while callers set bytes. print and keepBest then read mebibytesPerSecond from it.
 */
#include "BenchSupport.h"

#include "download/DownloadList.h"
#include "download/DownloadScheduler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace bench {

// Writes the text to stderr and shows nothing, so the call returns at once.
void QuietPrompter::message(const QString& text, Icon, QWidget*)
{
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
}

bool QuietPrompter::question(const QString&, Icon, QWidget*) { return true; }

std::optional<QString> QuietPrompter::input(const QString&, const QString&, const QString&,
                                            QWidget*)
{
    return std::nullopt;
}

double cpuSecondsOf(const rusage& usage)
{
    // User plus system time, each as whole seconds plus microseconds; for example 1 s 500000 µs
    // user and 0 s 250000 µs system gives 1.75.
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
        + usage.ru_stime.tv_usec / 1e6;
}

rusage usageOf(int who)
{
    // Zero-initialised before the call.
    rusage usage{};
    getrusage(who, &usage);
    return usage;
}

bool runPeer(const QString& program, const QStringList& arguments, const QString& scratchFolder,
             Figures& figures)
{
    // Appended directly, so scratchFolder must already end with "/" (preparedFolder gives that).
    const QString stats = scratchFolder + u"peer.stats"_s;
    const QString timer = u"/usr/bin/time"_s;
    // Without an executable /usr/bin/time, peakMegabytes stays -1 and the CPU time comes from the
    // children's usage alone.
    const bool timed = QFileInfo(timer).isExecutable();
    // RUSAGE_CHILDREN accumulates over all waited-for children, so the difference before and after
    // isolates this peer.
    const rusage before = usageOf(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    QProcess peer;
    if (timed) {
        // The format asks for user seconds, system seconds and maximum resident set in kilobytes,
        // and -o sends them to the stats file, leaving the peer's stderr for the failure message.
        peer.start(timer, QStringList{u"-f"_s, u"%U %S %M"_s, u"-o"_s, stats, program} + arguments);
    } else {
        peer.start(program, arguments);
    }
    // Waits with no timeout; on a failed start or a nonzero exit, figures is left untouched.
    if (!peer.waitForFinished(-1) || peer.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     peer.readAllStandardError().constData());
        return false;
    }
    figures.seconds = wall.nsecsElapsed() / 1e9;
    figures.cpuSeconds = cpuSecondsOf(usageOf(RUSAGE_CHILDREN)) - cpuSecondsOf(before);
    figures.peakMegabytes = -1;
    if (timed) {
        QFile file(stats);
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
            // Used only when exactly three fields come back; "1.20 0.30 51200" gives 1.5 CPU
            // seconds and 50 MB. Otherwise the rusage CPU time and -1 remain.
            if (fields.size() == 3) {
                figures.cpuSeconds = fields.at(0).toDouble() + fields.at(1).toDouble();
                figures.peakMegabytes = fields.at(2).toDouble() / 1024.0;
            }
        }
        // Removed whether or not it could be read, so the next run starts without it.
        QFile::remove(stats);
    }
    return true;
}

void print(const char* name, const Figures& f)
{
    std::printf("%-10s %9.1f MiB/s  %6.2f s wall  %6.2f s CPU  peak RSS %6.1f MB", name,
                f.mebibytesPerSecond(), f.seconds, f.cpuSeconds, f.peakMegabytes);
    // Peer runs leave this at -1, so their lines omit it.
    if (f.largestTimerDelayMs >= 0) {
        std::printf("  timer late by %5.1f ms at most", f.largestTimerDelayMs);
    }
    std::printf("  (%lld bytes)\n", static_cast<long long>(f.bytes));
    std::fflush(stdout);
}

int intOption(const QStringList& arguments, const QString& name, int fallback, int least)
{
    const qsizetype at = arguments.indexOf(name);
    bool ok = false;
    // If name is absent, or is the last argument, ok stays false and the fallback is returned;
    // "--rounds 0" with least 1 also falls back.
    const int value = at >= 0 ? arguments.value(at + 1).toInt(&ok) : 0;
    return ok && value >= least ? value : fallback;
}

QString preparedFolder(QString folder)
{
    // The trailing slash lets callers append file names by plain concatenation.
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    QDir().mkpath(folder);
    return folder;
}

void keepBest(Figures& best, const Figures& candidate)
{
    // Strictly greater, so a tie keeps the earlier run. A default best has 0 seconds and so 0
    // MiB/s, which means the first candidate with any throughput replaces it.
    if (candidate.mebibytesPerSecond() > best.mebibytesPerSecond()) {
        best = candidate;
    }
}

void runToTheEnd(DownloadList& list, DownloadScheduler& scheduler, Figures& figures)
{
    QEventLoop loop;
    QTimer schedulerTimer;
    QTimer supervisorTimer;
    // The lambdas capture locals by reference; all of them live until loop.exec returns.
    QObject::connect(&schedulerTimer, &QTimer::timeout, &scheduler,
                     [&] { scheduler.schedulerTick(); });
    QObject::connect(&supervisorTimer, &QTimer::timeout, &scheduler,
                     [&] { scheduler.supervisorTick(); });
    QTimer probe;
    // PreciseTimer keeps millisecond accuracy, so the measured lateness reflects how busy the loop
    // is.
    probe.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceProbe;
    qint64 largestDelayNs = 0;
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        // Lateness is the time since the last firing minus the 10 ms period: 37 ms between firings
        // counts as 27 ms late. Early firings give negatives, which qMax drops.
        largestDelayNs = qMax(largestDelayNs, sinceProbe.nsecsElapsed() - 10'000'000);
        sinceProbe.start();
        // The completion check rides on the probe, so the loop ends within about one probe period
        // after the list finishes.
        if (list.检测是否下载列表完毕()) {
            loop.quit();
        }
    });

    const rusage before = usageOf(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    schedulerTimer.start(1000);
    supervisorTimer.start(1000);
    sinceProbe.start();
    probe.start(10);
    // The start comes first. The zero-delay tick below is posted and runs as soon as loop.exec
    // begins, not a second later.
    scheduler.startDownloading();
    QTimer::singleShot(0, &scheduler, [&] { scheduler.schedulerTick(); }); // the first tick
    loop.exec();
    figures.seconds = wall.nsecsElapsed() / 1e9;
    const rusage after = usageOf(RUSAGE_SELF);
    figures.cpuSeconds = cpuSecondsOf(after) - cpuSecondsOf(before);
    // On Linux ru_maxrss is in kilobytes and is the peak since the process started, not the peak
    // of this run alone.
    figures.peakMegabytes = after.ru_maxrss / 1024.0;
    figures.largestTimerDelayMs = largestDelayNs / 1e6;
}

} // namespace bench
