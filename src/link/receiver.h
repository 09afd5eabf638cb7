#pragma once

#include "model/result.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// The device's JSON texts arrive as an unframed byte stream cut at arbitrary
// points. receiveChunk() puts them together and reads the two events the
// tool acts on. It does no I/O: the caller echoes, logs and applies.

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

struct ReceiveResult
{
    enum class Event { None, GetKey, ConfigDone };

    // The chunk as text, one character per byte: the console echo.
    QString text;
    // Parse and field errors, in order: the diagnostic log.
    QStringList diagnostics;
    Event event = Event::None;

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

ReceiveResult receiveChunk(ReceiveState &state, QByteArrayView chunk);

// The key text that a "key" hex text carries: its bytes decoded as UTF-8.
Result<QString> decodeDeviceKey(const QString &hexKey);
