// Draws the screenshots of the README from the real window: the main screen
// with a few cards, the open drawer with its port list, the pin editor,
// the serial-sensor dialog, and the production view mid-run and at the end
// of a run (in screenshots/). Run by scripts/screenshots, which describes
// the adapters the port list names to udev through umockdev.
#include "app/appservices.h"
#include "app/configstate.h"
#include "link/messages.h"
#include "model/catalogue.h"
#include "ui/config.h"
#include "ui/drawer.h"
#include "ui/window.h"

#include "productionshots.h"

#include "devsimclient.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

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
                            QDir().mkpath(out + QStringLiteral("/screenshots"));
                            productionShots(app, out + QStringLiteral("/screenshots"), [&](bool ok) {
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
