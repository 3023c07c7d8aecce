/*
 * Turns a theme name into a complete application look, out of two tables whose entries hold a
 * light and a dark value side by side. The name becomes a flag that picks one of the two values
 * for each palette role and each style sheet property. Installing a look goes style, font,
 * palette, sheet, and the style has to come before the palette, which starts from the colours of
 * the installed style. The palette is rebuilt at each change, while both sheets are kept after the
 * first request.
 */
#include "gui/theme.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>

#include <initializer_list>

namespace kontaro {

namespace {

// The match is exact and case-sensitive: "dark" is dark, but "Dark" or "system" falls to the light
// look, so a caller has to settle a system preference before it gets here.
bool is_dark(const QString& theme)
{
    return theme == QLatin1String("dark");
}

// Dark comes before light here, the reverse of Property below. A row filled in the wrong order
// still compiles and swaps the two looks for that role.
struct RoleColours {
    QPalette::ColorRole role;
    QColor dark;
    QColor light;
};

// Set for every colour group; the disabled overrides come after.
const RoleColours kPaletteRoles[] = {
    {QPalette::Window, QColor(32, 33, 36), QColor(250, 250, 250)},
    {QPalette::WindowText, QColor(240, 240, 240), QColor(32, 33, 36)},
    {QPalette::Base, QColor(25, 25, 25), QColor(255, 255, 255)},
    {QPalette::AlternateBase, QColor(44, 45, 48), QColor(240, 240, 240)},
    {QPalette::ToolTipBase, QColor(240, 240, 240), QColor(32, 33, 36)},
    // Tool tips keep the base colour of their look but take the opposite text
    // colour: the same colour for both would leave every tool tip unreadable.
    {QPalette::ToolTipText, QColor(32, 33, 36), QColor(240, 240, 240)},
    {QPalette::Text, QColor(240, 240, 240), QColor(32, 33, 36)},
    {QPalette::Button, QColor(44, 45, 48), QColor(245, 245, 245)},
    {QPalette::ButtonText, QColor(240, 240, 240), QColor(32, 33, 36)},
    {QPalette::BrightText, QColor(255, 0, 0), QColor(255, 0, 0)},
    {QPalette::Link, QColor(64, 156, 255), QColor(0, 0, 255)},
    {QPalette::Highlight, QColor(64, 156, 255), QColor(0, 120, 215)},
    {QPalette::HighlightedText, QColor(0, 0, 0), QColor(255, 255, 255)},
};

// Roles absent from this table look the same enabled and disabled, as far as the palette goes.
const RoleColours kDisabledOverrides[] = {
    {QPalette::Text, QColor(128, 128, 128), QColor(160, 160, 160)},
    {QPalette::ButtonText, QColor(128, 128, 128), QColor(160, 160, 160)},
};

// Layers three sources, later ones winning: the style's standard palette, the colours for all
// groups, then the greys for disabled text.
QPalette build_palette(bool dark)
{
    // Start from the style's own palette, not the application's, so that
    // nothing of the previous look carries over into roles the table leaves
    // alone.
    QPalette palette = QApplication::style()->standardPalette();
    // Clears the marks of which roles were set explicitly. The setColor calls below mark their own
    // roles again, so just those count as chosen when Qt resolves this palette against another.
    palette.setResolveMask(0);
    // setColor without a group writes the active, inactive and disabled colours at once, so this
    // loop has to run first. In the dark look the disabled Text is 240 after it and 128 after the
    // next one; swapped, the grey would be lost.
    for (const RoleColours& entry : kPaletteRoles)
        palette.setColor(entry.role, dark ? entry.dark : entry.light);
    for (const RoleColours& entry : kDisabledOverrides)
        palette.setColor(QPalette::Disabled, entry.role, dark ? entry.dark : entry.light);
    return palette;
}

// One property of a style-sheet rule; `dark` is empty where both looks agree.
struct Property {
    const char* name;
    // Needed in each entry, since it also serves the dark look where that has no value of its own.
    const char* light;
    const char* dark;
};

// The initializer_list only points at its values. They live as long as kRules because the whole
// table is brace-initialised at namespace scope; a Rule assembled by assignment inside a function
// would be left pointing at freed values.
struct Rule {
    const char* selector;
    std::initializer_list<Property> properties;
};

// Order counts, between rules and within one: of equally specific rules the later wins. A pressed
// button is also hovered, so ":pressed" follows ":hover", and a hovered selected tab takes the
// hover background but keeps its selected text colour. Within a rule, "border" comes before
// "border-right" or "border-bottom", which it would otherwise reset.
const Rule kRules[] = {
    {"QWidget", {{"outline", "none", nullptr}}},
    {"QMainWindow", {{"background-color", "#FAFAFA", "#202124"}}},
    {"QTabWidget::pane",
     {{"border", "1px solid #DADCE0", "1px solid #3C4043"},
      {"background", "#FFFFFF", "#202124"},
      {"border-radius", "4px", nullptr}}},
    {"QTabBar::tab",
     {{"background", "#F1F3F4", "#2D2E31"},
      {"color", "#5F6368", "#BDC1C6"},
      {"padding", "8px 16px", nullptr},
      {"border-top-left-radius", "4px", nullptr},
      {"border-top-right-radius", "4px", nullptr},
      {"margin-right", "2px", nullptr},
      {"border", "1px solid transparent", nullptr}}},
    // Not bold: a bold tab is wider than the bar made room for, and the bar
    // then scrolls its first tabs out of sight.
    {"QTabBar::tab:selected",
     {{"background", "#FFFFFF", "#202124"},
      {"color", "#1A73E8", "#8AB4F8"},
      {"border-bottom", "2px solid #1A73E8", "2px solid #8AB4F8"}}},
    {"QTabBar::tab:hover", {{"background", "#E8EAED", "#35363A"}}},
    {"QTableView",
     {{"background-color", "#FFFFFF", "#202124"},
      {"alternate-background-color", "#F8F9FA", "#2D2E31"},
      {"gridline-color", "#DADCE0", "#3C4043"},
      {"color", "#202124", "#BDC1C6"},
      {"selection-background-color", "#E8F0FE", "#8AB4F8"},
      {"selection-color", "#1967D2", "#202124"},
      {"border", "1px solid #DADCE0", "1px solid #3C4043"},
      {"border-radius", "4px", nullptr}}},
    {"QHeaderView::section",
     {{"background-color", "#F8F9FA", "#2D2E31"},
      {"color", "#5F6368", "#BDC1C6"},
      {"padding", "6px", nullptr},
      {"border", "none", nullptr},
      {"border-right", "1px solid #DADCE0", "1px solid #3C4043"},
      {"border-bottom", "1px solid #DADCE0", "1px solid #3C4043"},
      {"font-weight", "bold", nullptr}}},
    {"QHeaderView::section:horizontal", {{"border-top", "1px solid #DADCE0", "1px solid #3C4043"}}},
    {"QLineEdit, QDateEdit",
     {{"background-color", "#FFFFFF", "#171717"},
      {"border", "1px solid #DADCE0", "1px solid #3C4043"},
      {"color", "#202124", "#E8EAED"},
      {"padding", "6px", nullptr},
      {"border-radius", "4px", nullptr}}},
    {"QLineEdit:focus, QDateEdit:focus", {{"border", "1px solid #1A73E8", "1px solid #8AB4F8"}}},
    {"QPushButton",
     {{"background-color", "#1A73E8", "#8AB4F8"},
      {"color", "white", "#202124"},
      {"border", "none", nullptr},
      {"padding", "8px 16px", nullptr},
      {"border-radius", "4px", nullptr},
      {"font-weight", "bold", nullptr}}},
    {"QPushButton:hover", {{"background-color", "#185ABC", "#AECBFA"}}},
    {"QPushButton:pressed", {{"background-color", "#174EA6", "#669DF6"}}},
    {"QScrollBar:vertical",
     {{"border", "none", nullptr},
      {"background", "#F1F3F4", "#202124"},
      {"width", "10px", nullptr},
      {"margin", "0px", nullptr}}},
    {"QScrollBar::handle:vertical",
     {{"background", "#BDC1C6", "#5F6368"},
      {"min-height", "20px", nullptr},
      {"border-radius", "5px", nullptr}}},
    {"QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical", {{"height", "0px", nullptr}}},
    {"QScrollBar:horizontal",
     {{"border", "none", nullptr},
      {"background", "#F1F3F4", "#202124"},
      {"height", "10px", nullptr},
      {"margin", "0px", nullptr}}},
    {"QScrollBar::handle:horizontal",
     {{"background", "#BDC1C6", "#5F6368"},
      {"min-width", "20px", nullptr},
      {"border-radius", "5px", nullptr}}},
    {"QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal",
     {{"width", "0px", nullptr}}},
    {"QMenu",
     {{"background-color", "#FFFFFF", "#2D2E31"},
      {"color", "#202124", "#E8EAED"},
      {"border", "1px solid #DADCE0", "1px solid #3C4043"},
      {"border-radius", "4px", nullptr},
      {"padding", "5px", nullptr}}},
    {"QMenu::item", {{"padding", "5px 20px 5px 20px", nullptr}, {"border-radius", "2px", nullptr}}},
    {"QMenu::item:selected", {{"background-color", "#F1F3F4", "#3C4043"}}},
    {"QComboBox",
     {{"background-color", "#FFFFFF", "#2D2E31"},
      {"border", "1px solid #DADCE0", "1px solid #3C4043"},
      {"border-radius", "4px", nullptr},
      {"padding", "5px", nullptr},
      {"color", "#202124", "#E8EAED"},
      {"min-width", "6em", nullptr}}},
    {"QComboBox::drop-down",
     {{"subcontrol-origin", "padding", nullptr},
      {"subcontrol-position", "top right", nullptr},
      {"width", "20px", nullptr},
      {"border-left-width", "0px", nullptr},
      {"border-top-right-radius", "4px", nullptr},
      {"border-bottom-right-radius", "4px", nullptr}}},
    // A styled box loses the style's own arrow; without one it reads as a
    // text field, not as a list to open.
    {"QComboBox::down-arrow",
     {{"image", "url(:/theme/combo_arrow_light.png)", "url(:/theme/combo_arrow_dark.png)"},
      {"width", "10px", nullptr},
      {"height", "6px", nullptr}}},
    // A command that waits (exports during a load, loading during an export)
    // must look like it: the rules above would paint it as ready.
    {"QPushButton:disabled",
     {{"background-color", "#DADCE0", "#3C4043"}, {"color", "#80868B", "#9AA0A6"}}},
};

// Writes the rules in table order, one block each. For the dark look the QMainWindow rule becomes
// "QMainWindow {", then "    background-color: #202124;", then "}".
QString build_stylesheet(bool dark)
{
    QString sheet;
    for (const Rule& rule : kRules) {
        sheet += QLatin1String(rule.selector) + QLatin1String(" {\n");
        for (const Property& property : rule.properties) {
            // A null dark value falls back to the light one: the tab padding "8px 16px" comes out
            // in both sheets, while the tab background is "#F1F3F4" or "#2D2E31".
            const char* value = dark && property.dark ? property.dark : property.light;
            // The table text is read as Latin-1, one byte per character, so selectors and values
            // should stay plain ASCII.
            sheet += QLatin1String("    ") + QLatin1String(property.name) + QLatin1String(": ") +
                     QLatin1String(value) + QLatin1String(";\n");
        }
        sheet += QLatin1String("}\n");
    }
    return sheet;
}

} // namespace

// Can be called again at any time to change the look of a running application. The application
// object must already exist.
void ThemeManager::apply_theme(QApplication* app, const QString& theme)
{
    const bool dark = is_dark(theme);
    // Replaces the current style, which the application owns and deletes. build_palette below asks
    // for the installed style's palette, so moving this line after it would base the colours on
    // the previous style.
    app->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The 10 is in points, so the text follows the screen's resolution; Qt substitutes another
    // family where this one is not installed.
    app->setFont(QFont(QStringLiteral("Segoe UI"), 10));
    app->setPalette(build_palette(dark));
    // Where both speak, the sheet wins over the palette: dark tables get "#202124" from their
    // rule, not the 25, 25, 25 of Base. The dark Window colour 32, 33, 36 is that same "#202124",
    // so a change to one table usually needs its match in the other.
    app->setStyleSheet(get_stylesheet(theme));
}

QString ThemeManager::get_stylesheet(const QString& theme)
{
    // Both sheets are built once; a theme change only swaps them.
    static const QString light = build_stylesheet(false);
    // Initialised on the first call, whichever look is asked for; later edits to the tables at run
    // time would not show.
    static const QString dark = build_stylesheet(true);
    // Returns a QString that shares its data with the static one, so a call copies no text.
    return is_dark(theme) ? dark : light;
}

// Called without a theme, it takes the default from the header, "light".
void apply_theme(QApplication* app, const QString& theme)
{
    ThemeManager::apply_theme(app, theme);
}

} // namespace kontaro
