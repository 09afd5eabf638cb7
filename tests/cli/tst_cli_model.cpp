/*
 * Starts the built program as a child process and compares its exit code, standard output and
 * standard error with fixed expectations. The table-driven slots take rows from the _data function
 * of the same name, write input files where they need them, pass the arguments to run() and judge
 * the Run it returns. Exit code 0 stands for success, 1 for a device list that check rejects, and
 * 2 for input, arguments or output that cannot be used. One temporary folder holds the files and
 * is the child's home for the whole test run.
 */
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

struct Run
{
    // Stays -1 when the program did not start, hung or crashed. The tests expect 0, 1 or 2, so
    // such a run fails at the exit code comparison.
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// The new and check commands, and what every command does with its input
// and output files, run as the built program.
class TestCliModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void newCommand_data();
    void newCommand();
    void newRefusesUnknownRows_data();
    void newRefusesUnknownRows();
    void check_data();
    void check();
    void checkInputErrors_data();
    void checkInputErrors();
    void checkIxoFile();
    void defaultSettingsLocation();
    void outputThatCannotBeWritten();
    void encryptIntoAPipe();
    void windowTakesQtOptions();

private:
    // `output`: a file standard output goes to instead of the result.
    Run run(const QStringList &arguments, const QString &output = QString());
    QString writeFile(const QString &name, const QByteArray &content);

    // Made once for the whole test object, not per test, and removed with it. Slots therefore use
    // file names of their own, while the rows of check() overwrite one list.json in turn.
    QTemporaryDir m_dir;
};

void TestCliModel::initTestCase()
{
    // When a check in initTestCase() fails, Qt Test runs none of the test functions, so the others
    // can rely on the folder and the program being there.
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(QStringLiteral(IXO_CONFIG_BINARY)));
}

// Runs the program to its end and collects what it printed. No shell is involved: an argument such
// as " 2" or one with parentheses reaches the program unchanged.
Run TestCliModel::run(const QStringList &arguments, const QString &output)
{
    QProcess process;
    // With a file given, the child writes straight into it and result.out stays empty; standard
    // error is still collected.
    if (!output.isEmpty())
        process.setStandardOutputFile(output);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keep the user's own settings out of reach.
    env.insert(QStringLiteral("HOME"), m_dir.path());
    // Changing HOME alone would not do: an XDG_CONFIG_HOME inherited from the user wins over the
    // .config folder in HOME. defaultSettingsLocation() looks for the settings in this same
    // "config" folder.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(IXO_CONFIG_BINARY), arguments);
    Run result;
    // False after 30 seconds without an end, and also when the program could not be started. The
    // second wait lets the killed child go before the QProcess is destroyed.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // After a crash exitCode() means nothing, so the -1 is kept.
    if (process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Creates or replaces a file in the temporary folder and returns its full path, or an empty string
// when it cannot be opened. Truncating keeps the tail of a longer, earlier content out of the new
// one.
QString TestCliModel::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    // The bytes may still sit in QFile's buffer here; the file is closed, and so flushed, when it
    // goes out of scope on return, before a caller starts the program on it.
    file.write(content);
    return path;
}

void TestCliModel::newCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    // The answer to both the palette text and the type code 2. In the rows asked for by number,
    // the data string starts with that number in two hex digits: 2 gives 02, 16 gives 10, 17 gives
    // 11.
    const QString relay = QStringLiteral(R"({"data":"0201050d00c800","name":"Switch","Icon":"71","Min":"0","Max":"100","Unit":"V"})");
    // Without rows the answer is still a valid JSON list, not an empty output.
    QTest::newRow("no rows") << QStringList{QStringLiteral("new")} << QStringLiteral("[]");
    QTest::newRow("palette text") << QStringList{QStringLiteral("new"), QStringLiteral("Relay(Relay or Digital Out)")}
                                  << u"[" + relay + u"]";
    QTest::newRow("type code") << QStringList{QStringLiteral("new"), QStringLiteral("2")} << u"[" + relay + u"]";
    // The same relay stands before and after the Wifi Led entry, which shows that entries are
    // neither sorted nor merged.
    QTest::newRow("order kept, duplicates allowed")
        << QStringList{QStringLiteral("new"), QStringLiteral("2"), QStringLiteral("Wifi Led(pairing and wifi status)"),
                       QStringLiteral("2")}
        << u"[" + relay + uR"(,{"data":"0901020d001100","name":"","Icon":"4","Min":"0","Max":"100","Unit":"V"},)"
               + relay + u"]";
    // This row and the next two place --chip after the command, before it, and after the rows in
    // the joined form --chip=ESP32; the position must make no difference.
    QTest::newRow("chip after command")
        << QStringList{QStringLiteral("new"), QStringLiteral("--chip"), QStringLiteral("ESP32"), QStringLiteral("16")}
        << QStringLiteral(R"([{"data":"1001100d000500","name":"Sensor","Icon":"57","Min":"0","Max":"100",)"
                          R"("Unit":"V","step":"1","vari":"int"}])");
    // The chip decides the data: latching gives 06000100040506 for ESP32C3 here, but
    // 06242700202119 for ESP32 in the next row, where it is asked for by its code 6.
    QTest::newRow("chip before command")
        << QStringList{QStringLiteral("--chip"), QStringLiteral("ESP32C3"), QStringLiteral("new"), QStringLiteral("latching")}
        << QStringLiteral(R"([{"data":"06000100040506","name":"latching","Icon":"71","Min":"0","Max":"100","Unit":"V"}])");
    QTest::newRow("chip after rows")
        << QStringList{QStringLiteral("new"), QStringLiteral("6"), QStringLiteral("--chip=ESP32")}
        << QStringLiteral(R"([{"data":"06242700202119","name":"latching","Icon":"71","Min":"0","Max":"100","Unit":"V"}])");
    // Giving the same option twice, on both sides of the command, is accepted. m_dir can be used
    // here because Qt Test calls the _data functions after initTestCase().
    QTest::newRow("settings option before and after")
        << QStringList{QStringLiteral("--settings"), m_dir.filePath(QStringLiteral("a.ini")), QStringLiteral("new"),
                       QStringLiteral("17"), QStringLiteral("--settings"), m_dir.filePath(QStringLiteral("a.ini"))}
        << QStringLiteral(R"([{"data":"1101040d001100","name":"Temperature","Icon":"63","Min":"0","Max":"100","Unit":"V"}])");
}

void TestCliModel::newCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 0);
    // An exact comparison: the list is one compact line with a single line end, and nothing else
    // may appear on standard output.
    QCOMPARE(result.out, output + u'\n');
}

void TestCliModel::newRefusesUnknownRows_data()
{
    QTest::addColumn<QString>("row");
    // The start of a palette text is not enough: newCommand_data() has the full "Relay(Relay or
    // Digital Out)" accepted.
    QTest::newRow("unknown text") << QStringLiteral("Relay");
    QTest::newRow("stop input code") << QStringLiteral("12");
    QTest::newRow("three inputs code") << QStringLiteral("14");
    QTest::newRow("unused code") << QStringLiteral("8");
    QTest::newRow("negative") << QStringLiteral("-2");
    // Case counts: outputThatCannotBeWritten() uses "Fan" as a valid row.
    QTest::newRow("lower case") << QStringLiteral("fan");
    // Codes are not trimmed, since "2" without the space is accepted.
    QTest::newRow("code with space") << QStringLiteral(" 2");
}

void TestCliModel::newRefusesUnknownRows()
{
    QFETCH(QString, row);
    // The "--" ends the options, so "-2" arrives as a row and not as an unknown option. The valid
    // 2 in front shows that one bad row withholds the whole list, because the output must be
    // empty.
    const Run result = run({QStringLiteral("new"), QStringLiteral("2"), QStringLiteral("--"), row});
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.out.isEmpty());
    QVERIFY2(result.err.contains(row), qPrintable(result.err));
}

void TestCliModel::check_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("answer");
    QTest::newRow("ok") << QByteArray(R"([{"data":"0201050d00c800","name":"Switch"}])") << 0 << QStringLiteral("ok");
    QTest::newRow("empty list") << QByteArray("[]") << 1 << QStringLiteral("No Data For Upload");
    QTest::newRow("clash") << QByteArray(R"([{"data":"0001050d0b1100"},{"data":"0201050d00c800"}])") << 1
                           << QStringLiteral("You Use Same Gpios(pin) Try Change!!");
    // The two entries start with different bytes, 05 and 07, yet count together as remotes.
    QTest::newRow("multi remotes") << QByteArray(R"([{"data":"05010c0d001100"},{"data":"0701020d001100"}])") << 1
                                   << QStringLiteral("Multi Remotes");
    QTest::newRow("multi rgb") << QByteArray(R"([{"data":"0301050d00c800"},{"data":"0301040d00c800"}])") << 1
                               << QStringLiteral("Multi Rgb");
    QTest::newRow("multi dht") << QByteArray(R"([{"data":"0001050d0b1100"},{"data":"0001040d0b1100"}])") << 1
                               << QStringLiteral("Multi Dht");
    // Builds a JSON list of 33 equal entries; i is 0 for the first one, which therefore gets no
    // comma in front. The answer must speak of the number of entries, although they are also
    // duplicates.
    QByteArray many = "[";
    for (int i = 0; i < 33; ++i)
        many += QByteArray(i ? "," : "") + R"({"data":"1001100d001100"})";
    QTest::newRow("too many") << many + "]" << 1 << QStringLiteral("Max 18 Widget!");
    // Entries are counted from 1 in the message: the number 7 in place of a string is at index 1,
    // so it is reported as entry 2.
    QTest::newRow("bad data") << QByteArray(R"([{"data":"0201050d00c800"},{"data":7}])") << 1
                              << QStringLiteral("Invalid Device Data In Entry 2");
    QTest::newRow("entry not an object") << QByteArray("[[1,2,3]]") << 1
                                         << QStringLiteral("Invalid Device Data In Entry 1");
    // The three bytes EF BB BF and the white space around the list must be skipped before parsing.
    QTest::newRow("byte-order mark and white space")
        << QByteArray("\xEF\xBB\xBF \n\t[{\"data\":\"0201050d00c800\"}]\n") << 0 << QStringLiteral("ok");
    // The byte FF cannot occur in UTF-8. This is input that cannot be read, hence 2 and not 1; the
    // empty answer is not compared, because check() returns earlier for 2.
    QTest::newRow("bad UTF-8 in a name")
        << QByteArray("[{\"data\":\"0201050d00c800\",\"name\":\"\xff\"}]") << 2 << QString();
}

void TestCliModel::check()
{
    QFETCH(QByteArray, content);
    QFETCH(int, exitCode);
    QFETCH(QString, answer);
    const QString path = writeFile(QStringLiteral("list.json"), content);
    QVERIFY(!path.isEmpty());
    const Run result = run({QStringLiteral("check"), path});
    QCOMPARE(result.exitCode, exitCode);
    // For unusable input the reason goes to standard error, so a script reading standard output
    // gets no half answer. The wording is left to checkInputErrors().
    if (exitCode == 2) {
        QVERIFY(result.out.isEmpty());
        QVERIFY(!result.err.isEmpty());
        return;
    }
    QCOMPARE(result.out, answer + u'\n');
    // Options may follow the command as well.
    const Run verbose = run({QStringLiteral("check"), path, QStringLiteral("--verbose")});
    // --verbose may change neither the exit code nor standard output.
    QCOMPARE(verbose.exitCode, exitCode);
    QCOMPARE(verbose.out, answer + u'\n');
}

// A row holds the arguments and a piece of text the error must contain. "@..." and "SETTINGS" are
// placeholders that checkInputErrors() replaces by real paths.
void TestCliModel::checkInputErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no file") << QStringList{QStringLiteral("check")} << QStringLiteral("FILE");
    QTest::newRow("missing file") << QStringList{QStringLiteral("check"), QStringLiteral("/nonexistent/list.json")}
                                  << QStringLiteral("/nonexistent/list.json");
    QTest::newRow("truncated json") << QStringList{QStringLiteral("check"), QStringLiteral("@[{\"data\":")}
                                    << QStringLiteral("not a valid JSON device list");
    QTest::newRow("ixo text that does not decipher")
        << QStringList{QStringLiteral("check"), QStringLiteral("@U2FsdGVk"), QStringLiteral("--settings"),
                       QStringLiteral("SETTINGS")}
        << QStringLiteral("input");
    // A file of nothing but white space counts as empty and is not reported as bad JSON.
    QTest::newRow("empty file") << QStringList{QStringLiteral("check"), QStringLiteral("@ \n")}
                                << QStringLiteral("empty");
    QTest::newRow("two files") << QStringList{QStringLiteral("check"), QStringLiteral("@[]"), QStringLiteral("@[]")}
                               << QStringLiteral("FILE");
    // The length 7 is needed: without it the string would end at the zero byte and the file would
    // hold a valid []. Counted are the @, the two brackets, the zero byte and the three characters
    // of [1].
    QTest::newRow("zero byte after the list")
        << QStringList{QStringLiteral("check"), QString::fromLatin1("@[]\0[1]", 7)} << QStringLiteral("zero byte");
#ifdef Q_OS_UNIX
    // An endless source ends at the size limit instead of filling the memory.
    QTest::newRow("endless file") << QStringList{QStringLiteral("check"), QStringLiteral("/dev/zero")}
                                  << QStringLiteral("larger than 16 MiB");
#endif
    QTest::newRow("mistyped command") << QStringList{QStringLiteral("chek"), QStringLiteral("@[]")}
                                      << QStringLiteral("chek is neither a command nor a file");
}

void TestCliModel::checkInputErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // "@text" stands for a file holding that text.
    int counter = 0;
    // Changes the test's own copy of the row. The counter gives "two files" the separate paths
    // input1 and input2, so the error comes from their number and not from a repeated name.
    for (QString &argument : arguments) {
        if (argument.startsWith(u'@'))
            argument = writeFile(QStringLiteral("input%1").arg(++counter), argument.mid(1).toUtf8());
        else if (argument == u"SETTINGS")
            argument = m_dir.filePath(QStringLiteral("check.ini"));
    }
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.out.isEmpty());
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
}

void TestCliModel::outputThatCannotBeWritten()
{
    // A full disk: the list was not delivered, so the command failed.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");
    // /dev/full can be opened, but writing to it fails for lack of space. The program notices this
    // only if it checks the result of writing or flushing its output.
    const Run result = run({QStringLiteral("new"), QStringLiteral("Fan")}, QStringLiteral("/dev/full"));
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(QLatin1StringView("cannot write to standard output")), qPrintable(result.err));
}

void TestCliModel::encryptIntoAPipe()
{
#ifdef Q_OS_UNIX
    // -o names a pipe: the text goes into it, and the pipe stays a pipe
    // (a file renamed over it would have replaced it).
    const QString pipe = m_dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The reader must exist before the program runs, since opening a pipe for writing waits for
    // one. O_NONBLOCK lets this open return at once although there is no writer yet.
    const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    const QString json = writeFile(QStringLiteral("pipe.json"), "[]");
    const Run result = run({QStringLiteral("--settings"), m_dir.filePath(QStringLiteral("pipe.ini")),
                            QStringLiteral("encrypt"), json, QStringLiteral("-o"), pipe});
    QByteArray received;
    char buffer[256];
    // run() has already waited for the program to end, so the text lies in the pipe's buffer, and
    // read() returns 0 once it is drained because no writer is left.
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        received.append(buffer, n);
    ::close(reader);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(received.size(), 24); // an empty list enciphered
    QVERIFY(QFileInfo(pipe).exists());
    QVERIFY(!QFileInfo(pipe).isFile());
#else
    QSKIP("pipes in the file system are a Unix thing");
#endif
}

void TestCliModel::windowTakesQtOptions()
{
    // Qt's own options choose the platform; they are not the program's.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited platform choice could hide that the -platform option below was not passed on to
    // Qt. This environment differs from that of run(), so the test starts its own process.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("IXO_REPORT_FIRST_FRAME"), QStringLiteral("quit"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(IXO_CONFIG_BINARY),
                  {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--settings"),
                   m_dir.filePath(QStringLiteral("window.ini"))});
    // No one closes the window, so the program has to end by itself; the variable set to "quit"
    // above asks for that, and a timeout fails the test.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QVERIFY(process.readAllStandardOutput().startsWith("frame "));
}

void TestCliModel::checkIxoFile()
{
    // An .ixo file written by this installation is checked like its JSON.
    const QString settings = m_dir.filePath(QStringLiteral("ixo.ini"));
    const QString json = writeFile(QStringLiteral("clash.json"),
                                   R"([{"data":"0001050d0b1100"},{"data":"0201050d00c800"}])");
    const QString ixo = m_dir.filePath(QStringLiteral("clash.ixo"));
    const Run encrypted = run({QStringLiteral("--settings"), settings, QStringLiteral("encrypt"), json,
                               QStringLiteral("-o"), ixo});
    QCOMPARE(encrypted.exitCode, 0);
    const Run checked = run({QStringLiteral("check"), ixo, QStringLiteral("--settings"), settings});
    // Code 1 and not 2 shows that the text was deciphered and the list inside judged; the answer
    // equals that of the "clash" row in check_data().
    QCOMPARE(checked.exitCode, 1);
    QCOMPARE(checked.out, QStringLiteral("You Use Same Gpios(pin) Try Change!!\n"));

    // Another installation's key does not read it.
    const Run other = run({QStringLiteral("check"), ixo, QStringLiteral("--settings"),
                           m_dir.filePath(QStringLiteral("other.ini"))});
    QCOMPARE(other.exitCode, 2);
    QVERIFY(other.out.isEmpty());
    QVERIFY(!other.err.isEmpty());
}

void TestCliModel::defaultSettingsLocation()
{
    // Without --settings the per-user file is used; its key is made on first
    // use and read back by the next run.
    const QString json = writeFile(QStringLiteral("ok.json"), R"([{"data":"0201050d00c800"}])");
    const QString ixo = m_dir.filePath(QStringLiteral("ok.ixo"));
    QCOMPARE(run({QStringLiteral("encrypt"), json, QStringLiteral("-o"), ixo}).exitCode, 0);
    // run() points XDG_CONFIG_HOME at the "config" folder, and the rest of the path is the
    // program's own folder and file name.
    const QString ini = m_dir.filePath(QStringLiteral("config/IXO/IXO Config.ini"));
    QVERIFY(QFile::exists(ini));
    // The file holds the key, so neither the group nor others may read it: masking with these two
    // bits must leave nothing.
    QCOMPARE(QFile::permissions(ini) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // Had the second run made a new key instead of reading the stored one, it would end with 2, as
    // with the other settings file in checkIxoFile().
    const Run checked = run({QStringLiteral("check"), ixo});
    QCOMPARE(checked.exitCode, 0);
    QCOMPARE(checked.out, QStringLiteral("ok\n"));
}

QTEST_GUILESS_MAIN(TestCliModel)
#include "tst_cli_model.moc"
