// The receive handler: a device's byte stream, cut into reads, through one
// receive state.

#include "fuzzcheck.h"

#include "link/receiver.h"
#include "model/payload.h"

namespace {

void checkResult(const ReceiveState &state, const ReceiveResult &result, QByteArrayView chunk)
{
    // The console echo is the chunk, one character per byte.
    FUZZ_CHECK(result.text == QString::fromLatin1(chunk));

    // Fields come in the order a "getkey" answer sets them, and only with it.
    if (result.event != ReceiveResult::Event::GetKey)
        FUZZ_CHECK(!result.ct && !result.deviceKey && !result.deviceId && !result.mac && !result.keyText);
    if (result.deviceKey)
        FUZZ_CHECK(result.ct);
    if (result.deviceId || result.mac)
        FUZZ_CHECK(result.deviceKey && result.deviceId && result.mac);
    // An identity is complete only with all four fields, and they are the
    // ones its key carries.
    if (result.identityComplete()) {
        FUZZ_CHECK(result.ct && result.deviceKey && result.deviceId && result.mac);
        const Result<QString> decoded = decodeDeviceKey(*result.deviceKey);
        FUZZ_CHECK(decoded && result.keyText && *decoded == *result.keyText);
        const QStringList parts = result.keyText->split(u'-');
        FUZZ_CHECK(parts.size() >= 2 && parts[0] == *result.deviceId && parts[1] == *result.mac);
    } else {
        FUZZ_CHECK(!result.deviceId && !result.mac);
    }

    // Both events end the collection.
    if (result.event != ReceiveResult::Event::None)
        FUZZ_CHECK(!state.collecting && state.parts == 0 && state.buffer.isEmpty());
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
        checkResult(state, result, chunk);

        if (state.buffer.isEmpty())
            held = 0;
        else if (state.buffer == before + QString::fromLatin1(chunk))
            ++held;
        else
            FUZZ_CHECK_WHY(false, QStringLiteral("the collected text changed other than by the chunk"));
        FUZZ_CHECK(held <= MaxCollectedParts);
        FUZZ_CHECK(state.parts >= held);
    }
    return 0;
}
