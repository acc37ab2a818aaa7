#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace zorvtest {

// The one object of type T named name among root's children at any depth: tests reach a
// window's widgets, timers and menu entries by the object names the window gives them (its
// designer names: Command4, Label7, Timer_Down, menu清空). A name that is missing, or that two
// objects of that type share, ends the test with the name instead of a null pointer later.
template <class T>
T* child(const QObject* root, const QString& name)
{
    const QList<T*> found = root->findChildren<T*>(name);
    if (found.size() != 1) {
        qFatal("%lld objects of type %s named \"%s\" in %s \"%s\" (expected one)",
               static_cast<long long>(found.size()), T::staticMetaObject.className(),
               qPrintable(name), root->metaObject()->className(), qPrintable(root->objectName()));
    }
    return found.first();
}

} // namespace zorvtest
