#pragma once

#include "app/screen.h"
#include "ui/drawer.h"
#include "ui/routes.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class AppServices;
class CardPanel;
class ConfigState;
class LogBuffer;
class Note;
class QLabel;
class PalettePanel;
class QFileDialog;
class QToolButton;
class Route;
class RouteHost;

// The one working screen. It owns the ConfigState, draws it (app bar,
// palette panel, card panel, floating Upload button, drawer) and is the
// Screen through which the state opens dialogs and file pickers.
//
// Hooks for the editors: editRequested(position) when a card is tapped (the
// pin editor), propertyRequested(position, what) when a card's name button
// ("name") or icon ("Icon") is used (the property dialogs). Both open routes
// on routes().
class Config : public QWidget, public Screen
{
    Q_OBJECT
public:
    explicit Config(AppServices &services, QWidget *parent = nullptr);
    ~Config() override;

    ConfigState &state() { return *m_state; }
    RouteHost &routes() { return *m_routes; }
    LogBuffer &log() { return *m_log; }
    CardPanel *cardPanel() const { return m_cards; }
    PalettePanel *palettePanel() const { return m_palette; }
    Drawer *drawer() const { return m_drawer; }
    QToolButton *appBarButton(const QString &objectName) const;

    // Opens the drawer (the "Serial Com" button).
    void openDrawer();
    void openLog();
    // Loads a configuration file named at start, drawn in the first frame.
    void loadFile(const QString &path);

    // --- Screen ----------------------------------------------------------
    void showMessage(const QString &text) override;
    void showDone() override;
    void openBusy(std::function<void()> closed) override;
    void closeBusy() override;
    void pickSavePath(const QString &suggestedName, const QString &filter,
                      std::function<void(const QString &)> done) override;
    void pickOpenPath(const QString &filter, std::function<void(const QString &)> done) override;
    void fileDone(const FileOutcome &outcome) override;

    // The short note at the bottom of the window.
    Note *note() const { return m_note; }

Q_SIGNALS:
    void editRequested(int position);
    void propertyRequested(int position, const QString &what);
    // The app bar's "Production" button.
    void productionRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void queueRebuild();
    void rebuild();
    // The floating Upload button and the empty list's hint, over the page.
    void placeOverlays();
    void openRemoveDialogFor(int position);
    // Editors opened for one position of the list: the pin editor, the
    // property dialogs and the icon menu, and the remove dialog.
    void holdEntryEditor(QWidget *editor);
    void closeEntryEditors();
    // Shows a file dialog; `done` gets the chosen file, or "" when cancelled.
    void showFileDialog(QFileDialog *dialog, std::function<void(const QString &)> done);

    AppServices &m_services;
    std::unique_ptr<ConfigState> m_state;
    LogBuffer *m_log;
    RouteHost *m_routes;
    QWidget *m_appBar;
    PalettePanel *m_palette;
    CardPanel *m_cards;
    QToolButton *m_upload;
    QLabel *m_emptyHint; // how to start, over the card panel while the list is empty
    Note *m_note;
    QPointer<Drawer> m_drawer;
    QPointer<Route> m_busy; // the busy dialog while it is open
    QList<QPointer<QWidget>> m_entryEditors;
    bool m_rebuildQueued = false;
};
