#pragma once

#include <QAction>
#include <QObject>
#include <QString>

#include <utility>

class QComboBox;
class QLabel;

// What the windows do so that screen readers and other assistive technologies, which reach
// them over the desktop's accessibility bus, can name and operate every control.

// Gives a combo box what it is for and lets an assistive technology choose its items.
// On this desktop a screen reader announces a combo box by the label it is the buddy of,
// followed by its current item (the box's own accessible name is not used there), so the box
// becomes the buddy of label; where the window shows no label beside it, an unseen label
// carrying name is made for it. An editable combo box's text field, which holds the keyboard
// focus, is named too. An item selected in the box's list while the list is closed becomes the
// current item, as choosing it with the keyboard would.
void prepareComboBox(QComboBox* combo, const QString& name, QLabel* label = nullptr);

// A label that shows a value (a count, a file name, a status text): a screen reader reads the
// value as the label's name and what it means as its description.
void describeValueLabel(QLabel* label, const QString& meaning);

// A menu entry chosen while its pop-up menu is open, but not by the menu itself (an assistive
// technology triggered it): the pop-up closes, as it does after a click.
void closeMenusOf(QAction* action);

// Connects a menu entry to its command. The command runs from the event loop just after the
// entry is chosen, not inside the choosing: an assistive technology that chooses the entry gets
// its answer at once, also when the command opens a dialog or serves the window for a while,
// instead of waiting until that ends.
template <typename Context, typename Handler>
void connectMenuCommand(QAction* action, Context* context, Handler&& handler)
{
    QObject::connect(action, &QAction::triggered, context, [action] { closeMenusOf(action); });
    QObject::connect(action, &QAction::triggered, context, std::forward<Handler>(handler),
                     Qt::QueuedConnection);
}
