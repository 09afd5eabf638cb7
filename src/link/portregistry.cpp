/*
 * Keeps one entry per device, keyed by portKey(), and decides from its owner and its flasher who
 * may use it. take() asks refusal(), then creates or reuses the entry; release() closes the link
 * and clears the loan, but entry and link stay for the next taker. A flasher run enters through
 * flasherStarted(), may pass flasherResetDevice(), and leaves through onFlasherEnded(). Owner and
 * flasher are guarded pointers, so a destroyed one reads as null and no longer blocks anybody.
 */
#include "link/portregistry.h"

#include "link/flasher.h"

#include <QFileInfo>

#include <algorithm>

PortRegistry::PortRegistry(QObject *parent)
    : QObject(parent)
{
}

QString PortRegistry::portPath(const QString &name)
{
#ifdef Q_OS_UNIX
    // An empty name stays empty instead of turning into the directory "/dev/".
    return name.startsWith(u'/') || name.isEmpty() ? name : QStringLiteral("/dev/") + name;
#else
    return name.toUpper();
#endif
}

QString PortRegistry::portKey(const QString &name)
{
#ifdef Q_OS_UNIX
    QString path = portPath(name);
    // Links such as /dev/serial/by-id/... are followed one by one (a few at
    // most): realpath() is not safe under every device emulation the tests
    // use.
    for (int hops = 0; hops < 8; ++hops) {
        const QFileInfo info(path);
        // A path that does not exist is no link either, so an unplugged port still has a key: its
        // plain path. The hop limit ends a loop of links.
        if (!info.isSymLink())
            break;
        path = info.symLinkTarget();
    }
    return path;
#else
    // COM names carry no case.
    return name.toUpper();
#endif
}

PortRegistry::Entry &PortRegistry::entry(const QString &key, const QString &name)
{
    // operator[] inserts an empty entry for a new key. The reference holds only until another
    // entry is inserted, as the hash may then move its contents.
    Entry &found = m_entries[key];
    if (!found.link) {
        // The link keeps the name it was first asked by; later names of the same device get this
        // same link.
        found.link = new SerialLink(name, this);
        SerialLink *link = found.link;
        QObject::connect(link, &SerialLink::failed, this,
                         [this, link](const QString &reason) { Q_EMIT portFailed(link, reason); });
    }
    return found;
}

const PortRegistry::Entry *PortRegistry::find(const QString &name) const
{
    const auto it = m_entries.constFind(portKey(name));
    return it == m_entries.cend() ? nullptr : &*it;
}

std::optional<PortRefusal> PortRegistry::refusal(const QString &name, const QObject *asker) const
{
    const Entry *held = find(name);
    if (!held)
        return std::nullopt;
    // Comes before the owner test, so even the owner is refused while its own flasher writes.
    if (held->flasher && held->flasherWriting)
        return PortRefusal{PortRefusal::Kind::Flashing, name, {}};
    if (held->owner && held->owner != asker)
        return PortRefusal{PortRefusal::Kind::Held, name, held->holder};
    return std::nullopt;
}

QString PortRegistry::holderName(const QString &name) const
{
    const Entry *held = find(name);
    return held && held->owner ? held->holder.name : QString();
}

Result<SerialLink *, PortRefusal> PortRegistry::take(const QString &name, QObject *owner, const PortHolder &holder)
{
    // Asked before entry(), so a refused call neither creates an entry nor changes the present
    // loan.
    if (std::optional<PortRefusal> refused = refusal(name, owner))
        return *refused;
    const QString key = portKey(name);
    Entry &lent = entry(key, name);
    // The same owner taking the port again may change its holder text, but that is not announced
    // as a new hold.
    const bool changed = lent.owner != owner;
    lent.owner = owner;
    lent.holder = holder;
    if (changed)
        Q_EMIT holdChanged(key);
    return lent.link;
}

void PortRegistry::release(const QString &name, QObject *owner)
{
    if (!owner)
        return;
    auto it = m_entries.find(portKey(name));
    // A link that leads elsewhere now (a jig's board replaced while it was
    // held) gives back the node it was taken for: left open, that port
    // would keep its lock and refuse the next board behind the link.
    if (it == m_entries.end() || it->owner != owner) {
        it = std::find_if(m_entries.begin(), m_entries.end(),
                          [&](const Entry &held) { return held.owner == owner && held.link->name() == name; });
    }
    if (it == m_entries.end())
        return;
    // Taken from the entry found, since after the search by name it differs from portKey(name).
    const QString key = it.key();
    it->link->close();
    // The link outlives the loan, so the former owner's receiver must not stay set on it.
    it->link->setReceiver(nullptr, {});
    it->owner.clear();
    it->holder = {};
    // Sent last, when the entry is cleared: a slot that asks refusal() or takes the port at once
    // finds it without an owner.
    Q_EMIT holdChanged(key);
}

std::optional<PortRefusal> PortRegistry::flasherRefusal(const QString &name, const QObject *owner) const
{
    const Entry *held = find(name);
    if (!held)
        return std::nullopt;
    // Stricter than refusal(): the run alone is enough, whether or not it still writes.
    if (held->flasher)
        return PortRefusal{PortRefusal::Kind::Flashing, name, {}};
    if (held->owner && held->owner != owner)
        return PortRefusal{PortRefusal::Kind::Held, name, held->holder};
    return std::nullopt;
}

void PortRegistry::flasherStarted(const QString &name, QObject *owner, const PortHolder &holder, FlasherRun *run)
{
    const QString key = portKey(name);
    Entry &flashed = entry(key, name);
    // The flasher opens the port by itself: the owner's link stays closed.
    flashed.link->close();
    // Overwrites any present owner without a check, so flasherRefusal() has to be asked before the
    // run is started.
    flashed.owner = owner;
    flashed.holder = holder;
    flashed.flasher = run;
    flashed.flasherWriting = true;
    // A run can end by exiting, by failing to start or by being destroyed, and more than one of
    // these may arrive for it; onFlasherEnded() acts on the first and ignores the rest.
    QObject::connect(run, &FlasherRun::exited, this, [this, key, run] { onFlasherEnded(key, run); });
    QObject::connect(run, &FlasherRun::startFailed, this, [this, key, run] { onFlasherEnded(key, run); });
    QObject::connect(run, &QObject::destroyed, this, [this, key, run] { onFlasherEnded(key, run); });
    Q_EMIT holdChanged(key);
}

void PortRegistry::flasherResetDevice(const QString &name)
{
    const QString key = portKey(name);
    const auto it = m_entries.find(key);
    if (it == m_entries.end() || !it->flasherWriting)
        return;
    // `flasher` stays set, so take() works again for the owner while flasherRefusal() still
    // refuses a second run.
    it->flasherWriting = false;
    Q_EMIT holdChanged(key);
}

void PortRegistry::onFlasherEnded(const QString &key, const FlasherRun *run)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    // A later run on the port is not this one's to clear.
    if (it->flasher && it->flasher.data() != run)
        return;
    // A run destroyed while writing has already nulled the guarded pointer; flasherWriting is then
    // the only sign that there is something left to clear.
    if (!it->flasher && !it->flasherWriting)
        return; // ended already
    // The owner is kept: the loan lasts beyond the run, until release().
    it->flasher.clear();
    it->flasherWriting = false;
    Q_EMIT holdChanged(key);
}

bool PortRegistry::flasherWriting(const QString &name) const
{
    const Entry *held = find(name);
    return held && held->flasher && held->flasherWriting;
}

bool PortRegistry::flasherRunning(const QString &name) const
{
    const Entry *held = find(name);
    return held && held->flasher;
}
