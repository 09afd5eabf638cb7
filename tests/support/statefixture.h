#pragma once

// The common set-up of the tests that drive ConfigState: its services, a
// screen that records what the state shows, and the console's lines.

#include "app/appservices.h"
#include "app/configstate.h"
#include "app/screen.h"

#include <QString>
#include <QStringList>

#include <functional>

// A screen without widgets. It records the messages, done notices and file
// outcomes, keeps the busy dialog as a flag, and answers the file pickers
// with `answer` ("" is a cancel), noting what they were asked.
class RecordingScreen : public Screen
{
public:
    void showMessage(const QString &text) override { messages << text; }
    void showDone() override { ++doneCount; }
    void openBusy(std::function<void()> closed) override { m_busyClosed = std::move(closed); }
    void closeBusy() override;
    void pickSavePath(const QString &suggestedName, const QString &filter,
                      std::function<void(const QString &)> done) override;
    void pickOpenPath(const QString &filter, std::function<void(const QString &)> done) override;
    void fileDone(const FileOutcome &outcome) override { outcomes << outcome; }

    bool busyOpen() const { return bool(m_busyClosed); }

    QStringList messages;
    int doneCount = 0;
    QString answer;
    QString suggested;
    QString filter;
    QList<FileOutcome> outcomes;

private:
    std::function<void()> m_busyClosed;
};

// A device's "getkey" answer as it sends it: chip type `ct`, key text
// `keyText` ("id-mac").
QByteArray getkeyAnswer(const QString &ct, const QString &keyText);

// The tool's order of waits in milliseconds instead of seconds.
SessionTimings quickTimings();

// A ConfigState on its own services with a recording screen. `lines` holds
// every console line, in order.
class StateFixture
{
public:
    explicit StateFixture(const Settings &settings = {}, const SessionTimings &timings = {});

    // Plays a device's "getkey" answer into the receive handler, as a device
    // on the port would send it: chip type `ct`, key text `keyText`. Clears
    // the lines it writes.
    void answerAsDevice(const QString &ct, const QString &keyText = QStringLiteral("ID1-MAC1"));
    // Changes a copy of the device list and puts it in place, as a loaded
    // file replaces the list.
    void editList(const std::function<void(DeviceList &)> &edit);
    void append(const DeviceEntry &entry);

    AppServices services;
    RecordingScreen screen;
    ConfigState state;
    QStringList lines;
};
