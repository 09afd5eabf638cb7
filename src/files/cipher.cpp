/*
 * Enciphers and deciphers text with a key and IV handed in by the caller. encryptString() goes
 * from text through UTF-8, padding and AES to Base64; decryptString() takes these steps backwards
 * and stops at the first stage that fails. Both check the key and IV sizes first and share
 * aesCtr(), which leaves the padding to them. No state is kept between calls.
 */
#include "files/cipher.h"

#include <QStringDecoder>

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr int BlockSize = 16;

// Strict standard Base64: the alphabet A-Z a-z 0-9 + /, whole groups of four,
// "=" only as the final padding. Anything else is not a file of ours. Qt's
// strict decoding refuses the rest but takes a last group cut short.
Result<QByteArray> strictBase64(const QString &text)
{
    // An empty text passes, as 0 is a multiple of 4, and decodes to no bytes; decryptString()
    // refuses that later.
    if (text.size() % 4 != 0)
        return Failure{QStringLiteral("Invalid Base64 text: length %1 is not a multiple of 4").arg(text.size())};
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    switch (decoded.decodingStatus) {
    case QByteArray::Base64DecodingStatus::Ok:
        return decoded.decoded;
    case QByteArray::Base64DecodingStatus::IllegalCharacter:
        return Failure{QStringLiteral("Invalid Base64 text: a character outside the alphabet")};
    case QByteArray::Base64DecodingStatus::IllegalPadding:
        return Failure{QStringLiteral("Invalid Base64 text: misplaced padding")};
    case QByteArray::Base64DecodingStatus::IllegalInputLength:
        break;
    }
    return Failure{QStringLiteral("Invalid Base64 text")};
}

// Must run before aesCtr(): OpenSSL gets bare pointers without lengths and reads 32 and 16 bytes
// through them, so a shorter array would be read past its end.
Result<void> checkKey(const QByteArray &key, const QByteArray &iv)
{
    if (key.size() != 32)
        return Failure{QStringLiteral("The file key must be 32 bytes, not %1").arg(key.size())};
    if (iv.size() != BlockSize)
        return Failure{QStringLiteral("The file IV must be 16 bytes, not %1").arg(iv.size())};
    return {};
}

// AES-256-CTR, the same operation both ways. OpenSSL's CTR mode counts the
// whole 16-byte block as one big-endian number, wrapping at the top.
Result<QByteArray> aesCtr(const QByteArray &input, const QByteArray &key, const QByteArray &iv)
{
    const Failure couldNotRun{QStringLiteral("The cipher could not run")};
    // The deleter frees the context on each of the returns below.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                           &EVP_CIPHER_CTX_free);
    if (!context)
        return couldNotRun;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, keyBytes, ivBytes) != 1)
        return couldNotRun;
    // CTR is a stream mode, so the output is as long as the input and OpenSSL adds no padding: 32
    // bytes in, 32 bytes out.
    QByteArray output(input.size(), Qt::Uninitialized);
    int written = 0;
    if (EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char *>(output.data()), &written,
                          reinterpret_cast<const unsigned char *>(input.constData()), int(input.size()))
        != 1)
        return couldNotRun;
    int finalWritten = 0;
    if (EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char *>(output.data()) + written, &finalWritten)
        != 1)
        return couldNotRun;
    output.truncate(written + finalWritten);
    return output;
}

} // namespace

Result<QString> encryptString(const QString &plain, const QByteArray &key, const QByteArray &iv)
{
    if (Result<void> usable = checkKey(key, iv); !usable)
        return usable.error();
    QByteArray bytes = plain.toUtf8();
    // The pad is 1 to 16 bytes, each holding the pad's length: 20 bytes get 12 bytes of value 12,
    // and 16 bytes get a whole block of value 16. As there is always a pad, decryptString() can
    // rely on the last byte.
    const int pad = BlockSize - int(bytes.size() % BlockSize);
    bytes.append(pad, char(pad));
    const Result<QByteArray> cipher = aesCtr(bytes, key, iv);
    if (!cipher)
        return cipher.error();
    return QString::fromLatin1(cipher->toBase64());
}

Result<QString> decryptString(const QString &base64, const QByteArray &key, const QByteArray &iv)
{
    if (Result<void> usable = checkKey(key, iv); !usable)
        return usable.error();
    const Result<QByteArray> cipher = strictBase64(base64);
    if (!cipher)
        return cipher.error();
    if (cipher->size() % BlockSize != 0)
        return Failure{QLatin1StringView(CipherError::BlockSize)};
    // A written file always holds at least the pad block.
    if (cipher->isEmpty())
        return Failure{QLatin1StringView(CipherError::BadPadding)};
    Result<QByteArray> plain = aesCtr(*cipher, key, iv);
    if (!plain)
        return plain.error();
    const int pad = static_cast<unsigned char>(plain->back());
    // The range check comes first because it bounds the loop: at least 16 bytes are present, so
    // stepping back up to 16 from the end stays inside. Then the last `pad` bytes must all agree:
    // an ending of 3 3 3 passes and loses three bytes, while 2 3 3 fails.
    bool padded = pad >= 1 && pad <= BlockSize;
    for (int i = 1; padded && i <= pad; ++i)
        padded = static_cast<unsigned char>((*plain)[plain->size() - i]) == pad;
    if (!padded)
        return Failure{QLatin1StringView(CipherError::BadPadding)};
    plain->chop(pad);
    // QString::fromUtf8 puts U+FFFD in place of each invalid sequence.
    return QString::fromUtf8(*plain);
}
