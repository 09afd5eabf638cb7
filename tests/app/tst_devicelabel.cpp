// Labels of provisioned boards: sizes and formats as the settings give
// them, file names a device cannot steer, and QR codes that a real decoder
// (zbarimg; pdftoppm for PDF labels) reads back as the board's id and MAC.

#include "app/devicelabel.h"
#include "app/settings.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Runs a program to its end; its standard output, or a failed test.
QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return process.readAllStandardOutput();
}

// The text of the one QR code in a PNG or PDF label.
QString decode(const QString &path, const QString &workFolder)
{
    QString image = path;
    if (path.endsWith(u".pdf"_s)) {
        const QString prefix = workFolder + u"/page"_s;
        runTool(u"pdftoppm"_s, {u"-r"_s, u"300"_s, u"-png"_s, u"-singlefile"_s, path, prefix});
        image = prefix + u".png"_s;
    }
    return QString::fromUtf8(runTool(u"zbarimg"_s, {u"--quiet"_s, u"--raw"_s, image})).trimmed();
}

} // namespace

class TestDeviceLabel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void labelSizes_data();
    void labelSizes();
    void formats_data();
    void formats();
    void settingsNameTheirFault_data();
    void settingsNameTheirFault();
    void fileNamesStayInTheFolder_data();
    void fileNamesStayInTheFolder();
    void codeReadsBack_data();
    void codeReadsBack();
    void textIsPrintedBesideTheCode();
    void labelIsReplacedWhole();
    void unwritableFolderIsSaid();
};

void TestDeviceLabel::initTestCase()
{
    for (const QString &tool : {u"zbarimg"_s, u"pdftoppm"_s})
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(), qPrintable(tool + u" is not installed"_s));
}

void TestDeviceLabel::labelSizes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QString>("error");

    QTest::newRow("plain") << u"50x30"_s << 50.0 << 30.0 << QString();
    QTest::newRow("capital X, spaces, decimals") << u" 62 X 29.5 "_s << 62.0 << 29.5 << QString();
    QTest::newRow("smallest") << u"15x15"_s << 15.0 << 15.0 << QString();
    QTest::newRow("one number") << u"50"_s << 0.0 << 0.0 << u"\"50\" is no label size"_s;
    QTest::newRow("words") << u"large"_s << 0.0 << 0.0 << u"\"large\" is no label size"_s;
    QTest::newRow("negative") << u"-50x30"_s << 0.0 << 0.0 << u"is no label size"_s;
    QTest::newRow("too narrow") << u"10x30"_s << 0.0 << 0.0 << u"the label size 10x30 mm is out of range"_s;
    QTest::newRow("too tall") << u"50x300"_s << 0.0 << 0.0 << u"the label size 50x300 mm is out of range"_s;
}

void TestDeviceLabel::labelSizes()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    const Result<LabelSize> size = parseLabelSize(text);
    if (!error.isEmpty()) {
        QVERIFY(!size);
        QVERIFY2(size.error().reason.contains(error), qPrintable(size.error().reason));
        return;
    }
    QVERIFY(size.ok());
    QTEST(size->widthMm, "width");
    QTEST(size->heightMm, "height");
    QCOMPARE(parseLabelSize(labelSizeText(*size))->widthMm, size->widthMm);
}

void TestDeviceLabel::formats_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("format");
    QTest::newRow("png") << u"png"_s << true << int(LabelFormat::Png);
    QTest::newRow("PDF") << u"PDF"_s << true << int(LabelFormat::Pdf);
    QTest::newRow("jpeg") << u"jpeg"_s << false << 0;
}

void TestDeviceLabel::formats()
{
    QFETCH(QString, text);
    QFETCH(bool, known);
    const Result<LabelFormat> format = parseLabelFormat(text);
    QCOMPARE(format.ok(), known);
    if (known)
        QTEST(int(*format), "format");
    else
        QVERIFY(format.error().reason.contains(u"give png or pdf"_s));
}

void TestDeviceLabel::settingsNameTheirFault_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("answer");
    QTest::newRow("defaults") << QString() << QString() << u"50x30 pdf"_s;
    QTest::newRow("both given") << u"62x29"_s << u"png"_s << u"62x29 png"_s;
    QTest::newRow("bad size") << u"62"_s << u"png"_s << u"labelSize (IXO_LABEL_SIZE): \"62\" is no label size"_s;
    QTest::newRow("bad format") << u"62x29"_s << u"svg"_s
                                << u"labelFormat (IXO_LABEL_FORMAT): \"svg\" is no label format"_s;
}

void TestDeviceLabel::settingsNameTheirFault()
{
    QFETCH(QString, size);
    QFETCH(QString, format);
    QFETCH(QString, answer);
    Settings settings;
    settings.labelSize = size;
    settings.labelFormat = format;
    const Result<LabelSettings> label = labelSettings(settings);
    const QString text = label ? labelSizeText(label->size) + u' ' + labelFormatText(label->format)
                               : label.error().reason;
    QVERIFY2(text.startsWith(answer), qPrintable(text));
}

void TestDeviceLabel::fileNamesStayInTheFolder_data()
{
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << u"DEV1"_s << u"AA:00:00:00:00:01"_s << u"DEV1_AA0000000001.png"_s;
    QTest::newRow("parent folder") << u"../../etc/x"_s << u"AA:00:00:00:00:01"_s << u"______etc_x_AA0000000001.png"_s;
    QTest::newRow("absolute path") << u"/tmp/x"_s << u"AA"_s << u"_tmp_x_AA.png"_s;
    QTest::newRow("backslashes and spaces") << u"a\\b c"_s << u"AA"_s << u"a_b_c_AA.png"_s;
}

void TestDeviceLabel::fileNamesStayInTheFolder()
{
    QFETCH(QString, deviceId);
    QFETCH(QString, mac);
    QTEST(labelFileName({deviceId, mac}, LabelFormat::Png), "name");
}

void TestDeviceLabel::codeReadsBack_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("deviceId");
    QTest::newRow("50x30 png") << u"50x30"_s << int(LabelFormat::Png) << u"DEV1"_s;
    QTest::newRow("50x30 pdf") << u"50x30"_s << int(LabelFormat::Pdf) << u"DEV1"_s;
    QTest::newRow("tall 25x40 png") << u"25x40"_s << int(LabelFormat::Png) << u"8C4B14A1B2C3"_s;
    QTest::newRow("smallest 15x15 png") << u"15x15"_s << int(LabelFormat::Png) << u"DEV1"_s;
    QTest::newRow("long id 62x29 pdf") << u"62x29"_s << int(LabelFormat::Pdf)
                                        << u"ESP32-S3-LIVINGROOM-CEILING-LIGHT-0042"_s;
}

void TestDeviceLabel::codeReadsBack()
{
    QFETCH(QString, size);
    QFETCH(int, format);
    QFETCH(QString, deviceId);
    QTemporaryDir folder;
    const LabelContent content{deviceId, u"A4:CF:12:0B:9E:01"_s};
    const Result<QString> path = writeLabel(content, folder.filePath(u"labels"_s), *parseLabelSize(size),
                                            LabelFormat(format));
    QVERIFY2(path.ok(), path.ok() ? "" : qPrintable(path.error().reason));
    QCOMPARE(QFileInfo(*path).dir().dirName(), u"labels"_s);
    QCOMPARE(decode(*path, folder.path()), u"ID:"_s + deviceId + u" MAC:A4:CF:12:0B:9E:01"_s);
}

// The id and MAC are printed too, for the eye: the half beside the code
// holds dark pixels (a missing font would leave it blank).
void TestDeviceLabel::textIsPrintedBesideTheCode()
{
    QTemporaryDir folder;
    const Result<QString> path = writeLabel({u"DEV1"_s, u"A4:CF:12:0B:9E:01"_s}, folder.path(), {50, 30},
                                            LabelFormat::Png);
    QVERIFY(path.ok());
    const QImage image(*path);
    QCOMPARE(image.size(), QSize(591, 354)); // 50 x 30 mm at 300 dpi
    QCOMPARE(image.dotsPerMeterX(), 11811);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = image.width() * 6 / 10; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    }
    QVERIFY2(dark > 500, QByteArray::number(dark).constData());
}

void TestDeviceLabel::labelIsReplacedWhole()
{
    QTemporaryDir folder;
    const LabelContent content{u"DEV1"_s, u"AA:00:00:00:00:01"_s};
    const Result<QString> first = writeLabel(content, folder.path(), {50, 30}, LabelFormat::Png);
    const Result<QString> second = writeLabel(content, folder.path(), {62, 29}, LabelFormat::Png);
    QVERIFY(first.ok() && second.ok());
    QCOMPARE(*first, *second);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{u"DEV1_AA0000000001.png"_s});
    QCOMPARE(QImage(*second).size(), QSize(732, 343));
}

void TestDeviceLabel::unwritableFolderIsSaid()
{
    QTemporaryDir folder;
    QFile blocker(folder.filePath(u"labels"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Result<QString> path = writeLabel({u"DEV1"_s, u"AA"_s}, blocker.fileName(), {50, 30}, LabelFormat::Pdf);
    QVERIFY(!path);
    QVERIFY2(path.error().reason.startsWith(u"cannot make the labels folder "_s), qPrintable(path.error().reason));
}

QTEST_MAIN(TestDeviceLabel)
#include "tst_devicelabel.moc"
