// The per-user settings store: where it lives, the RFC and the theme-mode rules.
#include "core/settings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using kontaro::Settings;

// The tests share one store on disk, in a temporary folder that is removed together with this
// object. They don't depend on each other's order, because init empties the store before each of
// them.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void store_lives_in_the_test_folder();
    void rfc_is_stored_upper_cased_data();
    void rfc_is_stored_upper_cased();
    void rfc_list();
    void old_settings_hold_only_the_rfc();
    void removing_rfcs();
    void stored_theme_mode_data();
    void stored_theme_mode();
    void written_theme_mode_data();
    void written_theme_mode();
    void system_theme_is_light_off_windows();

private:
    QTemporaryDir _config_dir;
};

// QtTest runs this once, ahead of everything else. That order matters, since setPath affects only
// QSettings objects created after the call. A failed QVERIFY here stops the whole run before
// anything is written.
void TestSettings::initTestCase()
{
    QVERIFY(_config_dir.isValid());
    // Whatever the environment says, nothing may reach the real user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _config_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _config_dir.path());
}

// Runs before each test function and again before each data row, so that every row starts with no
// RFC, no list and no theme mode. The temporary object writes the change out when it is destroyed.
void TestSettings::init()
{
    QSettings(Settings::ORGANIZATION, Settings::APPLICATION).clear();
}

void TestSettings::store_lives_in_the_test_folder()
{
    QCOMPARE(Settings::ORGANIZATION, QStringLiteral("Zorvek"));
    QCOMPARE(Settings::APPLICATION, QStringLiteral("Kontaro"));
    Settings settings;
    settings.set_rfc(QStringLiteral("ZOR010101AB1"));
    // Opened by literal names and not through the constants, so this reads the place where
    // existing users' settings lie. Changing a name would leave those behind.
    const QSettings raw(QStringLiteral("Zorvek"), QStringLiteral("Kontaro"));
    QVERIFY2(raw.fileName().startsWith(_config_dir.path()), qPrintable(raw.fileName()));
    QCOMPARE(raw.value(QStringLiteral("rfc")).toString(), QStringLiteral("ZOR010101AB1"));
    // A second store of the same user sees what the first one wrote.
    QCOMPARE(Settings().rfc(), QStringLiteral("ZOR010101AB1"));
}

// Storing changes the case only and leaves outer blanks in place. Blanks are ignored later, when
// an RFC is compared with those already kept; see rfc_list.
void TestSettings::rfc_is_stored_upper_cased_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("stored");
    QTest::newRow("lower case with blanks kept")
        << QStringLiteral("  zor010101ab1 ") << QStringLiteral("  ZOR010101AB1 ");
    // The ñ lies outside ASCII, so the conversion must follow Unicode; the & and the digits pass
    // unchanged.
    QTest::newRow("ñ and & upper-cased")
        << QStringLiteral("ñ&a0101019z9") << QStringLiteral("Ñ&A0101019Z9");
    QTest::newRow("already upper case")
        << QStringLiteral("ZOR010101AB1") << QStringLiteral("ZOR010101AB1");
}

void TestSettings::rfc_is_stored_upper_cased()
{
    QFETCH(QString, written);
    QFETCH(QString, stored);
    Settings settings;
    // Holds for each row only because init has cleared what the row before it stored.
    QCOMPARE(settings.rfc(), QString());
    settings.set_rfc(written);
    QCOMPARE(settings.rfc(), stored);
    QCOMPARE(QSettings(Settings::ORGANIZATION, Settings::APPLICATION)
                 .value(QStringLiteral("rfc"))
                 .toString(),
             stored);
}

// The list keeps the order in which RFCs were first added, while the current one is held apart
// from it. Three calls with two different RFCs therefore leave two entries, and the third call
// only moves the choice back to the first.
void TestSettings::rfc_list()
{
    Settings settings;
    QCOMPARE(settings.rfcs(), QStringList());
    settings.set_rfc(QStringLiteral("zor010101ab1"));
    settings.set_rfc(QStringLiteral("EKU9003173C9"));
    // Choosing one already kept, in another case or with blanks, chooses the kept one.
    settings.set_rfc(QStringLiteral(" zor010101ab1"));
    QCOMPARE(settings.rfc(), QStringLiteral("ZOR010101AB1"));
    QCOMPARE(Settings().rfcs(),
             (QStringList{QStringLiteral("ZOR010101AB1"), QStringLiteral("EKU9003173C9")}));
    // The raw key holds the kept spelling, not the text with the leading blank that was passed
    // last.
    const QSettings raw(Settings::ORGANIZATION, Settings::APPLICATION);
    QCOMPARE(raw.value(QStringLiteral("rfc")).toString(), QStringLiteral("ZOR010101AB1"));
}

void TestSettings::old_settings_hold_only_the_rfc()
{
    {
        // The inner scope destroys this object, and so writes its value, before Settings reads the
        // store.
        QSettings raw(Settings::ORGANIZATION, Settings::APPLICATION);
        raw.setValue(QStringLiteral("rfc"), QStringLiteral("no es un rfc"));
    }
    Settings settings;
    // Shown as stored, never checked again.
    QCOMPARE(settings.rfcs(), QStringList{QStringLiteral("no es un rfc")});
    // The first RFC added to a store that has only the single rfc key must carry the old value
    // into the list, or it would be lost once the new one becomes current.
    settings.set_rfc(QStringLiteral("EKU9003173C9"));
    QCOMPARE(settings.rfcs(),
             (QStringList{QStringLiteral("no es un rfc"), QStringLiteral("EKU9003173C9")}));
}

// The return value tells whether something was removed. It is false for an empty list, for an RFC
// that isn't kept, and for the only one left, so a list once filled never becomes empty this way.
void TestSettings::removing_rfcs()
{
    Settings settings;
    QVERIFY(!settings.remove_rfc(QStringLiteral("ZOR010101AB1")));
    settings.set_rfc(QStringLiteral("ZOR010101AB1"));
    settings.set_rfc(QStringLiteral("EKU9003173C9"));
    // The list is now ZOR, EKU, XAXX, and XAXX is current because it was set last.
    settings.set_rfc(QStringLiteral("XAXX010101000"));
    QVERIFY(!settings.remove_rfc(QStringLiteral("AAA010101AAA")));
    // Another one goes; the current stays.
    QVERIFY(settings.remove_rfc(QStringLiteral("EKU9003173C9")));
    QCOMPARE(settings.rfc(), QStringLiteral("XAXX010101000"));
    // The current one goes; the first left takes its place.
    QVERIFY(settings.remove_rfc(QStringLiteral("XAXX010101000")));
    QCOMPARE(Settings().rfc(), QStringLiteral("ZOR010101AB1"));
    QCOMPARE(Settings().rfcs(), QStringList{QStringLiteral("ZOR010101AB1")});
    // The last one stays.
    QVERIFY(!settings.remove_rfc(QStringLiteral("ZOR010101AB1")));
    QCOMPARE(Settings().rfcs(), QStringList{QStringLiteral("ZOR010101AB1")});
}

// The mode is what the store holds, and the theme is what follows from it: "system" is resolved to
// a real theme, while any other value is passed on unchanged. With nothing stored the mode reads
// as "system".
void TestSettings::stored_theme_mode_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("theme");
    QTest::newRow("nothing stored")
        << false << QString() << QStringLiteral("system") << QStringLiteral("light");
    QTest::newRow("system") << true << QStringLiteral("system") << QStringLiteral("system")
                            << QStringLiteral("light");
    QTest::newRow("light") << true << QStringLiteral("light") << QStringLiteral("light")
                           << QStringLiteral("light");
    QTest::newRow("dark") << true << QStringLiteral("dark") << QStringLiteral("dark")
                          << QStringLiteral("dark");
    // A value written by something else is read back as it stands.
    QTest::newRow("unknown value")
        << true << QStringLiteral("Oscuro") << QStringLiteral("Oscuro") << QStringLiteral("Oscuro");
    // Reading doesn't fold case: "Dark" stays "Dark" and isn't taken for "dark".
    QTest::newRow("capitalised dark")
        << true << QStringLiteral("Dark") << QStringLiteral("Dark") << QStringLiteral("Dark");
}

void TestSettings::stored_theme_mode()
{
    QFETCH(bool, present);
    QFETCH(QString, raw);
    QFETCH(QString, mode);
    QFETCH(QString, theme);
    // For the first row the key has to be truly absent, since storing an empty string would be a
    // different case.
    if (present) {
        QSettings store(Settings::ORGANIZATION, Settings::APPLICATION);
        store.setValue(QStringLiteral("theme_mode"), raw);
        // Writes the value out before Settings opens the store on its own.
        store.sync();
    }
    const Settings settings;
    QCOMPARE(settings.theme_mode(), mode);
    QCOMPARE(settings.theme(), theme);
}

// Writing is stricter than reading. Only the three exact lower-case names are accepted, and
// anything else is stored as "system".
void TestSettings::written_theme_mode_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("stored");
    QTest::newRow("system") << QStringLiteral("system") << QStringLiteral("system");
    QTest::newRow("light") << QStringLiteral("light") << QStringLiteral("light");
    QTest::newRow("dark") << QStringLiteral("dark") << QStringLiteral("dark");
    QTest::newRow("capitalised") << QStringLiteral("Dark") << QStringLiteral("system");
    QTest::newRow("spanish name") << QStringLiteral("oscuro") << QStringLiteral("system");
    QTest::newRow("empty") << QString() << QStringLiteral("system");
}

void TestSettings::written_theme_mode()
{
    QFETCH(QString, written);
    QFETCH(QString, stored);
    Settings settings;
    // Starting from "dark" tells a refused value that is replaced by "system" from one that is
    // merely ignored. On an empty store both would read back as "system".
    settings.set_theme_mode(QStringLiteral("dark"));
    settings.set_theme_mode(written);
    QCOMPARE(settings.theme_mode(), stored);
    // The raw key is checked too, because theme_mode() would also return "system" if nothing had
    // been written.
    QCOMPARE(QSettings(Settings::ORGANIZATION, Settings::APPLICATION)
                 .value(QStringLiteral("theme_mode"))
                 .toString(),
             stored);
}

// Away from Windows the probe has a fixed answer that can be tested. On Windows it depends on the
// desktop, so the test is reported as skipped and not as passed.
void TestSettings::system_theme_is_light_off_windows()
{
#ifdef Q_OS_WIN
    QSKIP("the probe reads the desktop's own setting here");
#else
    QCOMPARE(kontaro::detect_windows_theme(), QStringLiteral("light"));
#endif
}

// Creates a QCoreApplication but no GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
