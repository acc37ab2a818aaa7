// Long lists in the program's own windows: a page of N titles added with "加入本页到列表", and
// the analysis of M entries handed to the download window, each with the largest delay of a
// 10 ms timer on the same event loop while it runs. Meant to run under a real X server (and
// once with the accessibility bus); bench/lists.sh starts both.

#include "BenchSupport.h"
#include "MenuChoice.h"
#include "ProgramRig.h"
#include "SampleSite.h"
#include "app/SettingKeys.h"
#include "download/DownloadList.h"
#include "download/fFileDownload.h"
#include "platform/BrowserProfile.h"
#include "platform/ProcessSetup.h"
#include "search/ArticleList.h"
#include "search/SearchSession.h"
#include "search/fWebSearch.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using zorvtest::loadPage;
using zorvtest::waitUntil;

// The wall seconds of one step and the largest lateness of the probe in milliseconds.
struct Measured {
    double seconds = 0;
    double largestDelayMs = 0;
};

// Runs step on the event loop while a 10 ms timer records how late it fires at most.
Measured measure(const std::function<void()>& step)
{
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceProbe;
    qint64 largestNs = 0;
    // Same lateness rule as runToTheEnd: the elapsed time since the last firing minus 10 ms.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        largestNs = qMax(largestNs, sinceProbe.nsecsElapsed() - 10'000'000);
        sinceProbe.start();
    });
    sinceProbe.start();
    probe.start(10);
    QElapsedTimer wall;
    wall.start();
    // Runs synchronously, so the probe fires only while the step itself lets the event loop run.
    step();
    Measured measured{wall.nsecsElapsed() / 1e9, 0};
    // A step that never let the loop run shows as one long delay.
    largestNs = qMax(largestNs, sinceProbe.nsecsElapsed() - 10'000'000);
    // Nanoseconds to milliseconds: 150000000 gives 150.0.
    measured.largestDelayMs = largestNs / 1e6;
    return measured;
}

template <typename T>
T* named(QObject* root, const QString& name)
{
    // findChild searches all descendants by default. A null root or a missing child prints the
    // name and returns null, and every caller then gives up with false.
    T* found = root ? root->findChild<T*>(name) : nullptr;
    if (!found) {
        std::fprintf(stderr, "bench_lists: no %s\n", qPrintable(name));
    }
    return found;
}

void report(const char* what, const Measured& m, double goalSeconds)
{
    // The seconds goal comes from the caller, while the timer goal is fixed at 100 ms; both
    // compare with strict less-than.
    std::printf("  %-44s %7.3f s  (goal < %.0f s: %s)   largest timer delay %6.1f ms "
                "(goal < 100 ms: %s)\n",
                what, m.seconds, goalSeconds, m.seconds < goalSeconds ? "met" : "MISSED",
                m.largestDelayMs, m.largestDelayMs < 100 ? "met" : "MISSED");
}

bool addPage(BrowserProfile& profile, sample::SampleSite& site, int titles, double goal)
{
    // The rig and its windows are destroyed when this function returns; main flushes their
    // deferred deletes afterwards.
    zorvtest::ProgramRig p(profile, site, zorvtest::ProgramRig::Time::Real);
    p.ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::promptSavePath(), u"0"_s);
    fWebSearch* w = p.openSearch();
    // The sample site serves a page with the requested number of anchors. The run fails if the
    // window did not open or the page did not load.
    if (!w || !loadPage(w->browser(), site.urlText(u"/bench/anchors?n=%1"_s.arg(titles)))) {
        std::fprintf(stderr, "bench_lists: the page of titles did not load\n");
        return false;
    }
    // Printed only from addPage, so a run with --titles 0 prints neither the platform nor the
    // accessibility state.
    std::printf("platform %s, accessibility %s\n", qPrintable(QApplication::platformName()),
                QAccessible::isActive() ? "active" : "off");
    auto* add = named<QPushButton>(w, u"Command9"_s); // "加入本页到列表"
    if (!add) {
        return false;
    }
    // The whole add happens inside the click, so all of it falls inside the timed step.
    const Measured m = measure([&] { add->click(); });
    const int added = w->session().articles().count();
    // Any count other than exactly titles fails the benchmark, and no report line is printed.
    if (added != titles) {
        std::fprintf(stderr, "bench_lists: %d of %d titles added\n", added, titles);
        return false;
    }
    report(qPrintable(u"add a page of %1 titles"_s.arg(titles)), m, goal);
    return true;
}

bool analyse(BrowserProfile& profile, sample::SampleSite& site, int entries, double goal)
{
    zorvtest::ProgramRig p(profile, site, zorvtest::ProgramRig::Time::Real);
    p.ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::promptSavePath(), u"1"_s);
    fWebSearch* w = p.openSearch();
    if (!w) {
        std::fprintf(stderr, "bench_lists: the search window did not open\n");
        return false;
    }
    ArticleList& list = w->session().articles();
    {
        // The batch lives only for the loop; its scope closes before the analysis starts.
        const ArticleList::Batch batch(list);
        for (int i = 0; i < entries; ++i) {
            // A thousand entries per folder: i = 0 gives /content/99/1/1, i = 999 gives
            // /content/99/1/1000 and i = 1000 gives /content/99/2/1001.
            const QString path = u"/content/99/%1/%2"_s.arg(1 + i / 1000).arg(i + 1);
            const bool toc = i % 2 == 1; // both kinds: article links and full-text pages
            // Odd i gets the ".full.pdf+html" suffix and "ENG"; even i gets neither suffix and
            // "USA".
            list.加入LV1(u"Benchmark article %1"_s.arg(i + 1),
                         site.base() + path + (toc ? u".full.pdf+html"_s : QString()),
                         site.base() + u"/bench"_s, u"pdf"_s, p.folder + u'/',
                         toc ? u"ENG"_s : u"USA"_s);
        }
    }
    auto* all = named<QAction>(w, u"menu分析全部"_s);
    if (!all) {
        return false;
    }
    // The timed step is choosing the menu action, which includes the hand-over to the download
    // window.
    const Measured m = measure([&] { zorvtest::choose(all); });
    fFileDownload* d = p.download();
    // If no download window exists, zero rows count as handed over and the run fails.
    const int handed = d ? d->downloadList().rowCount() : 0;
    if (handed != entries) {
        std::fprintf(stderr, "bench_lists: %d of %d entries handed over\n", handed, entries);
        return false;
    }
    report(qPrintable(u"analyse and hand over %1 entries"_s.arg(entries)), m, goal);
    return true;
}

// The files of urls fetched through the download window (method 2, six threads, interval 0,
// same names overwritten) as a user starts them with "开始下载".
bool downloadThroughWindow(BrowserProfile& profile, sample::SampleSite& site, const QString& urls)
{
    QFile file(urls);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_lists: cannot read %s\n", qPrintable(urls));
        return false;
    }
    // One URL per line; empty lines are dropped.
    const QStringList links = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    zorvtest::ProgramRig p(profile, site, zorvtest::ProgramRig::Time::Real);
    // Written before the download window is loaded, so it is in place when the window is created.
    p.ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::downloadMethod(), u"2"_s);
    auto* d = p.ctx.forms.loadAs<fFileDownload>(u"fFileDownload"_s);
    if (!d) {
        return false;
    }
    d->show();
    auto* threads = named<QComboBox>(d, u"Combo1"_s);
    auto* interval = named<QComboBox>(d, u"Combo2"_s);
    auto* overwrite = named<QRadioButton>(d, u"Option2"_s);
    auto* start = named<QPushButton>(d, u"Command4"_s);
    if (!threads || !interval || !overwrite || !start) {
        return false;
    }
    threads->setCurrentIndex(5);
    interval->setCurrentIndex(0);
    overwrite->click();
    DownloadList& list = d->downloadList();
    // The target folder is created before the rows that point into it are added.
    QDir().mkpath(p.folder);
    for (int i = 0; i < links.size(); ++i) {
        // Rows are named window-1, window-2 and so on, in the order of the file.
        list.addItem(links.at(i), u"window-%1"_s.arg(i + 1), u"pdf"_s, p.folder + u'/', QString());
    }
    // The time covers both the click and the wait. If the wait ends before the list is finished,
    // the rows not yet done show up as fewer completions.
    const Measured m = measure([&] {
        start->click();
        waitUntil([&] { return list.检测是否下载列表完毕(); }, 600000);
    });
    const int completed = list.countInState(DownloadState::Completed);
    // Details of the first row are printed only when some file is missing and the list has rows.
    if (completed != links.size() && list.rowCount() > 0) {
        const DownloadItem first = list.at(0);
        std::fprintf(stderr, "bench_lists: %d of %lld completed; the first row: state %d, %s\n",
                     completed, static_cast<long long>(links.size()), static_cast<int>(first.state),
                     qPrintable(first.sizeText()));
    }
    std::printf("  download %lld files through the window, method 2, six threads: %.3f s, "
                "%d completed, largest timer delay %.1f ms\n",
                static_cast<long long>(links.size()), m.seconds, completed, m.largestDelayMs);
    // A second line holding only the seconds in a fixed format.
    std::printf("window-seconds %.3f\n", m.seconds);
    // True only when every URL completed; an empty URL file gives 0 == 0 and so true.
    return completed == links.size();
}

} // namespace

int main(int argc, char* argv[])
{
    // Set before the QApplication exists; it turns off the debug and info messages of the web
    // engine context categories.
    qputenv("QT_LOGGING_RULES", "qt.webenginecontext.debug=false;qt.webenginecontext.info=false");
    // Test mode sends the standard writable locations to test folders, away from the real ones.
    QStandardPaths::setTestModeEnabled(true);
    prepareWebEngineEnvironment();
    QApplication application(argc, argv);
    // Windows that close between benchmarks do not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = application.arguments();
    // intOption's default least of 0 lets 0 through, and a 0 skips that benchmark through the ">
    // 0" checks below.
    const int titles = bench::intOption(arguments, u"--titles"_s, 5000);
    const int entries = bench::intOption(arguments, u"--entries"_s, 10000);
    const int addGoal = bench::intOption(arguments, u"--add-goal"_s, 1);
    const qsizetype urlsAt = arguments.indexOf(u"--download-urls"_s);
    // An absent option, or one given as the last argument, leaves the string empty and skips the
    // download benchmark.
    const QString downloadUrls = urlsAt >= 0 ? arguments.value(urlsAt + 1) : QString();

    // Static, so the folder is removed only at program exit, after the application and the profile
    // are gone.
    static QTemporaryDir folder;
    sample::SampleSite site;
    if (!folder.isValid() || !site.listen()) {
        std::fprintf(stderr, "bench_lists: no temporary folder or no free port\n");
        return 1;
    }
    int status = 0;
    {
        // Scoped so the profile is destroyed before the final flush and before the application.
        BrowserProfile profile(folder.filePath(u"browser"_s));
        if (titles > 0 && !addPage(profile, site, titles, addGoal)) {
            status = 1;
        }
        // Runs the deleteLater requests left by the previous benchmark's rig before the next one
        // starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (entries > 0 && !analyse(profile, site, entries, 3)) {
            status = 1;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!downloadUrls.isEmpty() && !downloadThroughWindow(profile, site, downloadUrls)) {
            status = 1;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::fflush(stdout);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}
