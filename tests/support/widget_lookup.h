// Reaching a widget of a window or page by its object name, as the window
// tests do instead of reading the classes' private fields.
#pragma once

#include <QObject>
#include <QString>

namespace kontaro::test {

// The descendant of `parent` of type `Widget` named `name`. Ends the test run
// when there is none: every later step would act on nothing.
template <typename Widget> Widget* widget(const QObject& parent, const QString& name)
{
    auto* found = parent.findChild<Widget*>(name);
    if (found == nullptr)
        qFatal("%s has no %s named \"%s\"", parent.metaObject()->className(),
               Widget::staticMetaObject.className(), qPrintable(name));
    return found;
}

template <typename Widget> Widget* widget(const QObject& parent, const char* name)
{
    return widget<Widget>(parent, QString::fromLatin1(name));
}

} // namespace kontaro::test
