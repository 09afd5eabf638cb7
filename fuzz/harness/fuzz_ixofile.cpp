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
    const IxoText saved = deviceListToIxo(list, fileKey(), fileIv());
    FUZZ_CHECK_WHY(saved.text, saved.error);
    // The size the format fixes: whole cipher blocks, as Base64.
    const qsizetype plain = toCompactJson(deviceListToJson(list)).size();
    const qsizetype cipher = 16 * (plain / 16 + 1);
    FUZZ_CHECK(saved.text->size() == 4 * ((cipher + 2) / 3));
    const IxoList loaded = deviceListFromIxo(*saved.text, fileKey(), fileIv());
    FUZZ_CHECK_WHY(loaded.deviceList, loaded.error);
    FUZZ_CHECK(*loaded.deviceList == list);
    FUZZ_CHECK(toCompactJson(deviceListToJson(*loaded.deviceList)) == toCompactJson(deviceListToJson(list)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input = fuzzBytes(data, size);

    // A file's text: loads or says why, and what loads saves and loads again.
    const IxoList loaded = deviceListFromIxo(QString::fromUtf8(input), fileKey(), fileIv());
    if (loaded.deviceList) {
        FUZZ_CHECK(loaded.plain && loaded.error.isEmpty());
        checkRoundTrip(*loaded.deviceList);
    } else {
        FUZZ_CHECK(!loaded.error.isEmpty());
    }

    // A list: survives a save and a load unchanged.
    if (const std::optional<nlohmann::ordered_json> json = parseJson(input); json) {
        if (const std::optional<DeviceList> list = deviceListFromJson(*json); list)
            checkRoundTrip(*list);
    }

    // Any text: the cipher gives it back.
    const QString text = QString::fromUtf8(input);
    const CipherResult cipher = encryptString(text, fileKey(), fileIv());
    FUZZ_CHECK(cipher.ok());
    const CipherResult plain = decryptString(*cipher.text, fileKey(), fileIv());
    FUZZ_CHECK(plain.ok() && *plain.text == text);
    return 0;
}
