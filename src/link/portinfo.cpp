/*
 * Judges, labels and orders port records that have already been read; nothing here opens a port.
 * One lookup of the USB identifiers in the bridge table decides both whether a port counts as a
 * likely board and which adapter name its label shows. arrangePorts() builds on these tests: it
 * marks the ports the settings name, filters, sorts the two groups apart and appends the names the
 * system lacks. The caller's lists are left unchanged.
 */
#include "link/portinfo.h"

#include "link/usbbridges.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const UsbBridge *bridgeOf(const PortInfo &port)
{
    // Presence is tested, not a nonzero value, and half a pair identifies nothing, so both must be
    // there before they are dereferenced.
    if (!port.vendorId || !port.productId)
        return nullptr;
    return findUsbBridge(*port.vendorId, *port.productId);
}

QStringView withoutLeadingZeros(QStringView digits)
{
    // The last digit stays even when it is zero: "000" becomes "0", which keeps it comparable by
    // length with other numbers.
    while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
        digits = digits.mid(1);
    return digits;
}

// Names compared with their digit runs as numbers: ttyUSB2 < ttyUSB10.
bool nameLess(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            const QStringView na = withoutLeadingZeros(a.mid(i, ei - i));
            const QStringView nb = withoutLeadingZeros(b.mid(j, ej - j));
            // Without leading zeros the longer run is the larger number, so "2" sorts before "10"
            // with no conversion that a long run could overflow. Runs of equal length sort as text
            // in number order.
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = ei;
            j = ej;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    // One name is used up, and the one with less left goes first: "ttyUSB" before "ttyUSB0".
    // "COM1" and "COM01" both end with nothing left, so neither is less and a stable sort keeps
    // their order.
    return a.size() - i < b.size() - j;
}

bool namedIn(const PortInfo &port, const QStringList &names)
{
    for (const QString &entry : names) {
        const QString name = entry.trimmed();
        if (!name.isEmpty() && (name == port.name || name == port.location))
            return true;
    }
    return false;
}

} // namespace

bool isLikelyBoard(const PortInfo &port)
{
    return bridgeOf(port) != nullptr;
}

bool isUsbPort(const PortInfo &port)
{
    return port.bus == PortBus::Usb || port.vendorId.has_value();
}

bool isLegacyOnboard(const PortInfo &port)
{
    static const QRegularExpression legacyName(QStringLiteral("^ttyS[0-9]+$"));
    // The fromSettings mark overrides the name test, so it must be set before this is asked.
    return !port.fromSettings && legacyName.match(port.name).hasMatch() && !isUsbPort(port)
           && port.bus != PortBus::Platform;
}

QString portUsbId(const PortInfo &port)
{
    if (!port.vendorId || !port.productId)
        return {};
    return usbIdText(*port.vendorId, *port.productId);
}

QString portAdapter(const PortInfo &port)
{
    if (const UsbBridge *bridge = bridgeOf(port))
        return QString::fromLatin1(bridge->name);
    if (!port.description.trimmed().isEmpty())
        return port.description.trimmed();
    return port.manufacturer.trimmed();
}

QString portLabel(const PortInfo &port)
{
    const QString adapter = portAdapter(port);
    const QString usbId = portUsbId(port);
    QString label = port.name;
    if (!adapter.isEmpty())
        label += QStringLiteral(" — ") + adapter;
    if (!usbId.isEmpty())
        label += QStringLiteral(" (") + usbId + QLatin1Char(')');
    return label;
}

QList<PortInfo> arrangePorts(const QList<PortInfo> &system, const QStringList &extraPorts, PortChoice choice)
{
    QList<PortInfo> boards;
    QList<PortInfo> others;
    // Taken by value: the mark below goes on the copy that is listed.
    for (PortInfo port : system) {
        if (namedIn(port, extraPorts))
            port.fromSettings = true;
        if (choice == PortChoice::Usual && isLegacyOnboard(port))
            continue;
        (isLikelyBoard(port) ? boards : others).append(port);
    }
    const auto byName = [](const PortInfo &a, const PortInfo &b) { return nameLess(a.name, b.name); };
    std::stable_sort(boards.begin(), boards.end(), byName);
    std::stable_sort(others.begin(), others.end(), byName);

    QList<PortInfo> arranged = boards + others;
    for (const QString &entry : extraPorts) {
        const QString name = entry.trimmed();
        if (name.isEmpty())
            continue;
        // An entry may be a path: "/dev/ttyUSB0" matches the location of the listed ttyUSB0 and
        // adds no second line for it.
        const bool listed = std::any_of(system.cbegin(), system.cend(), [&name](const PortInfo &port) {
            return port.name == name || port.location == name;
        });
        // Catches a name given twice in extraPorts: its first copy is in `arranged` by now.
        const bool repeated = std::any_of(arranged.cbegin(), arranged.cend(),
                                          [&name](const PortInfo &port) { return port.name == name; });
        if (listed || repeated)
            continue;
        PortInfo extra;
        extra.name = name;
        extra.location = name;
        extra.fromSettings = true;
        arranged.append(extra);
    }
    return arranged;
}

QStringList offeredNames(const QList<PortInfo> &ports)
{
    QStringList names;
    for (const PortInfo &port : ports)
        names << port.name;
    if (names.isEmpty())
        names << QString();
    return names;
}
