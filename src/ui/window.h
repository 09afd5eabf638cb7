#pragma once

#include <QMainWindow>
#include <QObject>
#include <QStringList>

#include <memory>

class AppServices;
class Config;
class ProductionView;
class QApplication;
class QStackedWidget;

// The page of the window: no app bar of its own, the Config screen as its
// whole body, or the production view that its app bar opens.
class MyHomePage : public QMainWindow
{
    Q_OBJECT
public:
    explicit MyHomePage(AppServices &services, QWidget *parent = nullptr);
    Config *config() const { return m_config; }
    // The production view, made the first time it is shown.
    ProductionView *production();
    void showProduction();
    void showConfig();

protected:
    // While boards are being provisioned, the window asks before it closes;
    // stopping them writes each one's record before the window goes.
    void closeEvent(QCloseEvent *event) override;

private:
    void askToStopBoards(int boards);

    AppServices &m_services;
    QStackedWidget *m_pages;
    Config *m_config;
    ProductionView *m_production = nullptr;
};

// The application root: title "IXO Config", the light orange theme and the
// home page.
class MyApp : public QObject
{
    Q_OBJECT
public:
    explicit MyApp(std::unique_ptr<AppServices> services, QObject *parent = nullptr);
    ~MyApp() override;

    MyHomePage *homePage() const { return m_page.get(); }
    AppServices &services() { return *m_services; }

    // Sets the window up as the platform expects: minimum 1000 x 800, not
    // full screen, maximised or minimised, centred on the screen that holds
    // the pointer, then shown and given the focus.
    void setUpWindow();

    // Applies the light theme whose primary colour is orange.
    static void applyTheme(QApplication &application);

private:
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<MyHomePage> m_page;
};

// The entry routine of the window: reads the options (--settings PATH and
// an optional FILE to load), builds the services, shows the window and runs
// the event loop; answers its exit code.
int runWindow(QApplication &application, const QStringList &arguments);
