#pragma once

#include "model/result.h"

#include <QByteArray>
#include <QString>

// The cipher of .ixo files: AES-256 in counter mode (a 128-bit big-endian
// counter starting at the IV), PKCS#7 padding to 16-byte blocks, standard
// Base64. Pure functions; the key (32 bytes) and IV (16 bytes) are passed in.

// Plain text (as UTF-8) to Base64 cipher text. Fails only on a key or IV of
// the wrong size.
Result<QString> encryptString(const QString &plain, const QByteArray &key, const QByteArray &iv);

// Base64 cipher text to plain text. Fails on text that is not strict Base64,
// a length that is not whole blocks, or bad padding (a wrong key or IV lands
// there too). Invalid UTF-8 becomes U+FFFD instead of failing.
Result<QString> decryptString(const QString &base64, const QByteArray &key, const QByteArray &iv);

namespace CipherError {
inline constexpr auto BlockSize = "Input data length must be a multiple of cipher's block size";
inline constexpr auto BadPadding = "Invalid or corrupted pad block";
} // namespace CipherError
