#pragma once

#include "app/DesktopHandoff.h"

#include <QString>

class Prompter;
class QWidget;
class Shell;
struct AppConfig;

// Opens a URL outside the program: in a new window of the desktop's browser when
// browserWindow is set, otherwise with the default handler (falling back to a browser window
// when that fails). Says so when neither works.
void OpenInBrowser(Shell& shell, Prompter& prompter, const QString& url, bool browserWindow);

// Starts a suggestion e-mail to the maker in the desktop's mail program; says so when there is
// none.
void SendSuggestion(Shell& shell, Prompter& prompter, const AppConfig& config,
                    QWidget* owner = nullptr);
