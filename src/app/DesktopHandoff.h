#pragma once

#include <QString>

class Prompter;
class QWidget;

// What a box says when the desktop has nothing to open target with.
QString NoHandlerText(const QString& target);
// After handing target (a file, a folder, a web or mail address) to the desktop: when that
// failed, the user is told so, instead of nothing happening. Returns handed.
bool TellWhenNotHanded(bool handed, Prompter& prompter, const QString& target,
                       QWidget* owner = nullptr);
