#include "app/configstate.h"

#include "app/screen.h"
#include "app/settings.h"
#include "files/ixofile.h"
#include "files/textfile.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace {

// A file up to this size (a list of some 2,000 entries; a full device's is
// a few kilobytes) is read and decoded at once, so a file opened at start
// shows in the window's first frame. A larger one (a file may hold a
// hundred thousand entries) is read and decoded on a worker thread: on the
// screen's thread it would hold the window up for seconds.
constexpr qint64 LoadInPlaceMaxBytes = 256 * 1024;
constexpr std::size_t ReleaseInPlaceMaxEntries = 2000;

IxoList readIxoFile(const QString &path, const QByteArray &key, const QByteArray &iv)
{
    QString error;
    const std::optional<QByteArray> bytes = readTextFile(path, &error);
    if (!bytes) {
        IxoList failed;
        failed.error = error;
        return failed;
    }
    return deviceListFromIxo(QString::fromUtf8(*bytes), key, iv);
}

QString cipherProblem(const Settings *settings)
{
    return fileKeyProblem(ConfigState::key, ConfigState::iv, settings ? settings->fileCipherError : QString());
}

} // namespace

void ConfigState::save()
{
    if (const QString problem = cipherProblem(m_services.settings); !problem.isEmpty()) {
        log(QStringLiteral("Cannot save .ixo files: ") + problem);
        return;
    }
    QPointer<ConfigState> self(this);
    m_services.screen->pickSavePath(
        suggestedFileName(ct), QStringLiteral("All Files (*.*)"), [self](const QString &path) {
            if (!self || path.isEmpty())
                return;
            const IxoText content = deviceListToIxo(self->deviceList, key, iv);
            if (!content.text) {
                self->log(QStringLiteral("Error saving file: ") + content.error);
                return;
            }
            QString error;
            if (!writeTextFile(path, content.text->toUtf8(), &error)) {
                self->log(QStringLiteral("Error saving file: ") + path + QStringLiteral(": ") + error);
                return;
            }
            self->log(QStringLiteral("File saved at: ") + path);
        });
}

void ConfigState::pickFile()
{
    if (const QString problem = cipherProblem(m_services.settings); !problem.isEmpty()) {
        log(QStringLiteral("Cannot load .ixo files: ") + problem);
        return;
    }
    QPointer<ConfigState> self(this);
    m_services.screen->pickOpenPath(QStringLiteral("Files (*.ixo)"), [self](const QString &path) {
        if (!self)
            return;
        if (path.isEmpty()) {
            self->log(QStringLiteral("No file selected"));
            return;
        }
        self->loadFile(path);
    });
}

void ConfigState::loadFile(const QString &path)
{
    const int round = ++m_loadRound;
    if (QFileInfo(path).size() <= LoadInPlaceMaxBytes) {
        applyLoadedFile(readIxoFile(path, key, iv));
        return;
    }
    // The watcher goes with the state: a result that comes after it is
    // dropped with it.
    auto *watcher = new QFutureWatcher<IxoList>(this);
    QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, round] {
        watcher->deleteLater();
        if (round == m_loadRound)
            applyLoadedFile(watcher->future().takeResult());
    });
    auto promise = std::make_shared<QPromise<IxoList>>();
    watcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, path, key = key, iv = iv] {
        promise->start();
        promise->addResult(readIxoFile(path, key, iv));
        promise->finish();
    });
}

void ConfigState::applyLoadedFile(IxoList loaded)
{
    if (loaded.plain)
        log(QStringLiteral("File content: ") + *loaded.plain);
    if (!loaded.deviceList) {
        log(QStringLiteral("Error reading or parsing file: ") + loaded.error);
        return;
    }
    DeviceList replaced = std::exchange(deviceList, std::move(*loaded.deviceList));
    if (replaced.size() > ReleaseInPlaceMaxEntries) {
        // Freeing a list of many thousand entries takes the screen's thread
        // a tenth of a second or more; a worker does it instead.
        QThreadPool::globalInstance()->start(
            [old = std::make_shared<DeviceList>(std::move(replaced))]() mutable { old.reset(); });
    }
    Q_EMIT deviceListReplaced();
    Q_EMIT changed();
}
