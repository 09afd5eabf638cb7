// The pin editor's form: a payload (as a file may hold it) on one of the
// chips, then a run of picks, each either a choice of a row's menu or any
// text handed to the row.
//
// Input: chip selector byte, payload length byte, the payload bytes, then
// picks of two bytes (row, choice); a choice byte of 255 takes the next
// piece (FuzzPieces) as the picked text.

#include "fuzzcheck.h"

#include "model/pinform.h"

namespace {

const QString chips[] = {QStringLiteral("ESP8266"), QStringLiteral("ESP32"), QStringLiteral("ESP32C3"),
                         QStringLiteral("ESP32S3"), QStringLiteral("ESP32H2")};

QStringList titles(const QList<PinRow> &rows)
{
    QStringList list;
    for (const PinRow &row : rows)
        list << row.title;
    return list;
}

void checkRows(const QList<PinRow> &rows, const Payload &payload)
{
    for (const PinRow &row : rows) {
        FUZZ_CHECK(row.byte >= 1 && row.byte <= 6); // byte 0, the type code, is never edited
        FUZZ_CHECK(!row.title.isEmpty());
        if (row.byte < payload.size() || row.rule == PinRule::RelayLevel)
            FUZZ_CHECK(!row.current.isEmpty());
        else
            FUZZ_CHECK(row.current.isEmpty());
        if (!row.pins)
            FUZZ_CHECK(!row.choices.isEmpty());
    }
}

// One pick: the payload keeps its length and only the row's byte changes.
Payload pick(const Payload &payload, const PinRow &row, const QString &picked, bool listed)
{
    const std::optional<Payload> changed = applyPick(payload, row, picked);
    if (row.byte >= payload.size()) {
        FUZZ_CHECK(!changed);
        return payload;
    }
    // Every choice a menu lists can be stored.
    if (listed)
        FUZZ_CHECK_WHY(changed, row.title + QStringLiteral(": ") + picked);
    if (!changed)
        return payload;
    FUZZ_CHECK(changed->size() == payload.size());
    for (qsizetype i = 0; i < payload.size(); ++i) {
        const int value = changed->at(i);
        FUZZ_CHECK(value >= 0 && value <= 255);
        if (i != row.byte)
            FUZZ_CHECK(value == payload.at(i));
    }
    // What the sheet writes back decodes to what it holds.
    FUZZ_CHECK(hexStringToList(byteListToHexString(*changed)) == *changed);
    return *changed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input = fuzzBytes(data, size);
    if (input.size() < 2)
        return 0;
    const QString &chip = chips[static_cast<unsigned char>(input[0]) % std::size(chips)];
    const qsizetype length = qMin<qsizetype>(static_cast<unsigned char>(input[1]) % 12, input.size() - 2);
    Payload stored;
    for (qsizetype i = 0; i < length; ++i)
        stored << static_cast<unsigned char>(input[2 + i]);

    Payload payload = extendForEditing(stored);
    FUZZ_CHECK(payload.size() == (stored.size() < 6 ? stored.size() + 2 : stored.size()));
    FUZZ_CHECK(payload.mid(0, stored.size()) == stored);

    const QList<PinRow> rows = pinFormRows(payload, chip);
    checkRows(rows, payload);
    const QStringList layout = titles(rows);

    const QByteArrayView picks = input.sliced(2 + length);
    qsizetype at = 0;
    while (!rows.isEmpty() && at + 1 < picks.size()) {
        const PinRow &row = rows.at(static_cast<unsigned char>(picks[at]) % rows.size());
        const int choice = static_cast<unsigned char>(picks[at + 1]);
        at += 2;
        if (choice == 255 || row.choices.isEmpty()) {
            FuzzPieces text(picks.sliced(at));
            const QByteArrayView piece = text.atEnd() ? QByteArrayView() : text.next();
            at += piece.size() + 1;
            payload = pick(payload, row, QString::fromUtf8(piece), false);
        } else {
            payload = pick(payload, row, row.choices.at(choice % row.choices.size()), true);
        }
        // A pick never changes which rows the sheet shows.
        const QList<PinRow> after = pinFormRows(payload, chip);
        FUZZ_CHECK(titles(after) == layout);
        checkRows(after, payload);
    }
    return 0;
}
