#include "app/configstate.h"

#include "app/screen.h"
#include "app/settings.h"
#include "cloud/registration.h"
#include "cloud/widgetbuilder.h"
#include "model/validation.h"

#include <QPointer>

namespace {

const QString createFailed = QStringLiteral("Unknown Error When Create Widget!");
const QString notConnected = QStringLiteral("Device Not Connected!");

// The device message: {"type":"debug","data":[payload texts]}.
QString debugMessage(const QStringList &payloads)
{
    nlohmann::ordered_json message = nlohmann::ordered_json::object();
    message["type"] = "debug";
    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    for (const QString &payload : payloads)
        data.push_back(payload.toStdString());
    message["data"] = std::move(data);
    return toCompactJsonText(message);
}

} // namespace

void ConfigState::upload()
{
    const QString answer = errorchck(deviceList, [this](const QString &line) { log(line); });
    log(answer);
    if (answer != QLatin1StringView("ok")) {
        m_services.screen->showMessage(answer);
        return;
    }
    IXOAlertloding();
    createwidget();
}

void ConfigState::IXOAlertloding()
{
    loadingOpen = true;
    QPointer<ConfigState> self(this);
    m_services.screen->openBusy([self] {
        if (!self)
            return;
        self->loadingOpen = false;
        Q_EMIT self->changed();
    });
    Q_EMIT changed();
}

void ConfigState::createwidget()
{
    const WidgetBuildResult result = ::createwidget(deviceList);
    // Ids written before a bad entry stay in the list and on the cards.
    Q_EMIT changed();
    if (!result.ok()) {
        log(QStringLiteral("%1 entry %2: %3").arg(createFailed).arg(result.error.position).arg(result.error.reason));
        // The busy dialog stays, as for every failure that leaves the device
        // and the server untouched; a tap closes it.
        m_services.screen->showMessage(createFailed);
        return;
    }
    fullwidget = result.build->description;
    deviceregister(result.build->payloads);
}

void ConfigState::deviceregister(const QStringList &payloads)
{
    log(QStringLiteral("[") + payloads.join(QStringLiteral(", ")) + u']');
    if (fullwidget.empty()) {
        m_services.screen->showMessage(createFailed);
        return;
    }
    if (!keyReceived) {
        m_services.screen->showMessage(notConnected);
        return;
    }

    // The device gets its configuration first, whatever the server answers.
    // A port that refuses it (a device unplugged since the handshake) ends
    // the upload here, before any request: the device is not connected any
    // more, and the drawer shows why the port closed.
    if (!send(debugMessage(payloads))) {
        m_services.screen->showMessage(notConnected);
        return;
    }

    const Settings &settings = *m_services.settings;
    RegistrationRequest request;
    request.server = settings.server;
    request.token = settings.token;
    request.accessCode = settings.accessCode;
    request.caFile = settings.caFile;
    request.deviceKey = deviceKey;
    request.description = toCompactJson(fullwidget);

    m_services.registration->post(request, this, [this](const RegistrationResult &result) {
        // Every request ends with an empty description, whatever its outcome.
        fullwidget = nlohmann::ordered_json::object();
        if (!result.answered) {
            if (loadingOpen)
                m_services.screen->closeBusy();
            m_services.screen->showMessage(QStringLiteral("Error Register Device On Server!"));
            log(result.error);
            Q_EMIT changed();
            return;
        }
        log(result.body);
        if (result.status == 204) {
            registered = true;
            if (configDone) {
                if (loadingOpen)
                    m_services.screen->closeBusy();
                m_services.screen->showDone();
                registered = false;
                configDone = false;
            }
            log(QStringLiteral("register sucsess"));
        } else {
            m_services.screen->showMessage(result.body);
        }
        Q_EMIT changed();
    });
}
