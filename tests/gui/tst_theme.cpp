// The two looks: style, font, palette and style sheet, and the header's
// theme selector.
#include "gui/theme.h"

#include "core/settings.h"
#include "gui/kpi_dashboard.h"
#include "gui/main_window.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <qcustomplot.h>

using kontaro::MainWindow;
using kontaro::Settings;
using kontaro::ThemeManager;
using kontaro::test::ScriptedDialogs;
using kontaro::test::widget;

namespace {

// One flat rule of a sheet. The properties are a list rather than a map, so comparing two rules
// also compares the order of their declarations and notices a repeated one.
struct ParsedRule {
    QString selector;
    QList<QPair<QString, QString>> properties;
};

// Splits a style sheet into its rules, each with its properties in order.
QList<ParsedRule> parse_sheet(const QString& sheet)
{
    QList<ParsedRule> rules;
    // Cutting at each closing brace leaves pieces of the form "selector { declarations". This
    // holds for flat sheets only, since a nested block would be cut in the middle. The blank text
    // after the last brace becomes a piece too and is skipped below.
    const QStringList blocks = sheet.split(u'}', Qt::SkipEmptyParts);
    for (const QString& block : blocks) {
        if (block.trimmed().isEmpty())
            continue;
        const qsizetype open = block.indexOf(u'{');
        ParsedRule rule;
        rule.selector = block.left(open).trimmed();
        const QStringList declarations = block.mid(open + 1).split(u';', Qt::SkipEmptyParts);
        for (const QString& declaration : declarations) {
            if (declaration.trimmed().isEmpty())
                continue;
            // Only the first colon separates name and value, so a value that has one itself stays
            // whole: "image: url(:/theme/combo_arrow_dark.png)" gives "image" and
            // "url(:/theme/combo_arrow_dark.png)".
            const qsizetype colon = declaration.indexOf(u':');
            rule.properties.append(
                {declaration.left(colon).trimmed(), declaration.mid(colon + 1).trimmed()});
        }
        rules.append(rule);
    }
    return rules;
}

// The groups a widget can be drawn in. The palette tests ask for each by name, because a colour
// read without a group comes from the palette's current one and would hide a difference in the
// disabled look.
const QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// The colours of every text a chart shows: tick labels, axis labels, titles.
QList<QColor> chart_text_colours(QCustomPlot* chart)
{
    QList<QColor> colours;
    // Every axis rect and every axis in it is visited, in the chart's own order. Two calls on an
    // unchanged chart therefore give lists that can be compared entry by entry.
    for (QCPAxisRect* rect : chart->axisRects()) {
        for (QCPAxis* axis : rect->axes()) {
            colours.append(axis->tickLabelColor());
            colours.append(axis->labelColor());
        }
    }
    // The recursive call reaches titles in nested layouts. Empty cells come back as null and other
    // elements, such as the axis rects, are no text elements; the cast turns both into null and
    // they are passed over.
    for (QCPLayoutElement* element : chart->plotLayout()->elements(true)) {
        if (auto* title = qobject_cast<QCPTextElement*>(element))
            colours.append(title->textColor());
    }
    return colours;
}

// Nothing is queued here. The caller moves the object into the MainWindow, which owns it from then
// on; a test that needs answers keeps a raw pointer first and fills the queues itself.
std::unique_ptr<ScriptedDialogs> answered_dialogs()
{
    return std::make_unique<ScriptedDialogs>();
}

} // namespace

// The tests share two pieces of global state: the application's style, palette and sheet, and the
// stored settings. Qt Test calls init() before each test function and again before each data row,
// so no test depends on the look or the settings that an earlier one left behind.
class TestTheme : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void style_and_font();
    void palette_data();
    void palette();
    void nothing_of_the_previous_palette_survives();
    void stylesheet_rules_data();
    void stylesheet_rules();
    void combo_boxes_show_an_arrow_data();
    void combo_boxes_show_an_arrow();
    void stylesheet_is_applied_and_light_is_the_fallback();

    void selector_starts_from_stored_mode_data();
    void selector_starts_from_stored_mode();
    void header_theme_block();
    void stored_theme_is_applied_at_construction();
    void only_a_user_choice_changes_the_theme();
    void rechoosing_the_current_item_applies_again();
    void chart_texts_follow_the_chosen_theme();

private:
    // Holds the settings files of the whole run. As a member it outlives each test, and the folder
    // is removed together with the test object.
    QTemporaryDir _config_dir;
};

void TestTheme::initTestCase()
{
    // Must hold before anything is stored: init() clears the settings, and without a redirected
    // path that would empty the user's own. A failure in initTestCase() keeps Qt Test from running
    // the other tests.
    QVERIFY(_config_dir.isValid());
    // Only QSettings objects created after this call use the new path, so it belongs here and not
    // in a test. Settings opened with just organization and application use the native format.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _config_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _config_dir.path());
}

void TestTheme::init()
{
    QSettings store(Settings::ORGANIZATION, Settings::APPLICATION);
    store.clear();
    // A stored RFC keeps the first-start prompt out of these tests.
    store.setValue(QStringLiteral("rfc"), QStringLiteral("ZOR010101AB1"));
    store.sync();
    // No theme is named, so this relies on the default being the light look, which
    // stylesheet_is_applied_and_light_is_the_fallback() checks.
    kontaro::apply_theme(qApp);
}

void TestTheme::style_and_font()
{
    for (const QString& theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        // Applying the theme again in the second pass also brings back the style sheet that the
        // first pass removed at its end.
        kontaro::apply_theme(qApp, theme);
        // family() gives the requested name, not the face the system picked for it, so this holds
        // on machines without the font.
        QCOMPARE(QApplication::font().family(), QStringLiteral("Segoe UI"));
        QCOMPARE(QApplication::font().pointSize(), 10);
        // The style sheet wraps the style; without it the style shows its name.
        qApp->setStyleSheet(QString());
        QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
    }
}

void TestTheme::palette_data()
{
    QTest::addColumn<QPalette::ColorRole>("role");
    QTest::addColumn<QColor>("light");
    QTest::addColumn<QColor>("dark");
    QTest::addColumn<QColor>("disabled_light");
    QTest::addColumn<QColor>("disabled_dark");

    // For roles that keep their colour when disabled: light and dark are passed twice, the second
    // time as the disabled pair. "Window" thus expects 250, 250, 250 in all three groups of the
    // light look and 32, 33, 36 in those of the dark one.
    auto row = [](const char* name, QPalette::ColorRole role, QColor light, QColor dark) {
        QTest::newRow(name) << role << light << dark << light << dark;
    };
    row("Window", QPalette::Window, QColor(250, 250, 250), QColor(32, 33, 36));
    row("WindowText", QPalette::WindowText, QColor(32, 33, 36), QColor(240, 240, 240));
    row("Base", QPalette::Base, QColor(255, 255, 255), QColor(25, 25, 25));
    row("AlternateBase", QPalette::AlternateBase, QColor(240, 240, 240), QColor(44, 45, 48));
    row("ToolTipBase", QPalette::ToolTipBase, QColor(32, 33, 36), QColor(240, 240, 240));
    // Readable tool tips: the text takes the colour opposite to the tool-tip base.
    row("ToolTipText", QPalette::ToolTipText, QColor(240, 240, 240), QColor(32, 33, 36));
    row("Button", QPalette::Button, QColor(245, 245, 245), QColor(44, 45, 48));
    row("BrightText", QPalette::BrightText, QColor(255, 0, 0), QColor(255, 0, 0));
    row("Link", QPalette::Link, QColor(0, 0, 255), QColor(64, 156, 255));
    row("Highlight", QPalette::Highlight, QColor(0, 120, 215), QColor(64, 156, 255));
    row("HighlightedText", QPalette::HighlightedText, QColor(255, 255, 255), QColor(0, 0, 0));
    // Text and ButtonText have disabled colours of their own and cannot go through the helper.
    // WindowText has no such pair: its row above demands the normal colour in the disabled group
    // as well.
    QTest::newRow("Text, greyed when disabled")
        << QPalette::Text << QColor(32, 33, 36) << QColor(240, 240, 240) << QColor(160, 160, 160)
        << QColor(128, 128, 128);
    QTest::newRow("ButtonText, greyed when disabled")
        << QPalette::ButtonText << QColor(32, 33, 36) << QColor(240, 240, 240)
        << QColor(160, 160, 160) << QColor(128, 128, 128);
}

void TestTheme::palette()
{
    QFETCH(QPalette::ColorRole, role);
    QFETCH(QColor, light);
    QFETCH(QColor, dark);
    QFETCH(QColor, disabled_light);
    QFETCH(QColor, disabled_dark);

    // Pairs the fetched columns with the theme they belong to. Each row applies light and then
    // dark, so the dark look is always tested on top of the light one.
    const struct {
        QString theme;
        QColor normal;
        QColor disabled;
    } looks[] = {{QStringLiteral("light"), light, disabled_light},
                 {QStringLiteral("dark"), dark, disabled_dark}};
    for (const auto& look : looks) {
        ThemeManager::apply_theme(qApp, look.theme);
        const QPalette palette = QApplication::palette();
        for (QPalette::ColorGroup group : kGroups) {
            // Traced for the "Text" row in the dark look: Active and Inactive expect 240, 240,
            // 240, Disabled expects 128, 128, 128.
            const QColor expected = group == QPalette::Disabled ? look.disabled : look.normal;
            // A plain comparison would not tell which pass of the two loops failed. The message
            // adds the theme, the group as a number (0 active, 1 disabled, 2 inactive) and the
            // colour found.
            QVERIFY2(palette.color(group, role) == expected,
                     qPrintable(look.theme + QStringLiteral(" group ") + QString::number(group) +
                                QStringLiteral(": ") + palette.color(group, role).name()));
        }
    }
}

// Visits light, dark, light and dark again and keeps a copy of the palette after each step. The
// second visit to a look must give the same colours as the first, so nothing may be carried over
// from the look in between.
void TestTheme::nothing_of_the_previous_palette_survives()
{
    ThemeManager::apply_theme(qApp, QStringLiteral("light"));
    const QPalette light = QApplication::palette();
    ThemeManager::apply_theme(qApp, QStringLiteral("dark"));
    const QPalette dark = QApplication::palette();
    ThemeManager::apply_theme(qApp, QStringLiteral("light"));
    const QPalette light_again = QApplication::palette();
    ThemeManager::apply_theme(qApp, QStringLiteral("dark"));
    const QPalette dark_again = QApplication::palette();
    // Runs over all roles of the enumeration, not just those listed in palette_data(). Roles
    // without a row there, such as Mid or Shadow, are compared here too.
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        for (QPalette::ColorGroup group : kGroups) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            QCOMPARE(light_again.color(group, r), light.color(group, r));
            QCOMPARE(dark_again.color(group, r), dark.color(group, r));
        }
    }
}

void TestTheme::stylesheet_rules_data()
{
    using Properties = QList<QPair<QString, QString>>;
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<Properties>("light");
    QTest::addColumn<Properties>("dark");

    // Each property is "name: light" or "name: light / dark".
    int index = 0;
    // Adds one row per rule and counts the index up, so the order of the calls below is the order
    // the rules must have in the sheet. A rule put into the sheet between two others needs its
    // call at the same place here.
    auto rule = [&index](const char* selector, std::initializer_list<const char*> properties) {
        Properties light;
        Properties dark;
        for (const char* property : properties) {
            const QString text = QString::fromUtf8(property);
            // Traced for "color: #5F6368 / #BDC1C6": the name is "color", and skipping the colon
            // and the blank after it leaves "#5F6368" for light and "#BDC1C6" for dark. The blank
            // after the colon is therefore required in this table.
            const qsizetype colon = text.indexOf(u':');
            const QString name = text.left(colon);
            // The separator includes its blanks, so the slashes within "url(:/theme/...)" do not
            // split. A single value gives a list of one, where first and last are the same, and
            // both looks expect it.
            const QStringList values = text.mid(colon + 2).split(QStringLiteral(" / "));
            light.append({name, values.first()});
            dark.append({name, values.last()});
        }
        // The number, counted from 1, makes the row names unique and shows the position at once,
        // as in "4 QTabBar::tab".
        QTest::addRow("%d %s", index + 1, selector)
            << index << QString::fromUtf8(selector) << light << dark;
        ++index;
    };
    rule("QWidget", {"outline: none"});
    rule("QMainWindow", {"background-color: #FAFAFA / #202124"});
    rule("QTabWidget::pane", {"border: 1px solid #DADCE0 / 1px solid #3C4043",
                              "background: #FFFFFF / #202124", "border-radius: 4px"});
    rule("QTabBar::tab",
         {"background: #F1F3F4 / #2D2E31", "color: #5F6368 / #BDC1C6", "padding: 8px 16px",
          "border-top-left-radius: 4px", "border-top-right-radius: 4px", "margin-right: 2px",
          "border: 1px solid transparent"});
    rule("QTabBar::tab:selected", {"background: #FFFFFF / #202124", "color: #1A73E8 / #8AB4F8",
                                   "border-bottom: 2px solid #1A73E8 / 2px solid #8AB4F8"});
    // As specific as the selected rule before it, and of two equally specific rules the later one
    // wins. A selected tab under the mouse thus takes this background but keeps its selected text
    // colour and bottom border, so the order of the two matters.
    rule("QTabBar::tab:hover", {"background: #E8EAED / #35363A"});
    rule("QTableView",
         {"background-color: #FFFFFF / #202124", "alternate-background-color: #F8F9FA / #2D2E31",
          "gridline-color: #DADCE0 / #3C4043", "color: #202124 / #BDC1C6",
          "selection-background-color: #E8F0FE / #8AB4F8", "selection-color: #1967D2 / #202124",
          "border: 1px solid #DADCE0 / 1px solid #3C4043", "border-radius: 4px"});
    rule("QHeaderView::section",
         {"background-color: #F8F9FA / #2D2E31", "color: #5F6368 / #BDC1C6", "padding: 6px",
          "border: none", "border-right: 1px solid #DADCE0 / 1px solid #3C4043",
          "border-bottom: 1px solid #DADCE0 / 1px solid #3C4043", "font-weight: bold"});
    rule("QHeaderView::section:horizontal", {"border-top: 1px solid #DADCE0 / 1px solid #3C4043"});
    rule("QLineEdit, QDateEdit",
         {"background-color: #FFFFFF / #171717", "border: 1px solid #DADCE0 / 1px solid #3C4043",
          "color: #202124 / #E8EAED", "padding: 6px", "border-radius: 4px"});
    rule("QLineEdit:focus, QDateEdit:focus", {"border: 1px solid #1A73E8 / 1px solid #8AB4F8"});
    rule("QPushButton",
         {"background-color: #1A73E8 / #8AB4F8", "color: white / #202124", "border: none",
          "padding: 8px 16px", "border-radius: 4px", "font-weight: bold"});
    rule("QPushButton:hover", {"background-color: #185ABC / #AECBFA"});
    // Has to follow the hover rule: a button being pressed is usually under the mouse as well,
    // both rules then match, and the later one decides the colour.
    rule("QPushButton:pressed", {"background-color: #174EA6 / #669DF6"});
    rule("QScrollBar:vertical",
         {"border: none", "background: #F1F3F4 / #202124", "width: 10px", "margin: 0px"});
    rule("QScrollBar::handle:vertical",
         {"background: #BDC1C6 / #5F6368", "min-height: 20px", "border-radius: 5px"});
    // Without height the step buttons at the two ends of the bar disappear; the horizontal bar
    // does the same with the width.
    rule("QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical", {"height: 0px"});
    rule("QScrollBar:horizontal",
         {"border: none", "background: #F1F3F4 / #202124", "height: 10px", "margin: 0px"});
    rule("QScrollBar::handle:horizontal",
         {"background: #BDC1C6 / #5F6368", "min-width: 20px", "border-radius: 5px"});
    rule("QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal", {"width: 0px"});
    rule("QMenu",
         {"background-color: #FFFFFF / #2D2E31", "color: #202124 / #E8EAED",
          "border: 1px solid #DADCE0 / 1px solid #3C4043", "border-radius: 4px", "padding: 5px"});
    rule("QMenu::item", {"padding: 5px 20px 5px 20px", "border-radius: 2px"});
    rule("QMenu::item:selected", {"background-color: #F1F3F4 / #3C4043"});
    rule("QComboBox",
         {"background-color: #FFFFFF / #2D2E31", "border: 1px solid #DADCE0 / 1px solid #3C4043",
          "border-radius: 4px", "padding: 5px", "color: #202124 / #E8EAED", "min-width: 6em"});
    rule("QComboBox::drop-down",
         {"subcontrol-origin: padding", "subcontrol-position: top right", "width: 20px",
          "border-left-width: 0px", "border-top-right-radius: 4px",
          "border-bottom-right-radius: 4px"});
    rule("QComboBox::down-arrow",
         {"image: url(:/theme/combo_arrow_light.png) / url(:/theme/combo_arrow_dark.png)",
          "width: 10px", "height: 6px"});
    rule("QPushButton:disabled",
         {"background-color: #DADCE0 / #3C4043", "color: #80868B / #9AA0A6"});
    // The same number as in stylesheet_rules(). A row deleted or added here without changing the
    // sheet is caught at this point.
    QCOMPARE(index, 27);
}

void TestTheme::stylesheet_rules()
{
    using Properties = QList<QPair<QString, QString>>;
    QFETCH(int, index);
    QFETCH(QString, selector);
    QFETCH(Properties, light);
    QFETCH(Properties, dark);

    const QList<ParsedRule> light_rules =
        parse_sheet(ThemeManager::get_stylesheet(QStringLiteral("light")));
    const QList<ParsedRule> dark_rules =
        parse_sheet(ThemeManager::get_stylesheet(QStringLiteral("dark")));
    // The counts come first: they catch a surplus rule, for which no row exists, and they keep
    // at(index) within the list.
    QCOMPARE(light_rules.size(), 27);
    QCOMPARE(dark_rules.size(), 27);
    QCOMPARE(light_rules.at(index).selector, selector);
    QCOMPARE(light_rules.at(index).properties, light);
    QCOMPARE(dark_rules.at(index).selector, selector);
    QCOMPARE(dark_rules.at(index).properties, dark);
}

void TestTheme::combo_boxes_show_an_arrow_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << QStringLiteral("light");
    QTest::newRow("dark") << QStringLiteral("dark");
}

// A styled combo box draws no arrow of the style's: without the theme's own
// it reads as a text field. Its drop-down part must hold pixels of another
// colour than the box, in either look.
void TestTheme::combo_boxes_show_an_arrow()
{
    QFETCH(QString, theme);
    kontaro::apply_theme(qApp, theme);
    QComboBox box;
    box.addItems({QStringLiteral("Todo"), QStringLiteral("2024-05")});
    // The box is never shown, so the size is set by hand and the style sheet is applied by
    // ensurePolished() before the picture is taken.
    box.resize(160, 32);
    box.ensurePolished();
    const QImage image = box.grab().toImage();
    // A point in the middle of the top edge, just inside the border and above the line of text,
    // for the plain background.
    const QColor background = image.pixelColor(image.width() / 2, 3);
    int arrow_pixels = 0;
    // The sheet makes the drop-down part 20 pixels wide. At a width of 160 this covers the columns
    // 140 to 157, and the rows leave out 4 pixels at top and bottom, so that the border does not
    // count as an arrow.
    for (int x = image.width() - 20; x < image.width() - 2; ++x) {
        for (int y = 4; y < image.height() - 4; ++y) {
            const QColor pixel = image.pixelColor(x, y);
            // Lightness runs from 0 to 255. A distance above 60 passes over faint edge smoothing,
            // and it works in either direction, for a dark arrow on white and a light one on dark.
            if (qAbs(pixel.lightness() - background.lightness()) > 60)
                ++arrow_pixels;
        }
    }
    // The sheet sizes the arrow at 10 by 6 pixels, so ten pixels are a low bar that leaves room
    // for the empty corners of its shape and for smoothing.
    QVERIFY2(arrow_pixels >= 10, qPrintable(QString::number(arrow_pixels)));
    kontaro::apply_theme(qApp, QStringLiteral("light"));
}

void TestTheme::stylesheet_is_applied_and_light_is_the_fallback()
{
    const QString light = ThemeManager::get_stylesheet(QStringLiteral("light"));
    const QString dark = ThemeManager::get_stylesheet(QStringLiteral("dark"));
    QVERIFY(light != dark);
    // The name must match exactly: "Dark" with a capital is not "dark". A null string and "system"
    // give the light sheet in the same way.
    for (const QString& other :
         {QString(), QStringLiteral("Dark"), QStringLiteral("oscuro"), QStringLiteral("system")})
        QCOMPARE(ThemeManager::get_stylesheet(other), light);

    // Starting from dark makes the next step a real change; from light, a call that does nothing
    // would pass too.
    kontaro::apply_theme(qApp, QStringLiteral("dark"));
    QCOMPARE(qApp->styleSheet(), dark);
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(32, 33, 36));
    // Without a theme the shared entry gives the light look.
    kontaro::apply_theme(qApp);
    QCOMPARE(qApp->styleSheet(), light);
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(250, 250, 250));
    // An unknown theme reads as light, in the palette as in the sheet.
    kontaro::apply_theme(qApp, QStringLiteral("dark"));
    // Dark is set again just before for the same reason: an unknown name must switch to light and
    // not merely leave the present look alone.
    kontaro::apply_theme(qApp, QStringLiteral("Oscuro"));
    QCOMPARE(qApp->styleSheet(), light);
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(250, 250, 250));
}

void TestTheme::selector_starts_from_stored_mode_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("index");
    QTest::addColumn<QColor>("window_colour");
    // A null string means that the key is not written at all, which the test tells apart with
    // isNull().
    QTest::newRow("nothing stored") << QString() << 0 << QColor(250, 250, 250);
    QTest::newRow("system") << QStringLiteral("system") << 0 << QColor(250, 250, 250);
    QTest::newRow("light") << QStringLiteral("light") << 1 << QColor(250, 250, 250);
    QTest::newRow("dark") << QStringLiteral("dark") << 2 << QColor(32, 33, 36);
    // "Oscuro" is the text of a selector entry, not a stored mode. It is read like "system": entry
    // 0 and the light look.
    QTest::newRow("unknown value") << QStringLiteral("Oscuro") << 0 << QColor(250, 250, 250);
}

void TestTheme::selector_starts_from_stored_mode()
{
    QFETCH(QString, stored);
    QFETCH(int, index);
    QFETCH(QColor, window_colour);
    // The value has to be in the store before the window is built, since the checks below look at
    // the window right after its constructor.
    if (!stored.isNull()) {
        QSettings store(Settings::ORGANIZATION, Settings::APPLICATION);
        store.setValue(QStringLiteral("theme_mode"), stored);
        store.sync();
    }
    MainWindow window(answered_dialogs());
    QCOMPARE(widget<QComboBox>(window, "theme_selector")->currentIndex(), index);
    QCOMPARE(QApplication::palette().color(QPalette::Window), window_colour);
    // Opening the window stores nothing.
    QCOMPARE(QSettings(Settings::ORGANIZATION, Settings::APPLICATION)
                 .contains(QStringLiteral("theme_mode")),
             !stored.isNull());
}

void TestTheme::header_theme_block()
{
    MainWindow window(answered_dialogs());
    QComboBox* selector = widget<QComboBox>(window, "theme_selector");
    QCOMPARE(selector->count(), 3);
    QCOMPARE(selector->itemText(0), QStringLiteral("Sistema"));
    QCOMPARE(selector->itemText(1), QStringLiteral("Claro"));
    QCOMPARE(selector->itemText(2), QStringLiteral("Oscuro"));
    // Equal minimum and maximum fix the width at 100.
    QCOMPARE(selector->minimumWidth(), 100);
    QCOMPARE(selector->maximumWidth(), 100);

    // The label sits just before the selector in the header.
    QLabel* label = nullptr;
    // The label is found by its text; the checks below then tie it to the selector's own layout.
    for (QLabel* candidate : window.findChildren<QLabel*>()) {
        if (candidate->text() == QLatin1String("Tema:"))
            label = candidate;
    }
    QVERIFY(label);
    QCOMPARE(label->styleSheet(), QStringLiteral("font-weight: bold; color: gray;"));
    QHBoxLayout* block = nullptr;
    // indexOf() knows only the direct items of a layout. Outer layouts that contain the block
    // answer -1, so the match is the innermost one.
    for (QHBoxLayout* candidate : window.findChildren<QHBoxLayout*>()) {
        if (candidate->indexOf(selector) >= 0)
            block = candidate;
    }
    QVERIFY(block);
    // Exactly two items, so a spacer or stretch put into this block would fail as well.
    QCOMPARE(block->count(), 2);
    QCOMPARE(block->indexOf(label), 0);
    QCOMPARE(block->indexOf(selector), 1);
}

void TestTheme::stored_theme_is_applied_at_construction()
{
    {
        // The block ends the life of this QSettings object before the window is built, with the
        // value already written.
        QSettings store(Settings::ORGANIZATION, Settings::APPLICATION);
        store.setValue(QStringLiteral("theme_mode"), QStringLiteral("dark"));
        store.sync();
    }
    // With the light look in place beforehand, the dark one found below can only come from the
    // window's constructor.
    kontaro::apply_theme(qApp, QStringLiteral("light"));
    MainWindow window(answered_dialogs());
    QCOMPARE(qApp->styleSheet(), ThemeManager::get_stylesheet(QStringLiteral("dark")));
    // Checks that the colours reach a widget inside the window and not just the application
    // object. The value is the dark WindowText of palette_data().
    QCOMPARE(widget<QLabel>(window, "label_total")->palette().color(QPalette::WindowText),
             QColor(240, 240, 240));
}

// Rests on a property of QComboBox: setCurrentIndex() does not emit activated(), while a key press
// that moves the selection does. Storing and applying must hang on the second, or setting the
// selector from code would overwrite the user's setting.
void TestTheme::only_a_user_choice_changes_the_theme()
{
    MainWindow window(answered_dialogs());
    QComboBox* selector = widget<QComboBox>(window, "theme_selector");
    QCOMPARE(selector->currentIndex(), 0);
    const QString light = ThemeManager::get_stylesheet(QStringLiteral("light"));
    const QString dark = ThemeManager::get_stylesheet(QStringLiteral("dark"));

    // A programmatic change stores nothing and applies nothing.
    selector->setCurrentIndex(2);
    QCOMPARE(window.settings().theme_mode(), QStringLiteral("system"));
    QCOMPARE(qApp->styleSheet(), light);

    // The user's choice does both.
    selector->setCurrentIndex(0);
    // The selector has just been put back to entry 0. This is needed because the End key emits
    // activated() only when it moves the selection, and from entry 2 it would not.
    QSignalSpy activated(selector, &QComboBox::activated);
    QTest::keyClick(selector, Qt::Key_End);
    QCOMPARE(activated.size(), 1);
    QCOMPARE(selector->currentIndex(), 2);
    QCOMPARE(window.settings().theme_mode(), QStringLiteral("dark"));
    QCOMPARE(qApp->styleSheet(), dark);
    QCOMPARE(QApplication::palette().color(QPalette::Base), QColor(25, 25, 25));

    // One step up from entry 2 is entry 1, the light mode.
    QTest::keyClick(selector, Qt::Key_Up);
    QCOMPARE(window.settings().theme_mode(), QStringLiteral("light"));
    QCOMPARE(qApp->styleSheet(), light);
    QCOMPARE(QApplication::palette().color(QPalette::Base), QColor(255, 255, 255));

    // Back to entry 0. The look stays light, so only the stored mode shows that this choice took
    // effect.
    QTest::keyClick(selector, Qt::Key_Home);
    QCOMPARE(window.settings().theme_mode(), QStringLiteral("system"));
    QCOMPARE(qApp->styleSheet(), light);
}

void TestTheme::rechoosing_the_current_item_applies_again()
{
    MainWindow window(answered_dialogs());
    QComboBox* selector = widget<QComboBox>(window, "theme_selector");
    selector->setCurrentIndex(2);
    // The signal is emitted by hand, since a key press cannot choose the entry that is already
    // current.
    emit selector->activated(2);
    QCOMPARE(window.settings().theme_mode(), QStringLiteral("dark"));

    // Something else changed the look meanwhile; choosing "Oscuro" again restores it.
    qApp->setStyleSheet(QString());
    // Both the sheet and the palette are spoiled, so the repeated choice has to bring back each of
    // them even though the stored mode does not change.
    QApplication::setPalette(QPalette(Qt::yellow));
    emit selector->activated(2);
    QCOMPARE(selector->currentIndex(), 2);
    QCOMPARE(window.settings().theme_mode(), QStringLiteral("dark"));
    QCOMPARE(qApp->styleSheet(), ThemeManager::get_stylesheet(QStringLiteral("dark")));
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(32, 33, 36));
}

void TestTheme::chart_texts_follow_the_chosen_theme()
{
    auto dialogs = answered_dialogs();
    // Taken before the move, after which dialogs is empty. The window owns the object, so the
    // pointer may be used only while the window exists.
    ScriptedDialogs* script = dialogs.get();
    MainWindow window(std::move(dialogs));
    kontaro::KpiDashboard* dashboard = widget<kontaro::KpiDashboard>(window, "kpi_dashboard");
    QCustomPlot* charts[] = {widget<QCustomPlot>(*dashboard, "kpis_canvas_main"),
                             widget<QCustomPlot>(*dashboard, "kpis_canvas_clients"),
                             widget<QCustomPlot>(*dashboard, "kpis_canvas_providers")};
    // Imitates the user: setCurrentIndex() alone moves the selector without applying anything, and
    // the signal then makes it a choice.
    auto choose = [&window](int index) {
        widget<QComboBox>(window, "theme_selector")->setCurrentIndex(index);
        emit widget<QComboBox>(window, "theme_selector")->activated(index);
    };

    // Before a scan has finished the charts stay as they were built.
    QList<QList<QColor>> before;
    for (QCustomPlot* chart : charts)
        before.append(chart_text_colours(chart));
    choose(2);
    // Index by index against the colours collected before choosing dark: without figures the
    // charts must not be recoloured.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(chart_text_colours(charts[i]), before.at(i));

    // Both answers are queued before the click, because click() runs the connected slots at once
    // and the dialogs may ask during that call.
    script->menu_choices.enqueue(1);
    script->directory_choices.enqueue(kontaro::test::data_path(QStringLiteral("window/carpeta")));
    widget<QPushButton>(window, "load_button")->click();
    // Keeps the event loop running until the figures are there, for 20 seconds at most.
    QTRY_VERIFY_WITH_TIMEOUT(window.kpis_data().has_value(), 20000);

    // The first step chooses the dark entry that is already current, so the finished scan plus a
    // repeated choice is covered too. Entry 0 expects the same text colour as the light entry, and
    // the last step proves that the way back to dark works.
    const struct {
        int index;
        QColor text;
    } steps[] = {{2, QColor(u"white")},
                 {1, QColor(u"#333333")},
                 {0, QColor(u"#333333")},
                 {2, QColor(u"white")}};
    for (const auto& step : steps) {
        choose(step.index);
        for (QCustomPlot* chart : charts) {
            const QList<QColor> colours = chart_text_colours(chart);
            // An empty list would let the loop below pass without comparing anything.
            QVERIFY(!colours.isEmpty());
            for (const QColor& colour : colours)
                QCOMPARE(colour, step.text);
        }
    }
}

// Creates the QApplication that qApp refers to before the tests run. The include after it is
// needed because the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
