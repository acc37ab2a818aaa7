#pragma once

class BrowserProfile;
class Forms;
class Notifier;
class QNetworkAccessManager;
struct AppServices;

// What the windows are handed besides the core services: the window directory, the shared
// browser profile, the network access of the transfers, and the desktop's notices.
struct UiServices {
    AppServices& app;
    Forms& forms;
    BrowserProfile* browserProfile = nullptr;
    QNetworkAccessManager* network = nullptr;
    Notifier* notifier = nullptr;
};
