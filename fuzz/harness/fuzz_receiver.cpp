// The receive handler: a device's byte stream, cut into reads, through one
// receive state.

#include "fuzzcheck.h"

#include "link/receiver.h"
#include "model/payload.h"

namespace {

void checkEvent(const ReceiveEvent &event)
{
    // Fields come in the order a "getkey" answer sets them, and only with it.
    if (event.kind != ReceiveEvent::Kind::GetKey)
        FUZZ_CHECK(!event.ct && !event.deviceKey && !event.deviceId && !event.mac && !event.keyText);
    if (event.deviceKey)
        FUZZ_CHECK(event.ct);
    if (event.deviceId || event.mac)
        FUZZ_CHECK(event.deviceKey && event.deviceId && event.mac);
    // An identity is complete only with all four fields, and they are the
    // ones its key carries.
    if (event.identityComplete()) {
        FUZZ_CHECK(event.ct && event.deviceKey && event.deviceId && event.mac);
        const Result<QString> decoded = decodeDeviceKey(*event.deviceKey);
        FUZZ_CHECK(decoded && event.keyText && *decoded == *event.keyText);
        const QStringList parts = event.keyText->split(u'-');
        FUZZ_CHECK(parts.size() >= 2 && parts[0] == *event.deviceId && parts[1] == *event.mac);
    } else {
        FUZZ_CHECK(!event.deviceId && !event.mac);
    }
}

// `before` is the collected text before the chunk.
void checkResult(const ReceiveState &state, const ReceiveResult &result, QByteArrayView chunk, const QString &before)
{
    // The console echo is the chunk, one character per byte.
    FUZZ_CHECK(result.text == QString::fromLatin1(chunk));
    for (const ReceiveEvent &event : result.events)
        checkEvent(event);

    // Each message ends with its "}", and the collection never holds a whole
    // one from an earlier read: a read without "}" completes nothing. Every
    // message handled used at least one "{" and one "}" of the text.
    if (!chunk.contains('}'))
        FUZZ_CHECK(result.events.isEmpty());
    const QString seen = before + result.text;
    FUZZ_CHECK(result.events.size() <= seen.count(u'{') && result.events.size() <= seen.count(u'}'));

    // What is held after the read: nothing, the collected text with the
    // chunk appended, or the start of a next message that followed whole
    // ones in this chunk (a collection of one part).
    if (state.buffer != seen && !state.buffer.isEmpty()) {
        FUZZ_CHECK_WHY(result.text.endsWith(state.buffer) && state.buffer.size() < result.text.size(),
                       QStringLiteral("the collected text changed other than by the chunk"));
        FUZZ_CHECK(state.buffer.startsWith(u'{') && state.collecting && state.parts == 1);
    }

    // Both events end the collection: after one, either nothing is held, or
    // only a message that started after it in the same chunk is.
    if (!result.events.isEmpty()) {
        if (state.buffer.isEmpty())
            FUZZ_CHECK(!state.collecting && state.parts == 0);
        else
            FUZZ_CHECK(state.collecting && state.parts == 1 && state.buffer != seen);
    }
    // Outside a collection nothing is held.
    if (!state.collecting)
        FUZZ_CHECK(state.parts == 0 && state.buffer.isEmpty());
    FUZZ_CHECK(state.parts >= 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ReceiveState state;
    // How many chunks the collected text holds: the collection limit keeps
    // a broken message from growing without end.
    int held = 0;
    FuzzPieces pieces(fuzzBytes(data, size));
    while (!pieces.atEnd()) {
        const QByteArrayView chunk = pieces.next();
        const QString before = state.buffer;
        const ReceiveResult result = receiveChunk(state, chunk);
        checkResult(state, result, chunk, before);

        if (state.buffer.isEmpty())
            held = 0;
        else if (state.buffer == before + QString::fromLatin1(chunk))
            ++held;
        else
            held = 1; // the start of a next message, from this chunk only
        FUZZ_CHECK(held <= MaxCollectedParts);
        FUZZ_CHECK(state.parts >= held);
    }
    return 0;
}
