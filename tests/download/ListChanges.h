#pragma once

#include "download/DownloadList.h"

#include <QString>

namespace zorvtest {

// One row of every kind the list holds: waiting, downloading with progress, completed with its
// stored file, failed with a reason, size unknown without a type, and one added and removed
// again. The list child makes these changes before it is killed; the test makes them again on
// a list of its own to know what has to come back.
inline void makeListChanges(DownloadList& list)
{
    using namespace Qt::StringLiterals;
    const QString base = u"http://127.0.0.1:1/list/"_s;
    const QString folder = u"/papers/"_s;
    list.addItem(base + u"a.pdf"_s, u"Waiting paper"_s, u"pdf"_s, folder,
                 u"http://127.0.0.1:1/article/a"_s);
    list.addItem(base + u"b.pdf"_s, u"Paper under way"_s, u"pdf"_s, folder, QString());
    list.setState(base + u"b.pdf"_s, DownloadState::Downloading);
    list.setProgress(base + u"b.pdf"_s, 1000, 400);
    list.addItem(base + u"c.pdf"_s, u"论文 c"_s, u"pdf"_s, folder, u"ref"_s);
    list.setState(base + u"c.pdf"_s, DownloadState::Completed);
    list.setProgress(base + u"c.pdf"_s, 2048, 2048);
    list.setStored(base + u"c.pdf"_s, folder + u"论文 c.pdf"_s,
                   FileStamp{0xfffffffffffffff0ULL, 77, 2048, 1700000000123456789LL});
    list.addItem(base + u"d.pdf"_s, u"Failed paper"_s, u"pdf"_s, folder, QString());
    list.fail(base + u"d.pdf"_s, u"HTTP 404 Not Found"_s);
    list.addItem(base + u"e.pdf"_s, u"Removed"_s, u"pdf"_s, folder, QString());
    list.removeItem(base + u"e.pdf"_s);
    list.addItem(base + u"f"_s, u"No type"_s, QString(), folder, QString());
    list.setSizeNote(base + u"f"_s, SizeNote::Unknown);
    list.setProgress(base + u"f"_s, std::nullopt, 512);
}

} // namespace zorvtest
