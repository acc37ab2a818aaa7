/*
 * Turns an article entry into a PDF download. PdfLinkOf picks the PDF address and the referring
 * page according to the entry type, and 加入下载列表 chooses the folder and file name and adds the item
 * to the download list.
 */
#include "search/HandOff.h"

#include "app/SharedSettings.h"
#include "app/TextHelpers.h"
#include "download/DownloadList.h"
#include "download/DownloadNaming.h"
#include "files/FileNames.h"
#include "search/ArticleList.h"

using namespace Qt::StringLiterals;

std::optional<PdfLink> PdfLinkOf(const ArticleEntry& entry)
{
    const QString& key = entry.key;
    if (entry.entryType == u"USA"_s) {
        // A USA link that already ends in .pdf, in any case, is used as is, with the page it was
        // found on as referrer. Otherwise ".../1" becomes ".../1.full.pdf", with the link itself
        // as referrer.
        if (key.right(4).toLower() == u".pdf"_s) {
            return PdfLink{key, entry.tag};
        }
        return PdfLink{key + u".full.pdf"_s, key};
    }
    // An ENG link loses its trailing "+html" in any case, so ".../abs/12+html" gives ".../abs/12".
    // Other ENG links and all other types give nothing.
    if (entry.entryType == u"ENG"_s && key.right(5).toLower() == u"+html"_s) {
        return PdfLink{key.left(key.size() - 5), key};
    }
    return std::nullopt;
}

bool 加入下载列表(DownloadList& list, const SharedSettings& shared, const QString& url,
                  const QString& title, const QString& fileType, const QString& saveFolder,
                  const QString& referringUrl)
{
    const QString cleanTitle = RemoveLineBreaks(title).trimmed();
    // An entry added without a folder gets the shared folder that is current at hand-off time.
    const QString folder = saveFolder.isEmpty() ? shared.SaveFolder() : saveFolder;
    const QString fromUrl = SanitizeFileName(FileNameFromPath(url, true));
    const QString fromTitle = SanitizeFileName(cleanTitle);
    QString name = shared.NameFromUrl() ? fromUrl : fromTitle;
    // A name that cleaning left empty would make a hidden ".pdf" that every other such item
    // collides with: the other source names the file then.
    if (name.isEmpty()) {
        name = shared.NameFromUrl() ? fromTitle : fromUrl;
    }
    if (name.isEmpty()) {
        name = UnnamedFileName();
    }
    list.addItem(url, name, fileType, folder, referringUrl);
    return true;
}
