/*
 * Holds the fonts, text styles, colours and icons that the widgets draw with to the literal values
 * written here. A slot with a _data partner runs once per row of that table and reads the row back
 * with QFETCH. The icon tests go from the table entry to its pixmap and then to the IconView
 * widget that shows it. The slots share no members, so a test loads or builds what it needs
 * itself.
 */
#include "ui/icons.h"
#include "ui/theme.h"

#include <QFontDatabase>
#include <QMovie>
#include <QtTest>

class TestTheme : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fontsLoad();
    void styles_data();
    void styles();
    void colours();
    void iconTable_data();
    void iconTable();
    void everyIconReadable();
    void iconIndexFromText_data();
    void iconIndexFromText();
    void iconViewLoadsWhenShown();
    void animatedIconPlays();
};

void TestTheme::fontsLoad()
{
    QVERIFY(loadThemeFonts());
    const QStringList families = QFontDatabase::families();
    QVERIFY(families.contains(QStringLiteral("Acme")));
    QVERIFY(families.contains(QStringLiteral("ABeeZee")));
}

void TestTheme::styles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("size");
    // The colour is 0xAARRGGBB, so 0xDD000000 is black with alpha 221. The u suffix on the values
    // matters: Qt Test checks the streamed type against the column's uint.
    QTest::addColumn<uint>("colour");
    QTest::newRow("black12") << QStringLiteral("black12") << QStringLiteral("Acme") << 12 << 0xDD000000u;
    QTest::newRow("black14") << QStringLiteral("black14") << QStringLiteral("Acme") << 14 << 0xDD000000u;
    QTest::newRow("green14") << QStringLiteral("green14") << QStringLiteral("Acme") << 14 << 0xFF008F0Fu;
    QTest::newRow("red18") << QStringLiteral("red18") << QStringLiteral("Acme") << 18 << 0xFFFF5252u;
    QTest::newRow("white14") << QStringLiteral("white14") << QStringLiteral("Acme") << 14 << 0xB3FFFFFFu;
    QTest::newRow("white18") << QStringLiteral("white18") << QStringLiteral("Acme") << 18 << 0xB3FFFFFFu;
    QTest::newRow("pagetitleb") << QStringLiteral("pagetitleb") << QStringLiteral("ABeeZee") << 16 << 0xDD000000u;
}

void TestTheme::styles()
{
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(int, size);
    QFETCH(uint, colour);
    // A name missing here would make value() return a null pointer that is dereferenced below, so
    // a new row in styles_data needs its entry here too.
    const QHash<QString, const TextStyle *> styles = {
        {QStringLiteral("black12"), &IXOFont::black12()}, {QStringLiteral("black14"), &IXOFont::black14()},
        {QStringLiteral("green14"), &IXOFont::green14()}, {QStringLiteral("red18"), &IXOFont::red18()},
        {QStringLiteral("white14"), &IXOFont::white14()}, {QStringLiteral("white18"), &IXOFont::white18()},
        {QStringLiteral("pagetitleb"), &IXOFont::pagetitleb()},
    };
    const TextStyle &style = *styles.value(name);
    QCOMPARE(style.family, family);
    QCOMPARE(style.pixelSize, size);
    QCOMPARE(uint(style.colour), colour);
    const QFont font = style.font();
    QCOMPARE(font.pixelSize(), size);
    QCOMPARE(font.weight(), QFont::Normal);
    QCOMPARE(font.style(), QFont::StyleNormal);
    // A QFont keeps the family asked for, while QFontInfo reports the one matched. Without the
    // loaded fonts the comparison below would see a substitute.
    loadThemeFonts();
    QCOMPARE(QFontInfo(font).family(), family);
}

void TestTheme::colours()
{
    QCOMPARE(ColorManager::IxoTextColor, 0xFFE05708u);
    QCOMPARE(ColorManager::IxoSplashColor, 0x9CE05708u);
    QCOMPARE(ColorManager::backgroundColor, 0xFFF6F7FAu);
    QCOMPARE(ColorManager::darkGrey, 0xFF525252u);
    QCOMPARE(ColorManager::denger, 0xFFFF5252u);
    QCOMPARE(ColorManager::white, 0xFFFFFFFFu);
    // The alpha byte moves from first to last and stays on the 0 to 255 scale: 9C is 156, E0 is
    // 224, 57 is 87 and 08 is 8.
    QCOMPARE(cssColour(0x9CE05708), QStringLiteral("rgba(224, 87, 8, 156)"));
}

void TestTheme::iconTable_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("animated");
    QTest::newRow("0") << 0 << QStringLiteral("assets/1.png") << 27 << false;
    // Rows 0, 4 and 65 have a file numbered one above their index, as 65 has 66.png; index 3
    // breaks that pattern, so it has its own row.
    QTest::newRow("3") << 3 << QStringLiteral("assets/4123.png") << 27 << false;
    QTest::newRow("4") << 4 << QStringLiteral("assets/5.png") << 27 << false;
    QTest::newRow("65") << 65 << QStringLiteral("assets/66.png") << 27 << false;
    QTest::newRow("66") << 66 << QStringLiteral("assets/offbulb.png") << 27 << false;
    QTest::newRow("67") << 67 << QStringLiteral("assets/onbulb.png") << 27 << false;
    QTest::newRow("68") << 68 << QStringLiteral("assets/Anibulb.gif") << 27 << true;
    QTest::newRow("69") << 69 << QStringLiteral("assets/splash.png") << 27 << false;
    QTest::newRow("70") << 70 << QStringLiteral("assets/db89.png") << 27 << false;
    QTest::newRow("71") << 71 << QStringLiteral("assets/L1.png") << 27 << false;
    QTest::newRow("72") << 72 << QStringLiteral("assets/L2.png") << 27 << false;
    QTest::newRow("73") << 73 << QStringLiteral("assets/exchange.png") << 25 << false;
    QTest::newRow("74") << 74 << QStringLiteral("assets/dtype1.png") << 27 << false;
    QTest::newRow("83") << 83 << QStringLiteral("assets/dtype10.png") << 27 << false;
}

void TestTheme::iconTable()
{
    QFETCH(int, index);
    QFETCH(QString, path);
    QFETCH(int, width);
    QFETCH(bool, animated);
    // The size is compared first because at() needs an index in range; a failed comparison leaves
    // the test before the lookup. The last valid index is 83.
    QCOMPARE(iconsSWITCH().size(), 84);
    const IconInfo &info = iconsSWITCH().at(index);
    QCOMPARE(info.path, path);
    QCOMPARE(info.preferredWidth, width);
    QCOMPARE(info.animated, animated);
}

void TestTheme::everyIconReadable()
{
    for (int i = 0; i < iconsSWITCH().size(); ++i) {
        // Animated entries go through here too, so entry 68 must also give a still pixmap.
        const QPixmap pixmap = iconPixmap(i);
        QVERIFY2(!pixmap.isNull(), qPrintable(iconsSWITCH().at(i).path));
    }
    // One past the end and -1, the result iconIndexFromText gives for refused text, must both
    // yield a null pixmap.
    QVERIFY(iconPixmap(84).isNull());
    QVERIFY(iconPixmap(-1).isNull());
    // The glyphs of the controls, read the same way.
    const QDir glyphs(QStringLiteral(":/assets/ui"));
    // An empty or missing folder would let the loop below pass without checking anything.
    QVERIFY(!glyphs.entryList().isEmpty());
    for (const QString &name : glyphs.entryList())
        QVERIFY2(!assetIcon(glyphs.filePath(name)).isNull(), qPrintable(name));
    QVERIFY(assetPixmap(QStringLiteral(":/assets/ui/missing.png")).isNull());
}

void TestTheme::iconIndexFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::newRow("0") << QStringLiteral("0") << 0;
    QTest::newRow("83") << QStringLiteral("83") << 83;
    QTest::newRow("84") << QStringLiteral("84") << -1;
    QTest::newRow("negative") << QStringLiteral("-1") << -1;
    QTest::newRow("empty") << QString() << -1;
    QTest::newRow("word") << QStringLiteral("bulb") << -1;
    // Read as hexadecimal this would be 16, a valid index, so the row shows that just decimal
    // digits are taken.
    QTest::newRow("hex") << QStringLiteral("0x10") << -1;
}

void TestTheme::iconIndexFromText()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    // The leading :: reaches the free function; the bare name would find this slot, which takes no
    // arguments.
    QCOMPARE(::iconIndexFromText(text), index);
}

void TestTheme::iconViewLoadsWhenShown()
{
    QWidget window;
    auto *view = new IconView(3, &window);
    view->setFixedSize(40, 40);
    // Creating and sizing the view must not read the image; that waits until the window is shown.
    QVERIFY(!view->loaded());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(view->loaded());
    QVERIFY(!view->pixmap().isNull());
    // Pixmap widths are in device pixels: at a ratio of 2 the 40 pixel view may hold up to 80.
    QVERIFY(view->pixmap().width() <= 40 * view->devicePixelRatioF());
}

void TestTheme::animatedIconPlays()
{
    QWidget window;
    auto *view = new IconView(68, &window);
    view->setFixedSize(30, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(view->movie());
    QVERIFY(view->movie()->isValid());
    QVERIFY(view->movie()->frameCount() > 1);
    // The movie advances on timers, so the macro keeps the event loop running until a frame after
    // the first is seen.
    QTRY_VERIFY_WITH_TIMEOUT(view->movie()->currentFrameNumber() > 0, 5000);
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
