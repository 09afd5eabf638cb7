// The start warm-up runs beside the program's own start: made before the
// QApplication, then told when it exists. This test starts the same way.
#include "ui/startwarmup.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImageReader>
#include <QtTest>

class TestStartWarmUp : public QObject
{
    Q_OBJECT
public:
    explicit TestStartWarmUp(StartWarmUp &warmUp) : m_warmUp(warmUp) {}

private Q_SLOTS:
    void themeFontsResolveOnTheMainThread();
    void databasesAreFilled();

private:
    StartWarmUp &m_warmUp;
};

// The window resolves its text styles without waiting for the warm-up to
// end: its loadThemeFonts() waits only for the fonts to be added, and no
// font cache holds a fallback in their place.
void TestStartWarmUp::themeFontsResolveOnTheMainThread()
{
    QVERIFY(loadThemeFonts());
    QCOMPARE(QFontInfo(IXOFont::black14().font()).family(), QStringLiteral("Acme"));
    QCOMPARE(QFontInfo(IXOFont::pagetitleb().font()).family(), QStringLiteral("ABeeZee"));
}

void TestStartWarmUp::databasesAreFilled()
{
    m_warmUp.wait();
    m_warmUp.wait(); // a second wait is harmless
    const QStringList families = QFontDatabase::families();
    QVERIFY(families.contains(QStringLiteral("Acme")));
    QVERIFY(families.contains(QStringLiteral("ABeeZee")));
    QVERIFY(QImageReader::supportedImageFormats().contains("png"));
}

int main(int argc, char *argv[])
{
    StartWarmUp warmUp;
    QApplication application(argc, argv);
    warmUp.applicationStarted();
    TestStartWarmUp test(warmUp);
    const int result = QTest::qExec(&test, argc, argv);
    warmUp.wait();
    return result;
}

#include "tst_startwarmup.moc"
