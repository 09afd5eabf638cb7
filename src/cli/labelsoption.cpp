/*
 * Reads --labels once into a LabelSettings value, which writeRecordLabel then takes for each
 * record. Failures come back as values, so a label that cannot be written becomes a line of text.
 */
#include "cli/labelsoption.h"

#include "cli/clicontext.h"
#include "cli/terminaltext.h"
#include "records/record.h"

#include <QDir>

Result<std::optional<LabelSettings>> labelsOption(CliContext &context)
{
    // An absent option is a success holding an empty optional, distinct from a failure.
    if (!context.parser().isSet(QStringLiteral("labels")))
        return std::optional<LabelSettings>();
    Result<LabelSettings> labels = labelSettings(context.settings());
    if (!labels)
        return labels.error();
    labels->folder = context.parser().value(QStringLiteral("labels"));
    // An explicit empty value (--labels "") counts as set and gets this far, so it is refused
    // before the folder is prepared.
    if (labels->folder.isEmpty())
        return Failure{QStringLiteral("--labels takes the folder to write the labels into")};
    if (const Result<void> ready = prepareLabelsFolder(labels->folder); !ready)
        return ready.error();
    return std::optional<LabelSettings>(*labels);
}

LabelLine writeRecordLabel(const ProvisioningRecord &record, const LabelSettings &labels)
{
    const Result<QString> path = writeLabel({record.deviceId, record.mac}, labels);
    if (!path)
        return {terminalText(record.port) + QStringLiteral(": no label: ") + terminalText(path.error().reason), false};
    return {terminalText(record.port) + QStringLiteral(": label ") + terminalText(QDir::toNativeSeparators(*path)),
            true};
}
