#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <optional>

class SettingsStore;

// A stored number as the program reads it: trimmed decimal text, rounded half to even, within
// the 16-bit range; nothing for any other text.
std::optional<qint16> settingToInt16(const QString& text);

// The settings shared by the windows, and when each is read from and written to the store.
// One instance lives for the whole run; main() creates it and hands it to the windows, which
// read the values through its accessors and follow their changes through changed().
class SharedSettings final : public QObject {
    Q_OBJECT
public:
    // The shared values, as changed() names them.
    enum class Key {
        DownloadMethod,
        ProxyEnabled,
        ProxyAddress,
        ProxyPort,
        PromptSavePath,
        SaveFolder,
        SameNamePolicy,
        NameFromUrl,
        SaveFolderCancelled,
        RememberDownloadList,
    };
    Q_ENUM(Key)

    explicit SharedSettings(SettingsStore& store, QObject* parent = nullptr);

    SettingsStore& store() const { return m_store; }

    // Read and write values of the program's own application name.
    QString read(const QString& section, const QString& key, const QString& defaultValue) const;
    void write(const QString& section, const QString& key, const QString& value);
    // The stored number, or nothing when the stored text is not a number.
    std::optional<qint16> readNumber(const QString& section, const QString& key,
                                     const QString& defaultValue) const;

    // What the download window reads each time it loads, in this order: method, same-name
    // policy, proxy address, proxy port, proxy on, whether the list is remembered.
    void loadDownloadWindowSettings();
    // What the search window reads when it loads.
    void loadPromptSavePath();
    // The journal's home page: the stored address, or the configured default.
    QString homePage(const QString& configuredDefault) const;

    // True once the values of the download window have been read in this run; until then the
    // options dialog shows the stored values, so confirming it keeps them.
    bool downloadSettingsLoaded() const { return m_downloadSettingsLoaded; }
    bool promptSavePathLoaded() const { return m_promptSavePathLoaded; }

    // The transfer method, 1 or 2 (0 before the download window has read it). Every choice of
    // the method is announced, also of the one in force: a window that shows it resets with it.
    qint16 DownloadMethod() const { return m_downloadMethod; }
    void setDownloadMethod(qint16 method)
    {
        m_downloadMethod = method;
        emit changed(Key::DownloadMethod);
    }
    // 1 when method 1 goes through the proxy.
    qint16 ProxyEnabled() const { return m_proxyEnabled; }
    void setProxyEnabled(qint16 on) { set(m_proxyEnabled, on, Key::ProxyEnabled); }
    QString ProxyAddress() const { return m_proxyAddress; }
    void setProxyAddress(const QString& address)
    {
        set(m_proxyAddress, address, Key::ProxyAddress);
    }
    QString ProxyPort() const { return m_proxyPort; }
    void setProxyPort(const QString& port) { set(m_proxyPort, port, Key::ProxyPort); }
    // 1 when adding a page asks for the save folder first.
    qint16 PromptSavePath() const { return m_promptSavePath; }
    void setPromptSavePath(qint16 prompt) { set(m_promptSavePath, prompt, Key::PromptSavePath); }
    QString SaveFolder() const { return m_saveFolder; }
    void setSaveFolder(const QString& folder) { set(m_saveFolder, folder, Key::SaveFolder); }
    // The caption of the same-name option: "跳过", "覆盖" or "重命名".
    QString SameNamePolicy() const { return m_sameNamePolicy; }
    void setSameNamePolicy(const QString& policy)
    {
        set(m_sameNamePolicy, policy, Key::SameNamePolicy);
    }
    // True when files are named after the URL instead of the title.
    bool NameFromUrl() const { return m_nameFromUrl; }
    void setNameFromUrl(bool fromUrl) { set(m_nameFromUrl, fromUrl, Key::NameFromUrl); }
    // True when the save-folder chooser was cancelled last.
    bool SaveFolderCancelled() const { return m_saveFolderCancelled; }
    void setSaveFolderCancelled(bool cancelled)
    {
        set(m_saveFolderCancelled, cancelled, Key::SaveFolderCancelled);
    }

    // True when the download list is kept on disk and shown again at the next start; off,
    // the list goes with the download window.
    bool RememberDownloadList() const { return m_rememberDownloadList; }
    void setRememberDownloadList(bool remember)
    {
        set(m_rememberDownloadList, remember, Key::RememberDownloadList);
    }

signals:
    // A shared value took another value.
    void changed(SharedSettings::Key key);

private:
    template <typename T>
    void set(T& field, const T& value, Key key)
    {
        if (field != value) {
            field = value;
            emit changed(key);
        }
    }

    SettingsStore& m_store;
    bool m_downloadSettingsLoaded = false;
    bool m_promptSavePathLoaded = false;
    qint16 m_downloadMethod = 0;
    qint16 m_proxyEnabled = 0;
    QString m_proxyAddress;
    QString m_proxyPort;
    qint16 m_promptSavePath = 0;
    QString m_saveFolder;
    QString m_sameNamePolicy;
    bool m_nameFromUrl = false;
    bool m_saveFolderCancelled = false;
    bool m_rememberDownloadList = true;
};
