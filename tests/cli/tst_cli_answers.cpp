#include "clirunner.h"
#include "cli/commandtable.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// What the command line answers to the help and version options and to the
// mistakes made most often: each case with its exit code, the texts that
// must be on standard output and standard error, and those that must not.
class TestCliAnswers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void answers_data();
    void answers();
    void everyCommandHasItsHelp();
    void helpListsEachCommand_data();
    void helpListsEachCommand();
    void helpFitsEightyColumns_data();
    void helpFitsEightyColumns();

private:
    QString write(const QString &name, const QByteArray &content);
    QTemporaryDir m_dir;
};

void TestCliAnswers::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestCliAnswers::write(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

void TestCliAnswers::answers_data()
{
    QTest::addColumn<QStringList>("arguments"); // "@text": a file holding the text
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out");    // each must be on standard output
    QTest::addColumn<QStringList>("err");    // each must be on standard error
    QTest::addColumn<QStringList>("absent"); // on neither

    const QStringList none;
    const QString chips = u"ESP8266, ESP32, ESP32C3 or ESP32S3"_s;

    QTest::newRow("version") << QStringList{u"--version"_s} << 0 << QStringList{u"ixo-config "_s} << none
                             << QStringList{u"Unknown option"_s};
    QTest::newRow("general help")
        << QStringList{u"--help"_s} << 0
        << QStringList{// the commands, each with its summary
                       u"\n  new        print a device list built from palette rows\n"_s,
                       u"\n  check      validate a device list (.ixo or JSON)\n"_s,
                       u"\n  upload     validate, send the list to the device and register it\n"_s,
                       u"\n  flash      run the flasher on P, then print the device's identity\n"_s, u"COMMAND --help"_s,
                       // the settings: INI keys and environment variables
                       u"server     IXO_SERVER"_s, u"accessCode IXO_ACCESS_CODE"_s, u"flasher    IXO_FLASHER"_s,
                       u"extraPorts IXO_EXTRA_PORTS"_s, u"--settings PATH"_s,
                       // the palette rows with their codes, and the chips
                       u" 0  Dht(temperature and humidity)"_s, u" 2  Relay(Relay or Digital Out)"_s,
                       u"16  Serial Sensor"_s, u"17  DS18b20"_s, chips,
                       // the exit codes
                       u"Exit codes:"_s, u"0  success"_s, u"1  the job's own refusal"_s, u"2  usage, file or I/O"_s}
        << none << none;
    QTest::newRow("help of new")
        << QStringList{u"new"_s, u"--help"_s} << 0
        << QStringList{u"Usage: ixo-config new [--chip CHIP] ROW...\n"_s, u"Arguments:\n  ROW"_s, u"--chip CHIP"_s,
                       u"ESP32C3"_s, u"Exit codes:\n  0"_s, u"Example:\n  ixo-config new --chip ESP32"_s,
                       u"13  Fan"_s}
        << none << QStringList{u"upload --port"_s};
    QTest::newRow("help of upload, help first")
        << QStringList{u"--help"_s, u"upload"_s} << 0
        << QStringList{u"Usage: ixo-config upload --port P FILE [--timeout S]\n"_s, u"--timeout S"_s,
                       u"default 30"_s, u"Exit codes:\n  0"_s, u"Example:\n  ixo-config upload"_s}
        << none << QStringList{u"Palette rows"_s};
    QTest::newRow("help of a mistyped command")
        << QStringList{u"uplaod"_s, u"--help"_s} << 2 << none
        << QStringList{u"uplaod is neither a command nor a file"_s, u"Commands: new, check"_s} << none;

    // new: an unknown chip names the four; an unknown row names the rows.
    for (const QString &chip : {u"banana"_s, u"esp32"_s, u"ESP32-C3"_s, u"RP2040"_s}) {
        QTest::addRow("new --chip %s", qPrintable(chip))
            << QStringList{u"new"_s, u"--chip"_s, chip, u"2"_s} << 2 << none
            << QStringList{u'"' + chip + u"\" is no chip"_s, chips, u"usage: ixo-config new"_s}
            << none;
    }
    QTest::newRow("new Relay") << QStringList{u"new"_s, u"Relay"_s} << 2 << none
                               << QStringList{u"\"Relay\" is no palette row"_s,
                                              u" 2  Relay(Relay or Digital Out)"_s, u"17  DS18b20"_s}
                               << none;

    // A clash: the answer alone on standard output, the pin and the entries
    // beside it.
    QTest::newRow("clash named")
        << QStringList{u"check"_s, u"@[{\"data\":\"0001050d0b1100\",\"name\":\"DHT\"},"
                                    "{\"data\":\"0901050d001100\",\"name\":\"Led\"},"
                                    "{\"data\":\"0201050d00c800\",\"name\":\"Switch\"},"
                                    "{\"data\":\"0a01000d001100\",\"name\":\"\"},"
                                    "{\"data\":\"0201000d00c800\",\"name\":\"Lamp\"}]"_s}
        << 1 << QStringList{u"You Use Same Gpios(pin) Try Change!!\n"_s}
        << QStringList{u"Pin 5 is the main pin of entry 1 \"DHT\" and entry 3 \"Switch\"\n"_s,
                       u"Pin 0 is the main pin of entry 4 (pairing button) and entry 5 \"Lamp\"\n"_s}
        << QStringList{u"entry 2"_s};
    QTest::newRow("other refusals name no pin")
        << QStringList{u"check"_s, u"@[{\"data\":\"0301050d00c800\"},{\"data\":\"0301040d00c800\"}]"_s} << 1
        << QStringList{u"Multi Rgb\n"_s} << none << QStringList{u"Pin "_s};

    // A JSON error names its place, not the parser's code.
    QTest::newRow("JSON error position")
        << QStringList{u"check"_s, u"@[{\"data\":\n  \"02\" \"x\"}]"_s} << 2 << none
        << QStringList{u"line 2, column"_s} << QStringList{u"json.exception"_s, u"parse_error"_s};
}

void TestCliAnswers::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QStringList, err);
    QFETCH(QStringList, absent);
    int files = 0;
    for (QString &argument : arguments) {
        if (argument.startsWith(u'@'))
            argument = write(u"input%1.json"_s.arg(++files), argument.mid(1).toUtf8());
    }
    // No display: none of these needs one.
    QProcessEnvironment environment;
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"DISPLAY"_s, u":99999"_s);
    environment.insert(u"HOME"_s, m_dir.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, m_dir.filePath(u"config"_s));
    const CliRun result = runIxoConfig(arguments, environment);
    const QString stdOut = QString::fromUtf8(result.out);
    const QString stdErr = QString::fromUtf8(result.err);
    const QString both = u"standard output:\n"_s + stdOut + u"\nstandard error:\n"_s + stdErr;
    QVERIFY2(result.exitCode == exitCode, qPrintable(both));
    for (const QString &text : std::as_const(out))
        QVERIFY2(stdOut.contains(text), qPrintable(u"missing on standard output: "_s + text + u'\n' + both));
    for (const QString &text : std::as_const(err))
        QVERIFY2(stdErr.contains(text), qPrintable(u"missing on standard error: "_s + text + u'\n' + both));
    for (const QString &text : std::as_const(absent))
        QVERIFY2(!stdOut.contains(text) && !stdErr.contains(text), qPrintable(u"unexpected: "_s + text + u'\n' + both));
    if (out.isEmpty())
        QVERIFY2(result.out.isEmpty(), qPrintable(both));
}

void TestCliAnswers::everyCommandHasItsHelp()
{
    // Each command the general help lists answers --help with its own
    // usage, exit codes and an example.
    const CliRun general = runIxoConfig({u"--help"_s});
    QCOMPARE(general.exitCode, 0);
    const QString text = QString::fromUtf8(general.out);
    const QString commands = text.section(u"Commands:\n"_s, 1).section(u"\n\n"_s, 0, 0);
    static const QRegularExpression commandLine(u"^  ([a-z]+) "_s, QRegularExpression::MultilineOption);
    QStringList names;
    for (auto match = commandLine.globalMatch(commands); match.hasNext();)
        names << match.next().captured(1);
    QVERIFY2(names.size() >= 9, qPrintable(commands));
    for (const QString &name : std::as_const(names)) {
        const CliRun help = runIxoConfig({name, u"--help"_s});
        QCOMPARE(help.exitCode, 0);
        const QString own = QString::fromUtf8(help.out);
        QVERIFY2(own.startsWith(u"Usage: ixo-config "_s + name), qPrintable(own));
        QVERIFY2(own.contains(u"\nExit codes:\n  0  "_s), qPrintable(own));
        QVERIFY2(own.contains(u"\nExample:\n  ixo-config "_s + name), qPrintable(own));
    }
}

// Each command of the table is on a line of its own in the general help,
// with its whole summary beside it (wrapped lines continue it).
void TestCliAnswers::helpListsEachCommand_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("summary");
    for (const CliCommand &command : cliCommands())
        QTest::newRow(qPrintable(command.name)) << command.name << command.summary;
}

void TestCliAnswers::helpListsEachCommand()
{
    QFETCH(QString, name);
    QFETCH(QString, summary);
    const CliRun general = runIxoConfig({u"--help"_s});
    QCOMPARE(general.exitCode, 0);
    const QString commands = QString::fromUtf8(general.out).section(u"Commands:\n"_s, 1).section(u"\n\n"_s, 0, 0);
    const QStringList lines = commands.split(u'\n');
    const QRegularExpression first(u"^  "_s + QRegularExpression::escape(name) + u" +(\\S.*)$"_s);
    qsizetype at = -1;
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const QRegularExpressionMatch match = first.match(lines[i]); match.hasMatch()) {
            QVERIFY2(at < 0, qPrintable(u"listed twice:\n"_s + commands));
            at = i;
            text = match.captured(1);
        }
    }
    QVERIFY2(at >= 0, qPrintable(u"not listed with a description on its line:\n"_s + commands));
    // Continuation lines are indented past the names.
    static const QRegularExpression continuation(u"^ {4,}(\\S.*)$"_s);
    for (qsizetype i = at + 1; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = continuation.match(lines[i]);
        if (!match.hasMatch())
            break;
        text += u' ' + match.captured(1);
    }
    QCOMPARE(text, summary);
}

// The help is read on an 80-column terminal: no line is longer, the
// settings file's path included (on a line of its own when it must be).
void TestCliAnswers::helpFitsEightyColumns_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("configHome"); // XDG_CONFIG_HOME below the test's folder
    QTest::newRow("general help") << QStringList{u"--help"_s} << u"config"_s;
    QTest::newRow("general help, settings further down")
        << QStringList{u"--help"_s} << u"config/of/this/station"_s;
}

void TestCliAnswers::helpFitsEightyColumns()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, configHome);
    QProcessEnvironment environment;
    environment.insert(u"HOME"_s, m_dir.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, m_dir.filePath(configHome));
    const CliRun result = runIxoConfig(arguments, environment);
    QCOMPARE(result.exitCode, 0);
    const QStringList lines = QString::fromUtf8(result.out).split(u'\n');
    QVERIFY2(lines.size() > 40, result.out.constData());
    for (const QString &line : lines)
        QVERIFY2(line.size() <= 80, qPrintable(u"%1 columns: "_s.arg(line.size()) + line));
    // The settings file is named whole, however long its path.
    QVERIFY2(QString::fromUtf8(result.out).contains(m_dir.filePath(configHome) + u"/IXO/IXO Config.ini"_s),
             result.out.constData());
}

QTEST_GUILESS_MAIN(TestCliAnswers)
#include "tst_cli_answers.moc"
