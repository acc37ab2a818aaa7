/*
 * Carries out the clear menu's removals and the text export over the session's article list. Each
 * removal first passes mayClear, which refuses with a box while an analysis runs, then removes
 * rows through ArticleList::removeIf with a predicate over each entry. exportText builds the
 * export text, and writeExport writes it through QSaveFile. exportTo reports the outcome with a
 * box built by savedMessage or notSavedMessage.
 */
#include "search/ArticleListCommands.h"

#include "platform/Prompter.h"
#include "search/ArticleList.h"
#include "search/SearchSession.h"

#include <QDir>
#include <QLocale>
#include <QSaveFile>

using namespace Qt::StringLiterals;

ArticleListCommands::ArticleListCommands(SearchSession& session, Prompter& prompter)
    : m_session(session)
    , m_prompter(prompter)
{
}

bool ArticleListCommands::mayClear()
{
    // StopAnalysis is false only while EntryAnalysis::run is running, and its loop reads rows by
    // position, so removing rows then is refused.
    if (!m_session.StopAnalysis) {
        m_prompter.message(analysingText(), Prompter::Icon::Critical, m_owner);
        return false;
    }
    return true;
}

int ArticleListCommands::ClearSelected(const QSet<QString>& selectedKeys)
{
    if (!mayClear()) {
        return 0;
    }
    // Rows match by link address. Keys no longer in the list match nothing, and an empty set
    // removes nothing and returns 0.
    return m_session.articles().removeIf(
        [&](const ArticleEntry& entry) { return selectedKeys.contains(entry.key); });
}

int ArticleListCommands::ClearSucceeded()
{
    if (!mayClear()) {
        return 0;
    }
    // This is the same text that EntryAnalysis::succeededStatus writes, so failed and unanalysed
    // rows stay.
    return m_session.articles().removeIf(
        [](const ArticleEntry& entry) { return entry.analysisStatus == u"成功"_s; });
}

std::optional<QString> ArticleListCommands::askForText()
{
    std::optional<QString> text =
        m_prompter.input(enterTextPrompt(), QString(), QString(), m_owner);
    // An empty text would be contained in every title, so it ends the command just as cancel does.
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    return text;
}

int ArticleListCommands::clearTitles(bool containing)
{
    if (!mayClear()) {
        return 0;
    }
    const std::optional<QString> text = askForText();
    if (!text) {
        return 0;
    }
    return m_session.articles().removeIf([&](const ArticleEntry& entry) {
        // Case is ignored. With the text "cell", "Cell Reports" goes and "Genes" stays when
        // containing is true, and the reverse happens when it is false.
        return entry.title.contains(*text, Qt::CaseInsensitive) == containing;
    });
}

int ArticleListCommands::ClearTitleContains() { return clearTitles(true); }

int ArticleListCommands::ClearTitleNotContains() { return clearTitles(false); }

int ArticleListCommands::ClearAll()
{
    if (!mayClear()) {
        return 0;
    }
    if (!m_prompter.question(clearAllQuestion(), Prompter::Icon::Question, m_owner)) {
        return 0;
    }
    ArticleList& list = m_session.articles();
    // The rows are counted before clear empties the list, because that count is what the command
    // returns.
    const int removed = list.count();
    list.clear();
    return removed;
}

QString ArticleListCommands::exportText(const ArticleList& list)
{
    QString text;
    for (const ArticleEntry& entry : list.entries()) {
        text +=
            entry.title + u"-【"_s + entry.fileType + u"】"_s + entry.analysisStatus + u"\r\n"_s;
    }
    return text;
}

std::optional<qint64> ArticleListCommands::writeExport(const ArticleList& list, const QString& path,
                                                       QString* error)
{
    // The text is encoded first, so the size returned is the byte count on disk, not the character
    // count; a CJK character takes 3 bytes.
    const QByteArray bytes = exportText(list).toUtf8();
    QSaveFile file(path);
    // The || chain stops at the first failing step, so errorString describes that step. Without
    // commit, QSaveFile discards its temporary file, and any existing file at path stays as it
    // was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) {
            *error = file.errorString();
        }
        return std::nullopt;
    }
    return bytes.size();
}

QString ArticleListCommands::notSavedMessage(const QString& path, const QString& error)
{
    // Native separators show the path in the platform's form. The newline is added only when there
    // is a non-empty error.
    return u"无法保存文件："_s + QDir::toNativeSeparators(path)
        + (error.isEmpty() ? QString() : u"\n"_s + error);
}

QString ArticleListCommands::savedMessage(qint64 bytes)
{
    // "#,##0.0": thousands grouped by commas, one decimal.
    static const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    // A fixed US English locale groups with commas whatever the user's locale: 1536 bytes give
    // "1.5KB", and 2621440 bytes give "2,560.0KB".
    return u"保存文件完毕："_s + grouped.toString(double(bytes) / 1024.0, 'f', 1) + u"KB"_s;
}

bool ArticleListCommands::exportTo(const QString& path)
{
    QString error;
    const std::optional<qint64> written = writeExport(m_session.articles(), path, &error);
    if (!written) {
        m_prompter.message(notSavedMessage(path, error), Prompter::Icon::Critical, m_owner);
        return false;
    }
    m_prompter.message(savedMessage(*written), Prompter::Icon::Information, m_owner);
    return true;
}
