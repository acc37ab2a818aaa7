// The download list kept in its database: what adding rows costs in writes, and how long the
// download session (and, in a build with the windows, the download window) takes to open with
// a long saved list. Everything lives in a temporary folder; bench/liststore.sh runs it.
//
//   zorv-bench-liststore [--rows N] [--add M] [--rounds R]

#include "BenchSupport.h"
#include "CoreTestContext.h"
#include "download/DownloadList.h"
#include "download/DownloadListStore.h"
#include "download/DownloadSession.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QStandardPaths>

#ifdef ZORV_BENCH_WINDOW
#include "TestContext.h"
#include "download/fFileDownload.h"

#include <QApplication>
#include <QTreeView>
#else
#include <QCoreApplication>
#endif

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

double secondsOf(const std::function<void()>& step)
{
    QElapsedTimer wall;
    wall.start();
    step();
    return wall.nsecsElapsed() / 1e9;
}

// Rows as the analysis hands them over, then as downloads leave them: addresses, titles,
// folders and referring pages of ordinary length, the states mixed.
void addRows(DownloadList& list, int first, int count)
{
    // Held for the whole loop, so all rows are added inside one batch.
    DownloadList::Batch batch(list);
    for (int n = first; n < first + count; ++n) {
        // n % 12 + 1 spreads keys over 12 folders while n keeps each key unique: n = 13 gives
        // .../2/article-13.pdf.
        const QString key =
            u"http://journal.example.org/fulltext/2024/%1/article-%2.pdf"_s.arg(n % 12 + 1).arg(n);
        list.addItem(key, u"基于深度学习的文献检索方法研究 第%1篇"_s.arg(n), u"pdf"_s,
                     u"/home/reader/12345/期刊论文/"_s,
                     u"http://journal.example.org/article/view/%1"_s.arg(n));
        // A quarter each: n % 4 == 1 completed, with progress 1048576 + n of 1048576 + n; == 2
        // failed; 0 and 3 left as added.
        switch (n % 4) {
        case 1:
            list.setState(key, DownloadState::Completed);
            list.setProgress(key, 1048576 + n, 1048576 + n);
            break;
        case 2:
            list.fail(key, u"HTTP 404 Not Found"_s);
            break;
        default:
            break;
        }
    }
}

// Each Rig has its own test context, so the database path is new for every Rig.
struct Rig {
    zorvtest::CoreTestContext ctx;
    QNetworkAccessManager network;
    QString database() const { return ctx.path(u"downloads.sqlite"_s); }
};

// Taken by value, so sorting leaves the caller's list alone. For an even count the upper middle is
// taken: {1, 2, 3, 4} gives 3. Empty gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

void report(const char* what, double seconds, double goal)
{
    std::printf("  %-52s %7.3f s  (goal < %.1f s: %s)\n", what, seconds, goal,
                seconds < goal ? "met" : "MISSED");
}

// Adding `count` rows to a session whose database holds `saved` rows already: the rows go
// into the list at once, the database gets them in one transaction shortly after.
void benchAdding(int saved, int count, int rounds)
{
    QList<double> writes;
    QList<double> adds;
    for (int round = 0; round < rounds; ++round) {
        // A fresh Rig per round, so every round starts from an empty database.
        Rig rig;
        DownloadSession session(rig.ctx.services, rig.network, rig.database());
        session.begin();
        if (saved > 0) {
            addRows(session.list(), 0, saved);
            // The saved rows are flushed before timing, so the timed flush writes only the new
            // rows.
            session.listStore()->flush();
        }
        // Adding to the list and writing to the database are timed separately.
        adds.append(secondsOf([&] { addRows(session.list(), saved, count); }));
        writes.append(secondsOf([&] { session.listStore()->flush(); }));
    }
    std::printf("adding %d rows to a saved list of %d (median of %d):\n", count, saved, rounds);
    std::printf("  %-52s %7.3f s\n", "rows into the list", median(adds));
    report("writes to the database", median(writes), 0.5);
}

void benchOpening(int rows, int rounds)
{
    // One Rig for all rounds: the database is written once and then opened again and again.
    Rig rig;
    {
        // Scoped so the session is gone before the reads below open the same database.
        DownloadSession session(rig.ctx.services, rig.network, rig.database());
        session.begin();
        addRows(session.list(), 0, rows);
        const double whole = secondsOf([&] { session.listStore()->saveWholeList(); });
        std::printf("a list of %d rows saved whole in %.3f s, database %.1f MB\n", rows, whole,
                    QFileInfo(rig.database()).size() / 1e6);
    }
    QList<double> reads;
    for (int round = 0; round < rounds; ++round) {
        DownloadListStore store(rig.database());
        // Only the database read is timed, without a session or a list.
        reads.append(secondsOf([&] { store.open(); }));
    }
    QList<double> opens;
    for (int round = 0; round < rounds; ++round) {
        DownloadSession session(rig.ctx.services, rig.network, rig.database());
        opens.append(secondsOf([&] { session.begin(); }));
        // A wrong row count is printed but does not stop the benchmark or change the exit status.
        if (session.list().count() != rows) {
            std::printf("  the session opened with %d rows, not %d\n", session.list().count(),
                        rows);
        }
    }
    std::printf("opening with %d saved rows (median of %d):\n", rows, rounds);
    std::printf("  %-52s %7.3f s\n", "database read alone", median(reads));
    report("download session: database read, list filled", median(opens), 1.0);

#ifdef ZORV_BENCH_WINDOW
    QList<double> windows;
    for (int round = 0; round < rounds; ++round) {
        zorvtest::TestContext ui;
        DownloadSession session(ui.services, rig.network, rig.database());
        // The factory captures session by reference, so each window must be unloaded before the
        // session leaves scope; unloadAll below does that.
        ui.forms.registerForm(u"fFileDownload"_s,
                              [&] { return new fFileDownload(ui.ui, session); });
        windows.append(secondsOf([&] {
            auto* window = ui.forms.loadAs<fFileDownload>(u"fFileDownload"_s);
            window->show();
            // Processing events and then repainting the tree makes the first paint happen inside
            // the timed step.
            QCoreApplication::processEvents();
            window->findChild<QTreeView*>(u"ListView3"_s)->repaint();
        }));
        ui.forms.unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    report("download window: loaded, shown and painted", median(windows), 1.0);
#endif
}

} // namespace

int main(int argc, char* argv[])
{
#ifdef ZORV_BENCH_WINDOW
    // Offscreen unless the caller chose a platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
#else
    QCoreApplication application(argc, argv);
#endif
    QStandardPaths::setTestModeEnabled(true);
    const QStringList arguments = QCoreApplication::arguments();
    // A least of 1 makes 0 or a negative value fall back to the default.
    const int rows = bench::intOption(arguments, u"--rows"_s, 100000, 1);
    const int added = bench::intOption(arguments, u"--add"_s, 10000, 1);
    const int rounds = bench::intOption(arguments, u"--rounds"_s, 3, 1);

    // Adding is measured twice: first to an empty database, then to one already holding rows.
    benchAdding(0, added, rounds);
    benchAdding(rows, added, rounds);
    benchOpening(rows, rounds);
    return 0;
}
