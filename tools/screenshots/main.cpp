// Draws the screenshots of the README from the real window: the main screen
// with a few cards, the open drawer with its port list, the pin editor,
// the serial-sensor dialog and the production view mid-run. Run by scripts/screenshots, which describes the
// adapters the port list names to udev through umockdev.
#include "app/appservices.h"
#include "app/configstate.h"
#include "link/messages.h"
#include "model/catalogue.h"
#include "ui/config.h"
#include "ui/drawer.h"
#include "ui/productionview.h"
#include "ui/window.h"
#include "records/recordstore.h"

#include "devsimclient.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QLineEdit>
#include <QComboBox>
#include <QLabel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include <cstdio>

namespace {

void add(ConfigState &state, const QString &rowName)
{
    if (const auto row = catalogueRowByName(rowName))
        state.callback(paletteRowJson(*row));
}

// The window, with `popup` (a menu, a top-level window of its own) drawn
// where it stands over it.
bool save(QWidget *window, const QString &path, QWidget *popup = nullptr)
{
    QApplication::processEvents();
    QPixmap shot = window->grab();
    if (popup && popup->isVisible()) {
        QPainter painter(&shot);
        painter.drawPixmap(window->mapFromGlobal(popup->pos()), popup->grab());
    }
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// The production view mid-run: a device waiting for the server, one
// waiting for its own confirmation, one of another chip refused, and the
// records of earlier devices below. The server takes the connection and
// says nothing, so the run stays mid-way for the picture.
void productionShot(MyApp &app, const QString &out, std::function<void(bool)> done)
{
    static QTemporaryDir dir;
    static QTcpServer silent;
    static std::vector<std::unique_ptr<DevSimClient>> devices;
    silent.listen(QHostAddress::LocalHost);
    Settings &settings = app.services().settings;
    settings.server = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    settings.token = QStringLiteral("screenshot-token-0123456789");
    settings.accessCode = QStringLiteral("screenshotcode");
    settings.recordsDb = dir.filePath(QStringLiteral("records.sqlite"));
    RecordsLocation location;
    location.path = settings.recordsDb;
    if (Result<std::unique_ptr<RecordStore>> store = RecordStore::open(location)) {
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
        const char *reasons[] = {"", "", "already provisioned", "", "port lost: Resource error"};
        for (int i = 0; i < 5; ++i) {
            ProvisioningRecord record;
            record.started = start.addSecs(i * 40);
            record.ended = record.started.addMSecs(6200 + i * 310);
            record.station = QStringLiteral("line-1");
            record.port = QStringLiteral("/dev/ttyUSB%1").arg(i % 3);
            record.chip = QStringLiteral("ESP32");
            record.deviceId = QStringLiteral("4C11A%1").arg(i);
            record.mac = QStringLiteral("24:6F:28:4C:11:A%1").arg(i);
            record.templateName = QStringLiteral("kitchen");
            record.templateSha256 = QStringLiteral("9f2c41d0a7b3e85c6d1f0e2a4b7c9d8e1f3a5b6c7d8e9f0a1b2c3d4e5f6a7b8c");
            record.reason = QString::fromLatin1(reasons[i]);
            record.outcome = i == 2 ? RecordOutcome::Skipped : i == 4 ? RecordOutcome::Failed : RecordOutcome::Done;
            (void)store.value()->write(record);
        }
    }
    const QString list = dir.filePath(QStringLiteral("kitchen.json"));
    QFile file(list);
    if (file.open(QIODevice::WriteOnly))
        file.write(R"([{"data":"0201050d00c800","name":"Ceiling light","Icon":"71"}])");
    file.close();
    QStringList ports;
    const QList<QStringList> kinds{{QStringLiteral("--ct"), QStringLiteral("ESP32")},
                                   {QStringLiteral("--ct"), QStringLiteral("ESP32"), QStringLiteral("--configdone-delay"),
                                    QStringLiteral("-1")},
                                   {QStringLiteral("--ct"), QStringLiteral("ESP8266")}};
    for (int i = 0; i < int(kinds.size()); ++i) {
        devices.push_back(std::make_unique<DevSimClient>());
        if (devices.back()->start(kinds[i] + QStringList{QStringLiteral("--key-text"),
                                                          QStringLiteral("4C11B%1-24:6F:28:4C:11:B%1").arg(i)}))
            ports << devices.back()->portPath();
    }
    MyHomePage *window = app.homePage();
    window->showProduction();
    ProductionView *view = window->production();
    view->templateEdit()->setText(list);
    view->chipBox()->setCurrentText(QStringLiteral("ESP32"));
    view->portsEdit()->setText(ports.join(u','));
    if (!view->start()) {
        std::printf("the production run did not start: %s\n", qPrintable(view->problemLabel()->text()));
        return done(false);
    }
    QTimer::singleShot(1500, window, [window, out, done] {
        done(save(window, out + QStringLiteral("/screenshot-production.png")));
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QString out = application.arguments().value(1, QStringLiteral("docs"));
    QDir().mkpath(out);
    QTemporaryDir settingsDir;
    MyApp::applyTheme(application);
    MyApp app(std::make_unique<AppServices>(
        loadSettings(settingsDir.filePath(QStringLiteral("settings.ini")), QProcessEnvironment()),
        Console::Echo::None));
    app.setUpWindow();
    MyHomePage *window = app.homePage();
    // An optional WIDTHxHEIGHT checks the layout at other window sizes.
    const QStringList size = application.arguments().value(2, QStringLiteral("1280x860")).split(u'x');
    window->resize(size.value(0).toInt(), size.value(1).toInt());
    Config *config = window->config();
    ConfigState &state = config->state();
    // The drawer shows a device on a simulated port, connected as the user
    // connects one.
    qputenv("IXO_TOOLS_DIR", QCoreApplication::applicationDirPath().toLocal8Bit());
    DevSimClient device;
    if (!device.start({QStringLiteral("--ct"), QStringLiteral("ESP32"), QStringLiteral("--key-text"),
                       QStringLiteral("3B7E01-A4:CF:12:3B:7E:01")})) {
        std::printf("tools/devsim did not start\n");
        return 1;
    }

    int failures = 0;
    QTimer::singleShot(300, &application, [&] {
        state.togglePalette();
        for (const char *name : {"Relay(Relay or Digital Out)", "Dht(temperature and humidity)", "Fan",
                                 "Analog Sensor", "Wifi Led(pairing and wifi status)", "latching",
                                 "Remote(ir and rf)", "DS18b20"})
            add(state, QString::fromLatin1(name));
        QTimer::singleShot(400, &application, [&] {
            failures += !save(window, out + QStringLiteral("/screenshot-main.png"));
            state.togglePalette();
            // The simulated device's port beside the adapters the list names.
            app.services().settings.extraPorts << device.portPath();
            state.getPortsAndOpen();
            state.choosePort(device.portPath());
            state.connect();
            app.services().messages.setValue(QStringLiteral("Hard resetting via RTS pin..."));
            config->openDrawer();
            // The device has told its identity well within 3 s.
            QTimer::singleShot(3000, &application, [&] {
                // The port list open, as a click on the drop-down shows it.
                auto *dropDown = config->drawer()->findChild<PortDropDown *>();
                dropDown->click();
                QTimer::singleShot(300, &application, [&, dropDown] {
                failures += !save(window, out + QStringLiteral("/screenshot-drawer.png"), dropDown->menu());
                dropDown->menu()->close();
                // The editors: a relay on an ESP32 in the pin editor, then
                // the serial-sensor dialog, both opened as the cards do.
                config->routes().closeTopmost();
                state.replaceDeviceList({}); // the device's chip is an ESP32
                for (const char *name : {"Relay(Relay or Digital Out)", "Dht(temperature and humidity)",
                                         "Serial Sensor"})
                    add(state, QString::fromLatin1(name));
                QTimer::singleShot(300, &application, [&] {
                    Q_EMIT config->editRequested(0);
                    QTimer::singleShot(400, &application, [&] {
                        failures += !save(window, out + QStringLiteral("/screenshot-pineditor.png"));
                        config->routes().closeTopmost();
                        Q_EMIT config->propertyRequested(2, QStringLiteral("name"));
                        QTimer::singleShot(400, &application, [&] {
                            failures += !save(window, out + QStringLiteral("/screenshot-sensordialog.png"));
                            config->routes().closeTopmost();
                            productionShot(app, out, [&](bool ok) {
                                failures += !ok;
                                application.exit(failures ? 1 : 0);
                            });
                        });
                    });
                });
                });
            });
        });
    });
    return application.exec();
}
