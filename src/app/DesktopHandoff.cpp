/*
 * Builds the warning shown when the desktop cannot open an item, and shows it through the Prompter
 * only when the handoff failed.
 */
#include "app/DesktopHandoff.h"

#include "platform/Prompter.h"

QString NoHandlerText(const QString& target)
{
    return QStringLiteral("系统中没有可以打开此项的程序：\n") + target;
}

bool TellWhenNotHanded(bool handed, Prompter& prompter, const QString& target, QWidget* owner)
{
    if (!handed) {
        prompter.message(NoHandlerText(target), Prompter::Icon::Warning, owner);
    }
    return handed;
}
