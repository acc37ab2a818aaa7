/*
 * Reads and writes the shared settings through the SettingsStore under the program's title, turns
 * stored text into 16-bit numbers, and loads what the download and search windows need through the
 * setters, which announce changes through changed(). Each load method sets a flag that the options
 * dialog checks before showing values.
 */
#include "app/SharedSettings.h"

#include "app/AppInfo.h"
#include "app/SettingKeys.h"
#include "platform/SettingsStore.h"

#include <cfenv>
#include <cmath>
#include <limits>

std::optional<qint16> settingToInt16(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    // This sets the thread's rounding mode; rounding to nearest makes nearbyint round halves to
    // even: 2.5 gives 2, 3.5 gives 4.
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    // The range is checked on the rounded value: 32767.4 rounds to 32767 and passes, 32767.6
    // rounds to 32768 and gives nothing.
    if (rounded < std::numeric_limits<qint16>::min()
        || rounded > std::numeric_limits<qint16>::max()) {
        return std::nullopt;
    }
    return static_cast<qint16>(rounded);
}

SharedSettings::SharedSettings(SettingsStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
}

QString SharedSettings::read(const QString& section, const QString& key,
                             const QString& defaultValue) const
{
    return m_store.read(AppInfo::title(), section, key, defaultValue);
}

void SharedSettings::write(const QString& section, const QString& key, const QString& value)
{
    m_store.write(AppInfo::title(), section, key, value);
}

std::optional<qint16> SharedSettings::readNumber(const QString& section, const QString& key,
                                                 const QString& defaultValue) const
{
    return settingToInt16(read(section, key, defaultValue));
}

void SharedSettings::loadDownloadWindowSettings()
{
    using namespace SettingKeys;
    // A stored text that is not a number leaves the value as it was.
    if (const auto method =
            readNumber(sectionSettings(), downloadMethod(), defaultDownloadMethod())) {
        // setDownloadMethod announces even an unchanged value, so windows showing the method reset
        // on every load.
        setDownloadMethod(*method);
    }
    setSameNamePolicy(read(sectionDownload(), sameNamePolicy(), defaultSameNamePolicy()));
    setProxyAddress(read(sectionSettings(), proxyAddress(), QString()));
    setProxyPort(read(sectionSettings(), proxyPort(), QString()));
    if (const auto on = readNumber(sectionSettings(), proxyEnabled(), defaultProxyEnabled())) {
        setProxyEnabled(*on);
    }
    if (const auto remember =
            readNumber(sectionDownload(), rememberDownloadList(), defaultRememberDownloadList())) {
        // Any non-zero number, such as 2 or -1, counts as remembering.
        setRememberDownloadList(*remember != 0);
    }
    m_downloadSettingsLoaded = true;
}

void SharedSettings::loadPromptSavePath()
{
    using namespace SettingKeys;
    if (const auto prompt =
            readNumber(sectionSettings(), promptSavePath(), defaultPromptSavePath())) {
        setPromptSavePath(*prompt);
    }
    m_promptSavePathLoaded = true;
}

QString SharedSettings::homePage(const QString& configuredDefault) const
{
    const QString stored =
        read(SettingKeys::sectionSettings(), SettingKeys::homePage(), configuredDefault).trimmed();
    // Stored text that is blank or only spaces counts as unset, so the configured default is
    // returned.
    return stored.isEmpty() ? configuredDefault : stored;
}
