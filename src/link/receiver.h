#pragma once

#include "model/result.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The device's JSON texts arrive as an unframed byte stream cut at arbitrary
// points. receiveChunk() puts them together and reads the two events the
// tool acts on; messages the device wrote back to back can end in the same
// chunk, and each is reported in turn. It does no I/O: the caller echoes,
// logs and applies.

// The collection across chunks (ConfigState's rxBuffer, rxParts and
// rxCollecting).
struct ReceiveState
{
    QString buffer;
    int parts = 0;
    bool collecting = false;
};

// A collection that has not become valid JSON after this many appended
// chunks is given up by the next failure.
inline constexpr int MaxCollectedParts = 12;

// One message of the device that the tool acts on.
struct ReceiveEvent
{
    enum class Kind { GetKey, ConfigDone };

    Kind kind = Kind::GetKey;

    // A "getkey" answer: the fields it set, in the order it sets them. A
    // field error stops the answer where it happened, so later fields stay
    // unset while earlier ones keep their values.
    std::optional<QString> ct;
    std::optional<QString> deviceKey;
    std::optional<QString> deviceId;
    std::optional<QString> mac;
    // The decoded key text; set only when the whole answer was usable.
    std::optional<QString> keyText;

    bool identityComplete() const { return keyText.has_value(); }
};

struct ReceiveResult
{
    // The chunk as text, one character per byte: the console echo.
    QString text;
    // Parse and field errors, in order: the diagnostic log.
    QStringList diagnostics;
    // The messages the chunk completed, in the order the device sent them.
    // Usually none or one; a read that holds the end of one message and a
    // whole next one completes both.
    QList<ReceiveEvent> events;
};

ReceiveResult receiveChunk(ReceiveState &state, QByteArrayView chunk);

// The key text that a "key" hex text carries: its bytes decoded as UTF-8.
Result<QString> decodeDeviceKey(const QString &hexKey);
