#pragma once

#include "model/payload.h"
#include "model/pinform.h"

#include <QFrame>
#include <QList>
#include <QMap>

#include <functional>

class ConfigState;
class Route;
class RouteHost;
class SelectorBox;

// The pin editor sheet: one selector row per setting of the entry's type
// code. The editor works on its own copy of the payload; every pick changes
// one byte of it, redraws the rows and writes the whole payload back, so the
// card follows at once. There is nothing to confirm: closing the sheet keeps
// every pick made so far.
class PinEditor : public QFrame
{
    Q_OBJECT
public:
    using WriteBack = std::function<void(const QString &data, int position)>;
    using LineSink = std::function<void(const QString &)>;

    struct Context
    {
        // Main pins of the other entries, marked in the pin menus.
        QMap<int, QStringList> pinUsers;
        LineSink log;
    };

    PinEditor(int position, const QString &data, const QString &chip, WriteBack writeBack,
              int windowHeight, Context context, QWidget *parent = nullptr);

    int position() const { return m_position; }
    const Payload &payload() const { return m_payload; }
    // False when the entry's data did not decode; the sheet then has no rows.
    bool decoded() const { return m_decoded; }
    const QList<PinRow> &rows() const { return m_rows; }
    QList<SelectorBox *> selectorBoxes() const { return m_boxes; }
    // The selector of the row titled `title`, nullptr when there is none.
    SelectorBox *selector(const QString &title) const;

private:
    void onPick(int index, const QString &handedOn);
    void refresh();

    int m_position;
    QString m_chip;
    WriteBack m_writeBack;
    Payload m_payload;
    bool m_decoded = false;
    QList<PinRow> m_rows;
    QList<SelectorBox *> m_boxes;
};

// Opens the pin editor over `host` for the entry at `position`, whose data
// text is `data`, with the pins of `chip`; every pick calls `writeBack`
// (ConfigState::Callback) with the new data text. Returns at once with the
// sheet's route.
Route *editpin(RouteHost &host, int position, const QString &data, const QString &chip,
               PinEditor::WriteBack writeBack, PinEditor::Context context = {});

// The same for an entry of the state: its data, the state's chip and
// Callback, the console, and the main pins of the other entries.
Route *editpin(RouteHost &host, ConfigState &state, int position);
