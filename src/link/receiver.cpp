#include "link/receiver.h"

#include "model/deviceentry.h"
#include "model/payload.h"

#include <QStringDecoder>

using nlohmann::ordered_json;

namespace {

// The chunk's text holds one character per byte; the JSON parser reads
// UTF-8, so a byte above 0x7F (boot noise) is handed over as the character
// it stands for instead of breaking the parse.
Result<ordered_json> parseText(const QString &text)
{
    return parseJson(text.toUtf8());
}

void resetCollection(ReceiveState &state)
{
    state.buffer.clear();
    state.parts = 0;
    state.collecting = false;
}

// The failure ending: the reason goes to the diagnostic log, and a
// collection that keeps failing is given up.
void fail(ReceiveState &state, ReceiveResult &result, const QString &reason)
{
    result.diagnostics << reason;
    if (state.parts > MaxCollectedParts)
        resetCollection(state);
}

std::optional<QString> textMember(const ordered_json &message, const char *name)
{
    const auto it = message.find(name);
    if (it == message.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string &>());
}

void readGetKey(ReceiveState &state, ReceiveResult &result, const ordered_json &message)
{
    resetCollection(state);
    result.event = ReceiveResult::Event::GetKey;

    result.ct = textMember(message, "ct");
    if (!result.ct)
        return fail(state, result, QStringLiteral("getkey: \"ct\" is missing or not text"));
    result.deviceKey = textMember(message, "key");
    if (!result.deviceKey)
        return fail(state, result, QStringLiteral("getkey: \"key\" is missing or not text"));

    const Result<QString> keyText = decodeDeviceKey(*result.deviceKey);
    if (!keyText)
        return fail(state, result, keyText.error().reason);
    // Part 0 is the device id, part 1 the MAC; further parts are not used.
    const QStringList parts = keyText->split(u'-');
    if (parts.size() < 2)
        return fail(state, result, QStringLiteral("getkey: the key has fewer than two parts"));
    result.deviceId = parts[0];
    result.mac = parts[1];
    result.keyText = *keyText;
}

} // namespace

Result<QString> decodeDeviceKey(const QString &hexKey)
{
    const std::optional<Payload> bytes = hexStringToList(hexKey);
    if (!bytes)
        return Failure{QStringLiteral("getkey: the key is not hex text")};
    QByteArray raw;
    raw.reserve(bytes->size());
    for (const int byte : *bytes)
        raw.append(char(byte));
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(raw);
    if (decoder.hasError())
        return Failure{QStringLiteral("getkey: the key is not UTF-8 text")};
    return text;
}

ReceiveResult receiveChunk(ReceiveState &state, QByteArrayView chunk)
{
    ReceiveResult result;
    result.text = QString::fromLatin1(chunk);

    // Only a JSON object counts as a whole message on its own. A piece cut
    // from the middle of a message can be valid JSON too (the digits of a
    // key parse as a number); treating it as a message would throw away the
    // text being collected and lose the answer.
    Result<ordered_json> message = parseText(result.text);
    if (message && message->is_object()) {
        state.buffer.clear();
    } else {
        result.diagnostics << (message ? QStringLiteral("a chunk that is not a JSON object") : message.error().reason);
        if (!state.collecting && !chunk.isEmpty() && chunk.front() == '{')
            state.collecting = true;
        if (!state.collecting)
            return result; // dropped: echoed only
        state.buffer += result.text;
        ++state.parts;
        message = parseText(state.buffer);
        if (!message) {
            fail(state, result, message.error().reason);
            return result;
        }
        // The collected text is used up once it has become a message. Kept,
        // it would sit in front of the device's next message, so that one
        // could never parse and would be lost with it (a message of another
        // event leaves the collection running).
        state.buffer.clear();
    }

    if (!message->is_object()) {
        fail(state, result, QStringLiteral("the collected text is not a JSON object"));
        return result;
    }
    const std::optional<QString> event = textMember(*message, "event");
    if (event && *event == QLatin1StringView("getkey")) {
        readGetKey(state, result, *message);
    } else if (event && *event == QLatin1StringView("configdone")) {
        resetCollection(state);
        result.event = ReceiveResult::Event::ConfigDone;
    }
    // Any other event, or none, is ignored and the collection stays as it is.
    return result;
}
