/*
 * Keeps the line's preferences in memory and mirrors them to an INI file. The constructor reads
 * the file once; each setter changes its member first and then calls save(), which writes all
 * three keys, so a failed write leaves the new value in force for the run. With an empty path
 * nothing is read or written, and saving succeeds.
 */
#include "app/linepreferences.h"

#include <QSettings>

namespace {

// One "PORT=NAME" text a port: port paths hold slashes, which QSettings
// would read as groups in a key.
const QString PortNamesKey = QStringLiteral("production/portNames");
const QString EndSoundKey = QStringLiteral("production/endSound");
const QString LabelEachDoneKey = QStringLiteral("production/labelEachDone");

} // namespace

LinePreferences::LinePreferences(QString iniPath)
    : m_iniPath(std::move(iniPath))
{
    if (m_iniPath.isEmpty())
        return;
    const QSettings file(m_iniPath, QSettings::IniFormat);
    for (const QString &entry : file.value(PortNamesKey).toStringList()) {
        const qsizetype split = entry.indexOf(u'=');
        // Entries with an empty side are skipped. The first "=" splits, so "COM3=slot=1" names
        // COM3 "slot=1".
        if (split > 0 && split + 1 < entry.size())
            m_portNames.insert(entry.left(split), entry.mid(split + 1));
    }
    m_endSound = file.value(EndSoundKey, true).toBool();
    m_labelEachDone = file.value(LabelEachDoneKey, false).toBool();
}

Result<void> LinePreferences::setPortName(const QString &port, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        m_portNames.remove(port);
    else
        m_portNames.insert(port, trimmed);
    return save();
}

Result<void> LinePreferences::setEndSound(bool on)
{
    m_endSound = on;
    return save();
}

Result<void> LinePreferences::setLabelEachDone(bool on)
{
    m_labelEachDone = on;
    return save();
}

Result<void> LinePreferences::save()
{
    if (m_iniPath.isEmpty())
        return {};
    QSettings file(m_iniPath, QSettings::IniFormat);
    // Writing a file QSettings could not read whole would drop the lines it
    // could not (the file key among them).
    if (file.status() != QSettings::NoError)
        return Failure{QStringLiteral("Cannot keep the setting in ") + m_iniPath
                       + QStringLiteral(": it is not a valid INI file")};
    QStringList names;
    for (auto it = m_portNames.cbegin(); it != m_portNames.cend(); ++it)
        names << it.key() + u'=' + it.value();
    // QHash iterates in no fixed order; sorting writes the same names as the same list each time.
    names.sort();
    file.setValue(PortNamesKey, names);
    file.setValue(EndSoundKey, m_endSound);
    file.setValue(LabelEachDoneKey, m_labelEachDone);
    // setValue() may only cache the change; sync() writes it now, so the status below covers this
    // write.
    file.sync();
    if (file.status() != QSettings::NoError)
        return Failure{QStringLiteral("Cannot write ") + m_iniPath};
    return {};
}
