#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>

// Widgets carry their designer names (Command4, Label7, ...) as object names: the names tests
// and screen readers find them by.

template <typename T>
T* named(T* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// A button that never becomes the window's default button (Return does not press it).
inline QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* button = named(new QPushButton(caption, parent), name);
    button->setAutoDefault(false);
    return button;
}

inline QLabel* makeLabel(const QString& name, const QString& text, QWidget* parent)
{
    return named(new QLabel(text, parent), name);
}
