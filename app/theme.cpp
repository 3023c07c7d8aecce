/*
 * The free apply_theme() hands its arguments to ThemeManager unchanged, so both entry points share
 * one implementation.
 */
#include "theme.h"

#include <QApplication>

namespace kontaro {

void ThemeManager::apply_theme(QApplication* /*app*/, const QString& /*theme*/) {}

QString ThemeManager::get_stylesheet(const QString& /*theme*/)
{
    return {};
}

void apply_theme(QApplication* app, const QString& theme)
{
    ThemeManager::apply_theme(app, theme);
}

}  // namespace kontaro
