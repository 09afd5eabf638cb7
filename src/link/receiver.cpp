#include "link/receiver.h"

#include "link/objectsplit.h"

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

// The fields of a "getkey" answer, in the order they are set; the reason of
// the first field error, which stops the answer there.
std::optional<QString> readGetKey(ReceiveEvent &answer, const ordered_json &message)
{
    answer.ct = textMember(message, "ct");
    if (!answer.ct)
        return QStringLiteral("getkey: \"ct\" is missing or not text");
    answer.deviceKey = textMember(message, "key");
    if (!answer.deviceKey)
        return QStringLiteral("getkey: \"key\" is missing or not text");

    const Result<QString> keyText = decodeDeviceKey(*answer.deviceKey);
    if (!keyText)
        return keyText.error().reason;
    // Part 0 is the device id, part 1 the MAC; further parts are not used.
    const QStringList parts = keyText->split(u'-');
    if (parts.size() < 2)
        return QStringLiteral("getkey: the key has fewer than two parts");
    answer.deviceId = parts[0];
    answer.mac = parts[1];
    answer.keyText = *keyText;
    return std::nullopt;
}

// Both events end the collection, a broken answer included. Any other event,
// or none, is ignored and the collection stays as it is.
void handleMessage(ReceiveState &state, ReceiveResult &result, const ordered_json &message)
{
    const std::optional<QString> event = textMember(message, "event");
    if (event && *event == QLatin1StringView("getkey")) {
        resetCollection(state);
        ReceiveEvent answer;
        answer.kind = ReceiveEvent::Kind::GetKey;
        const std::optional<QString> failure = readGetKey(answer, message);
        result.events << answer;
        if (failure)
            fail(state, result, *failure);
    } else if (event && *event == QLatin1StringView("configdone")) {
        resetCollection(state);
        ReceiveEvent done;
        done.kind = ReceiveEvent::Kind::ConfigDone;
        result.events << done;
    }
}

// A collected text that does not parse may still hold whole messages: the
// device answers a late key request and confirms the configuration back to
// back, and one read then carries the end of one message and the next. Each
// whole object is handled in order; the start of a message still to come
// becomes the collection, anything else after them is dropped. False when
// the text holds no whole object, so that the collection goes on as it did.
bool handleObjects(ReceiveState &state, ReceiveResult &result)
{
    const QString collected = state.buffer;
    const ObjectSplit split = splitObjects(collected);
    if (split.objects.isEmpty())
        return false;
    for (const QStringView object : split.objects) {
        const Result<ordered_json> message = parseText(object.toString());
        if (message)
            handleMessage(state, result, *message);
        else
            result.diagnostics << message.error().reason;
    }
    // The collected text is used up. The partial message after it came with
    // this chunk, so it is a collection of one part; without one, nothing is
    // held, as outside a collection.
    if (split.rest.startsWith(u'{')) {
        state.buffer = split.rest.toString();
        state.parts = 1;
        state.collecting = true;
    } else {
        resetCollection(state);
    }
    return true;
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
            if (state.buffer.startsWith(u'{') && handleObjects(state, result))
                return result;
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
    handleMessage(state, result, *message);
    return result;
}
