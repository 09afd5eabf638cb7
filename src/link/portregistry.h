#pragma once

#include "link/serialport.h"
#include "model/result.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class FlasherRun;

// Who holds a port, as a refusal names it to the next asker: "the
// production run", and what to do ("stop the run, or wait until its board
// there has ended").
struct PortHolder
{
    QString name;
    QString advice;
};

// Why a port was not lent: who has it.
struct PortRefusal
{
    enum class Kind {
        Held,     // another part of this program has it; `holder` names it
        Flashing, // a flasher is writing it
    };
    Kind kind = Kind::Held;
    QString port;   // the name it was asked by
    PortHolder holder; // Held: who
};

// The serial ports of the program, each lent to one owner at a time. An
// owner (a device session) takes a port before it opens it and gives it back
// when it closes or goes; only the owner opens, writes, reads and closes it,
// so two writers never share a board. Another asker is refused at once with
// the holder's name. A flasher run is a fact of the port, not of the session
// that started it: while one writes the port nobody opens it, and while one
// runs no second one starts there, whoever asks.
//
// Ports are known by their device: "ttyUSB0", "/dev/ttyUSB0" and a link to
// it are one port.
class PortRegistry : public QObject
{
    Q_OBJECT
public:
    explicit PortRegistry(QObject *parent = nullptr);

    // The path of a port named without one: "ttyUSB0" -> "/dev/ttyUSB0".
    static QString portPath(const QString &name);
    // The device a port name stands for now: its path with links followed.
    static QString portKey(const QString &name);

    // Lends the port `name` to `owner` (named by `holder` in refusals) and
    // gives its link, not yet opened; the owner asking again gets the same
    // link. Refused while a flasher writes the port or another owner holds it.
    Result<SerialLink *, PortRefusal> take(const QString &name, QObject *owner, const PortHolder &holder);
    // Closes the port and ends the loan; a port not lent to `owner` is left
    // alone.
    void release(const QString &name, QObject *owner);
    // Why `asker` could not take `name` now; nothing when it could.
    std::optional<PortRefusal> refusal(const QString &name, const QObject *asker) const;
    // Who holds `name`, "" when nobody does.
    QString holderName(const QString &name) const;

    // Why a flasher may not start on `name` for `owner`: one runs there
    // already (even one that has released the port and is only ending), or
    // another owner holds the port.
    std::optional<PortRefusal> flasherRefusal(const QString &name, const QObject *owner) const;
    // `run` has started on `name` for `owner`, who holds the port from now
    // on. The port counts as written until the run ends or
    // flasherResetDevice() is called, and as flashed until the run ends.
    void flasherStarted(const QString &name, QObject *owner, const PortHolder &holder, FlasherRun *run);
    // The flasher has reset the device: its owner may open the port again,
    // though the flasher may still be ending.
    void flasherResetDevice(const QString &name);
    bool flasherWriting(const QString &name) const;
    bool flasherRunning(const QString &name) const;

Q_SIGNALS:
    // A port of this registry failed while open and has been closed.
    void portFailed(SerialLink *port, const QString &reason);
    // A port was lent or given back, or a flasher started or ended on it.
    void holdChanged(const QString &key);

private:
    struct Entry
    {
        SerialLink *link = nullptr;
        QPointer<QObject> owner;
        PortHolder holder;
        QPointer<FlasherRun> flasher;
        bool flasherWriting = false;
    };

    Entry &entry(const QString &key, const QString &name);
    const Entry *find(const QString &name) const;
    void onFlasherEnded(const QString &key, const FlasherRun *run);

    QHash<QString, Entry> m_entries;
};
