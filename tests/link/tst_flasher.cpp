/*
 * Runs shell scripts through FlasherRunner and checks what it signals: output and error lines,
 * exit codes, problems and the number of runs under way. runCommand() only starts a program and
 * the rest arrives by signals, so the tests connect first and then wait in the event loop. Two
 * cases differ: a program that cannot be started reports through its own FlasherRun, and a runner
 * destroyed during a run is checked by the file its script leaves behind.
 */
#include "../support/flasherscript.h"
#include "link/flasher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The flasher runner with small shell scripts standing in for the flasher.
class TestFlasher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void linesAndExitCode_data();
    void linesAndExitCode();
    void argumentsAndWorkingDirectory();
    void missingProgram();
    void invalidUtf8IsReported();
    void twoRunsAtOnce();
    void runnerGoneLeavesTheFlasherToFinish();

private:
    QString script(const QByteArray &body);
    QTemporaryDir m_dir;
    // Raised for each script, so no two in m_dir are written under the same number.
    int m_scripts = 0;
};

QString TestFlasher::script(const QByteArray &body)
{
    return writeFlasherScript(m_dir, ++m_scripts, body);
}

void TestFlasher::linesAndExitCode_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<int>("exitCode");
    // A newline, a carriage return with newline and a carriage return alone each end one line,
    // with no empty line between the two characters of a pair. "four" has no ending and must still
    // be delivered.
    QTest::newRow("lines") << QByteArray("printf 'one\\ntwo\\r\\nthree\\rfour'") << QStringList{u"one"_s, u"two"_s,
                                                                                          u"three"_s, u"four"_s}
                           << QStringList{} << 0;
    QTest::newRow("standard error")
        << QByteArray("echo out; echo 'bad thing' >&2; echo 'worse' >&2") << QStringList{u"out"_s}
        << QStringList{u"bad thing"_s, u"worse"_s} << 0;
    QTest::newRow("exit code") << QByteArray("echo failing; exit 3") << QStringList{u"failing"_s} << QStringList{}
                               << 3;
    QTest::newRow("no output") << QByteArray("exit 0") << QStringList{} << QStringList{} << 0;
    // The octal bytes 303 251 are é and 342 234 223 are ✓ in UTF-8.
    QTest::newRow("utf-8") << QByteArray("printf 'caf\\303\\251 \\342\\234\\223\\n'") << QStringList{u"café ✓"_s}
                           << QStringList{} << 0;
}

void TestFlasher::linesAndExitCode()
{
    QFETCH(QByteArray, body);
    FlasherRunner runner;
    QStringList output;
    QStringList errors;
    QObject::connect(&runner, &FlasherRunner::outputLine, this, [&](const QString &line) { output << line; });
    QObject::connect(&runner, &FlasherRunner::errorLine, this, [&](const QString &line) { errors << line; });
    QSignalSpy exited(&runner, &FlasherRunner::exited);
    QSignalSpy problems(&runner, &FlasherRunner::problem);
    QSignalSpy running(&runner, &FlasherRunner::runningChanged);

    runner.runCommand(script(body), {}, m_dir.path());
    QVERIFY(exited.wait(20000));
    QTEST(exited[0][0].toInt(), "exitCode");
    // Compared right after exited arrived, without a further wait, so the runner must deliver its
    // last lines before it signals the exit.
    QTEST(output, "output");
    QTEST(errors, "errors");
    QCOMPARE(problems.count(), 0);
    // The count goes from 0 to 1 and back to 0, and each change is signalled with its new value.
    QCOMPARE(running.count(), 2);
    QCOMPARE(running[0][0].toInt(), 1);
    QCOMPARE(running[1][0].toInt(), 0);
    QCOMPARE(runner.running(), 0);
}

void TestFlasher::argumentsAndWorkingDirectory()
{
    FlasherRunner runner;
    QStringList output;
    QObject::connect(&runner, &FlasherRunner::outputLine, this, [&](const QString &line) { output << line; });
    QSignalSpy exited(&runner, &FlasherRunner::exited);
    QTemporaryDir work;
    // No shell takes the arguments apart: a name with spaces and quotes
    // arrives as one argument.
    runner.runCommand(script("for a in \"$@\"; do echo \"[$a]\"; done; pwd"),
                      {u"-port"_s, u"/dev/tty X'; echo no"_s}, work.path());
    QVERIFY(exited.wait(20000));
    // The temporary folder may lie behind a symbolic link, so its resolved path is compared with
    // what pwd prints.
    QCOMPARE(output, (QStringList{u"[-port]"_s, u"[/dev/tty X'; echo no]"_s, QDir(work.path()).canonicalPath()}));
}

void TestFlasher::missingProgram()
{
    FlasherRunner runner;
    QSignalSpy problems(&runner, &FlasherRunner::problem);
    QSignalSpy exited(&runner, &FlasherRunner::exited);
    FlasherRun *run = runner.runCommand(m_dir.filePath(u"no-such-flasher"_s), {u"-port"_s, u"ttyS0"_s}, m_dir.path());
    // The run is known only once runCommand() has returned, so startFailed must come later, from
    // the event loop, for this spy to see it.
    QSignalSpy failed(run, &FlasherRun::startFailed);
    QVERIFY(failed.wait(10000));
    QVERIFY(!failed[0][0].toString().isEmpty());
    // Gives a late problem or exited signal time to arrive before both are counted as absent.
    QTest::qWait(100);
    // Said once, as the run's failure to start, not also as a problem.
    QCOMPARE(problems.count(), 0);
    QCOMPARE(exited.count(), 0);
    QCOMPARE(runner.running(), 0);
}

void TestFlasher::invalidUtf8IsReported()
{
    FlasherRunner runner;
    QStringList output;
    QObject::connect(&runner, &FlasherRunner::outputLine, this, [&](const QString &line) { output << line; });
    QSignalSpy problems(&runner, &FlasherRunner::problem);
    QSignalSpy exited(&runner, &FlasherRunner::exited);
    // Octal 351 followed by a newline is not valid UTF-8. The byte becomes U+FFFD, one problem is
    // reported, and the line after it is read as usual.
    runner.runCommand(script("printf 'caf\\351\\nnext\\n'"), {}, m_dir.path());
    QVERIFY(exited.wait(20000));
    QCOMPARE(problems.count(), 1);
    QVERIFY(problems[0][0].toString().contains(u"UTF-8"_s));
    QCOMPARE(output, (QStringList{u"caf\ufffd"_s, u"next"_s}));
}

void TestFlasher::twoRunsAtOnce()
{
    FlasherRunner runner;
    QSignalSpy exited(&runner, &FlasherRunner::exited);
    // The sleep keeps both runs alive together long enough to be counted, and each exits with its
    // own argument, so the codes tell them apart.
    const QString path = script("sleep 0.3; exit \"$1\"");
    runner.runCommand(path, {u"4"_s}, m_dir.path());
    runner.runCommand(path, {u"5"_s}, m_dir.path());
    QTRY_COMPARE(runner.running(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(exited.count(), 2, 20000);
    QCOMPARE(runner.running(), 0);
    QList<int> codes{exited[0][0].toInt(), exited[1][0].toInt()};
    // Either run may end first.
    std::sort(codes.begin(), codes.end());
    QCOMPARE(codes, (QList<int>{4, 5}));
}

void TestFlasher::runnerGoneLeavesTheFlasherToFinish()
{
    // The program ends (the window closed) while firmware is being written.
    const QString mark = m_dir.filePath(u"finished"_s);
    auto runner = std::make_unique<FlasherRunner>();
    runner->runCommand(script("echo 'Writing at 0x00010000... (2 %)'; sleep 0.5; echo done > \"$1\""), {mark},
                       m_dir.path());
    // Destroying the runner is only of interest once the script has been started.
    QTRY_COMPARE(runner->running(), 1);
    // The file is read straight afterwards, though the script sleeps half a second before writing
    // it. So the destructor must not return until the program has ended by itself, and must not
    // kill it.
    runner.reset();
    QFile file(mark);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("done\n"));
}

QTEST_GUILESS_MAIN(TestFlasher)
#include "tst_flasher.moc"
