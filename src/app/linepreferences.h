#pragma once

#include "model/result.h"

#include <QHash>
#include <QString>

// What a technician sets at the production line and finds again next time:
// a name for each port ("slot 1", as the jig is labelled), whether a
// board's end sounds and whether each done board gets its label. Kept in the settings file, under [production]; with no
// file (tests) only for the program's run.
class LinePreferences
{
public:
    // `iniPath`: the settings file, "" for none.
    explicit LinePreferences(QString iniPath = {});

    // The name given to `port`, "" for none.
    QString portName(const QString &port) const { return m_portNames.value(port); }
    // Names `port`; an empty name removes it. Fails when the file cannot be
    // written (the name still holds for this run).
    Result<void> setPortName(const QString &port, const QString &name);

    bool endSound() const { return m_endSound; }
    Result<void> setEndSound(bool on);

    bool labelEachDone() const { return m_labelEachDone; }
    Result<void> setLabelEachDone(bool on);

private:
    Result<void> save();

    QString m_iniPath;
    QHash<QString, QString> m_portNames;
    bool m_endSound = true;
    bool m_labelEachDone = false;
};
