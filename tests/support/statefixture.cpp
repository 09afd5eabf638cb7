/*
 * Lets a test drive ConfigState without a window or a device. The fixture joins the state to its
 * services and to a screen that answers file pickers at once, and gathers the console's lines
 * through a signal.
 */
#include "statefixture.h"

#include <utility>

void RecordingScreen::closeBusy()
{
    // The stored callback is emptied before it is called, so busyOpen() is already false inside it
    // and a nested closeBusy() does nothing.
    if (auto closed = std::exchange(m_busyClosed, nullptr))
        closed();
}

void RecordingScreen::pickSavePath(const QString &suggestedName, const QString &f,
                                   std::function<void(const QString &)> done)
{
    suggested = suggestedName;
    filter = f;
    // Runs before this method returns, after the request has been noted, so the callback's effects
    // can be checked right away.
    done(answer);
}

void RecordingScreen::pickOpenPath(const QString &f, std::function<void(const QString &)> done)
{
    filter = f;
    done(answer);
}

QByteArray getkeyAnswer(const QString &ct, const QString &keyText)
{
    // The key text travels as hexadecimal: "ID1-MAC1" becomes 4944312d4d414331.
    return "{\"event\":\"getkey\",\"ct\":\"" + ct.toUtf8() + "\",\"key\":\"" + keyText.toUtf8().toHex() + "\"}";
}

SessionTimings quickTimings()
{
    SessionTimings timings;
    timings.keyRequestSpacingMs = 250;
    timings.handshakeWaitMs = 2000;
    timings.configDoneWaitMs = 2000;
    timings.registrationTimeoutMs = 5000;
    timings.resetWaitMs = 200;
    return timings;
}

StateFixture::StateFixture(const Settings &settings, const SessionTimings &timings)
    : services(settings, Console::Echo::None)
    , state(services, screen, timings)
{
    QObject::connect(&services.console, &Console::lineAdded, &services.console,
                     [this](const QString &line) { lines << line; });
}

void StateFixture::editList(const std::function<void(DeviceList &)> &edit)
{
    DeviceList list = state.deviceList();
    edit(list);
    state.replaceDeviceList(std::move(list));
}

void StateFixture::append(const DeviceEntry &entry)
{
    editList([&entry](DeviceList &list) { list.push_back(entry); });
}

void StateFixture::answerAsDevice(const QString &ct, const QString &keyText)
{
    state.onChunk(getkeyAnswer(ct, keyText));
    // Empties the whole list, so lines gathered before this call go too.
    lines.clear();
}
