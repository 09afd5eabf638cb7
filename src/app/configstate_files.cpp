#include "app/configstate.h"

#include "app/screen.h"
#include "app/settings.h"
#include "files/ixofile.h"
#include "files/textfile.h"

#include <QPointer>

namespace {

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
        QString error;
        const std::optional<QByteArray> bytes = readTextFile(path, &error);
        if (!bytes) {
            self->log(QStringLiteral("Error reading or parsing file: ") + error);
            return;
        }
        const IxoList loaded = deviceListFromIxo(QString::fromUtf8(*bytes), key, iv);
        if (loaded.plain)
            self->log(QStringLiteral("File content: ") + *loaded.plain);
        if (!loaded.deviceList) {
            self->log(QStringLiteral("Error reading or parsing file: ") + loaded.error);
            return;
        }
        self->deviceList = *loaded.deviceList;
        Q_EMIT self->deviceListReplaced();
        Q_EMIT self->changed();
    });
}
