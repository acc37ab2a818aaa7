// A download session in a process of its own that keeps its list in DATABASE, for the test
// that ends it the hard way: it makes the changes of ListChanges.h, says "saved" on its
// standard output once they have reached the database, and then serves its event loop until
// it is killed.
//
//   zorv-list-child DATABASE

#include "CoreTestContext.h"
#include "ListChanges.h"
#include "download/DownloadListStore.h"
#include "download/DownloadSession.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: zorv-list-child DATABASE\n");
        return 2;
    }
    // Settings beside the database, in the test's folder: gone with it.
    zorvtest::CoreTestContext ctx(QFileInfo(args.at(1)).absolutePath()
                                  + QStringLiteral("/child-XXXXXX"));
    QNetworkAccessManager network;
    DownloadSession session(ctx.services, network, args.at(1));
    session.begin();
    DownloadListStore* store = session.listStore();
    if (!store) {
        std::fprintf(stderr, "zorv-list-child: no database at %s\n", qPrintable(args.at(1)));
        return 3;
    }
    QObject::connect(store, &DownloadListStore::saved, &app, [] {
        std::printf("saved\n");
        std::fflush(stdout);
    });
    zorvtest::makeListChanges(session.list());
    return QCoreApplication::exec();
}
