// The application's two looks: style, font, palette and style sheet.
#pragma once

#include <QString>

class QApplication;

namespace kontaro {

class ThemeManager {
public:
    // "dark" gives the dark look; anything else the light one.
    static void apply_theme(QApplication* app, const QString& theme);
    static QString get_stylesheet(const QString& theme);
};

// The entry point the window calls.
void apply_theme(QApplication* app, const QString& theme = QStringLiteral("light"));

} // namespace kontaro
