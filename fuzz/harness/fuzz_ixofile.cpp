// The .ixo loader: the input as a file's text, and, when it is a JSON list,
// as a list saved and loaded again.

#include "fuzzcheck.h"

#include "files/cipher.h"
#include "files/ixofile.h"

namespace {

// A key and IV for the run, made up here: the harness reads no settings.
const QByteArray &fileKey()
{
    static const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"
                                                      "f0e1d2c3b4a5968778695a4b3c2d1e0f");
    return key;
}

const QByteArray &fileIv()
{
    static const QByteArray iv = QByteArray::fromHex("a1b2c3d4e5f60718293a4b5c6d7e8f90");
    return iv;
}

// Saved, then loaded: the same list, member by member, in the same order.
void checkRoundTrip(const DeviceList &list)
{
    const Result<QString> saved = deviceListToIxo(list, fileKey(), fileIv());
    FUZZ_CHECK_WHY(saved, saved.error().reason);
    // The size the format fixes: whole cipher blocks, as Base64.
    const qsizetype plain = toCompactJson(deviceListToJson(list)).size();
    const qsizetype cipher = 16 * (plain / 16 + 1);
    FUZZ_CHECK(saved->size() == 4 * ((cipher + 2) / 3));
    const Result<QString> plainText = decryptString(*saved, fileKey(), fileIv());
    FUZZ_CHECK_WHY(plainText, plainText.error().reason);
    const Result<DeviceList> loaded = deviceListFromPlainText(*plainText);
    FUZZ_CHECK_WHY(loaded, loaded.error().reason);
    FUZZ_CHECK(*loaded == list);
    FUZZ_CHECK(toCompactJson(deviceListToJson(*loaded)) == toCompactJson(deviceListToJson(list)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input = fuzzBytes(data, size);

    // A file's text: loads or says why, and what loads saves and loads again.
    const Result<QString> plain = decryptString(QString::fromUtf8(input), fileKey(), fileIv());
    const Result<DeviceList> loaded = plain ? deviceListFromPlainText(*plain) : Result<DeviceList>(plain.error());
    if (loaded)
        checkRoundTrip(*loaded);
    else
        FUZZ_CHECK(!loaded.error().reason.isEmpty());

    // A list: survives a save and a load unchanged.
    if (const Result<nlohmann::ordered_json> json = parseJson(input); json) {
        if (const std::optional<DeviceList> list = deviceListFromJson(*json); list)
            checkRoundTrip(*list);
    }

    // Any text: the cipher gives it back.
    const QString text = QString::fromUtf8(input);
    const Result<QString> cipher = encryptString(text, fileKey(), fileIv());
    FUZZ_CHECK(cipher.ok());
    const Result<QString> again = decryptString(*cipher, fileKey(), fileIv());
    FUZZ_CHECK(again.ok() && *again == text);
    return 0;
}
