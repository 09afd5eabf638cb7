#include "app/configstate.h"

#include "app/appservices.h"
#include "model/adddefaults.h"

#include <QThreadPool>

#include <memory>

namespace {

// A list of more entries than this is freed on a worker thread.
constexpr std::size_t ReleaseInPlaceMaxEntries = 2000;

} // namespace

ConfigState::ConfigState(AppServices &services, Screen &screen, const SessionTimings &timings, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_screen(screen)
    , m_session(services.forSession(), timings)
{
    m_session.setHolder({ConfigurationScreenHolder, QStringLiteral("disconnect it there first")});
    QObject::connect(&m_session, &DeviceSession::portChanged, this, &ConfigState::onPortChanged);
    QObject::connect(&m_session, &DeviceSession::connectFinished, this, &ConfigState::onConnectFinished);
    QObject::connect(&m_session, &DeviceSession::stepChanged, this, &ConfigState::onStepChanged);
    QObject::connect(&m_session, &DeviceSession::identityAnswered, this, [this] {
        if (m_portProblem.kind == PortProblemKind::NoAnswer)
            m_portProblem = {};
        Q_EMIT changed();
        Q_EMIT keyAnswered();
    });
    QObject::connect(&m_session, &DeviceSession::uploadAccepted, this, &ConfigState::IXOAlertloding);
    QObject::connect(&m_session, &DeviceSession::deviceConfirmed, this, &ConfigState::onDeviceConfirmed);
    QObject::connect(&m_session, &DeviceSession::uploadFinished, this, &ConfigState::onUploadFinished);
    QObject::connect(&m_session, &DeviceSession::flashFinished, this, &ConfigState::onFlashFinished);
    QObject::connect(&m_session, &DeviceSession::flashProgressChanged, this, &ConfigState::changed);
    // A running flasher is left alone when the screen goes away, so its
    // output keeps flowing into Messages and the console after dispose.
    QObject::connect(&m_session, &DeviceSession::flasherOutput, this,
                     [this](const QString &line) { m_services.messages.setValue(line); });
}

ConfigState::~ConfigState() = default;

void ConfigState::log(const QString &text)
{
    m_services.console.line(text);
}

void ConfigState::listEdited()
{
    m_pinClashes.clear();
    Q_EMIT changed();
}

void ConfigState::togglePalette()
{
    m_paletteOpen = !m_paletteOpen;
    Q_EMIT changed();
}

void ConfigState::callback(const QString &rowJson)
{
    AddOutcome outcome = addDefaults(rowJson, ct());
    for (const QString &line : std::as_const(outcome.diagnostics))
        log(line);
    if (!outcome.entry)
        return;
    m_deviceList.push_back(std::move(*outcome.entry));
    listEdited();
}

void ConfigState::Callback(const QString &data, int position)
{
    if (position < 0 || size_t(position) >= m_deviceList.size())
        return;
    log(data);
    DeviceEntry &entry = m_deviceList[size_t(position)];
    // An entry loaded from a file may be no object at all; it becomes one
    // holding the new payload rather than keeping an unusable value.
    if (!entry.is_object())
        entry = DeviceEntry::object();
    setEntryText(entry, "data", data);
    listEdited();
}

void ConfigState::changetimerremove(int position)
{
    if (position < 0 || size_t(position) >= m_deviceList.size())
        return;
    m_deviceList.erase(m_deviceList.begin() + position);
    listEdited();
}

void ConfigState::replaceDeviceList(DeviceList list)
{
    DeviceList replaced = std::exchange(m_deviceList, std::move(list));
    if (replaced.size() > ReleaseInPlaceMaxEntries) {
        // Freeing a list of many thousand entries takes the screen's thread
        // a tenth of a second or more; a worker does it instead.
        QThreadPool::globalInstance()->start(
            [old = std::make_shared<DeviceList>(std::move(replaced))]() mutable { old.reset(); });
    }
    Q_EMIT deviceListReplaced();
    listEdited();
}
