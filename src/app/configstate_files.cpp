#include "app/configstate.h"

#include "app/appservices.h"
#include "app/screen.h"
#include "app/settings.h"
#include "files/cipher.h"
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

// What reading a file gave: its decrypted text when it got that far (shown
// even when it does not parse), and the list or why there is none.
struct FileRead
{
    std::optional<QString> plain;
    Result<DeviceList> list = Failure{};
};

FileRead readIxoFile(const QString &path, const FileCipher &cipher)
{
    const Result<QByteArray> bytes = readTextFile(path);
    if (!bytes)
        return {std::nullopt, bytes.error()};
    Result<QString> plain = decryptIxoText(QString::fromUtf8(*bytes), cipher.key, cipher.iv);
    if (!plain)
        return {std::nullopt, plain.error()};
    return {*plain, deviceListFromPlainText(*plain)};
}

} // namespace

void ConfigState::save()
{
    // The installation's file key and IV, the same for every file.
    const Result<FileCipher> &cipher = m_services.settings.fileCipher;
    if (!cipher) {
        log(QStringLiteral("Cannot save .ixo files: ") + cipher.error().reason);
        m_screen.fileDone({FileOutcome::Kind::NotSaved, QString(), cipher.error().reason});
        return;
    }
    QPointer<ConfigState> self(this);
    m_screen.pickSavePath(
        suggestedFileName(ct()), QStringLiteral("All Files (*.*)"), [self, cipher = *cipher](const QString &path) {
            if (!self || path.isEmpty())
                return;
            const Result<QString> content = deviceListToIxo(self->m_deviceList, cipher.key, cipher.iv);
            if (!content) {
                self->log(QStringLiteral("Error saving file: ") + content.error().reason);
                self->m_screen.fileDone({FileOutcome::Kind::NotSaved, path, content.error().reason});
                return;
            }
            if (const Result<void> written = writeTextFile(path, content->toUtf8()); !written) {
                self->log(QStringLiteral("Error saving file: ") + path + QStringLiteral(": ")
                          + written.error().reason);
                self->m_screen.fileDone({FileOutcome::Kind::NotSaved, path, written.error().reason});
                return;
            }
            self->log(QStringLiteral("File saved at: ") + path);
            self->m_screen.fileDone({FileOutcome::Kind::Saved, path, QString()});
        });
}

void ConfigState::pickFile()
{
    if (const Result<FileCipher> &cipher = m_services.settings.fileCipher; !cipher) {
        log(QStringLiteral("Cannot load .ixo files: ") + cipher.error().reason);
        m_screen.fileDone({FileOutcome::Kind::NotLoaded, QString(), cipher.error().reason});
        return;
    }
    QPointer<ConfigState> self(this);
    m_screen.pickOpenPath(QStringLiteral("Files (*.ixo)"), [self](const QString &path) {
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
    const Result<FileCipher> &cipher = m_services.settings.fileCipher;
    if (!cipher) {
        log(QStringLiteral("Cannot load .ixo files: ") + cipher.error().reason);
        m_screen.fileDone({FileOutcome::Kind::NotLoaded, path, cipher.error().reason});
        return;
    }
    const auto apply = [this, path](FileRead loaded) {
        if (loaded.plain)
            log(QStringLiteral("File content: ") + *loaded.plain);
        if (!loaded.list) {
            log(QStringLiteral("Error reading or parsing file: ") + loaded.list.error().reason);
            m_screen.fileDone({FileOutcome::Kind::NotLoaded, path, loaded.list.error().reason});
            return;
        }
        replaceDeviceList(std::move(*loaded.list));
    };
    const int round = ++m_loadRound;
    if (QFileInfo(path).size() <= LoadInPlaceMaxBytes) {
        apply(readIxoFile(path, *cipher));
        return;
    }
    // The watcher goes with the state: a result that comes after it is
    // dropped with it.
    auto *watcher = new QFutureWatcher<FileRead>(this);
    QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, round, apply] {
        watcher->deleteLater();
        if (round == m_loadRound)
            apply(watcher->future().takeResult());
    });
    auto promise = std::make_shared<QPromise<FileRead>>();
    watcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, path, cipher = *cipher] {
        promise->start();
        promise->addResult(readIxoFile(path, cipher));
        promise->finish();
    });
}
