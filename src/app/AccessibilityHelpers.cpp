/*
 * Gives combo boxes, value labels and menu entries what an assistive technology needs.
 * prepareComboBox names the box and any text field it has, and makes it the buddy of a given label
 * or of a new hidden one. It also watches the list's selection model, so that a selection made
 * while the list is closed sets the current item. describeValueLabel puts the meaning in the
 * description. closeMenusOf closes each visible menu holding an action, together with the visible
 * menus above it.
 */
#include "app/AccessibilityHelpers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace {

void followListSelection(QComboBox* combo)
{
    QAbstractItemView* list = combo->view();
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, combo,
                     [combo, list](const QItemSelection& selected) {
                         // While the list is open, the keyboard and the pointer move its
                         // selection before anything is chosen.
                         if (list->isVisible() || selected.indexes().isEmpty()) {
                             return;
                         }
                         const QModelIndex item = selected.indexes().constFirst();
                         // Only rows directly under the box's root index map to a row number for
                         // setCurrentIndex; a selection in a nested row is ignored.
                         if (item.parent() == combo->rootModelIndex()) {
                             combo->setCurrentIndex(item.row());
                         }
                     });
}

} // namespace

void prepareComboBox(QComboBox* combo, const QString& name, QLabel* label)
{
    combo->setAccessibleName(name);
    if (!label) {
        // Beside the box, so that it is found as the box's label; never shown.
        label = new QLabel(name, combo->parentWidget());
        label->setObjectName(combo->objectName() + u"Caption"_s);
        label->hide();
    }
    label->setBuddy(combo);
    if (QLineEdit* text = combo->lineEdit()) {
        text->setAccessibleName(name);
    }
    followListSelection(combo);
}

void describeValueLabel(QLabel* label, const QString& meaning)
{
    label->setAccessibleName(QString());
    label->setAccessibleDescription(meaning);
}

void closeMenusOf(QAction* action)
{
    for (QObject* owner : action->associatedObjects()) {
        // Walks up through parent widgets for as long as each is a visible QMenu, so a submenu
        // closes first and then every open menu it hangs from.
        for (auto* menu = qobject_cast<QMenu*>(owner); menu && menu->isVisible();
             menu = qobject_cast<QMenu*>(menu->parentWidget())) {
            menu->close();
        }
    }
}
