#pragma once

#include <QString>

#include <openssl/evp.h>

// OpenSSL's libcrypto, loaded the first time the file cipher runs instead of
// when the program starts: the window and most commands never touch a file,
// and loading the library with its thousands of symbols costs every start a
// few milliseconds. The same library file as when linked (libcrypto.so.3 and
// its counterparts elsewhere) is used, so the system's updates apply.
struct LibCrypto
{
    decltype(&::EVP_CIPHER_CTX_new) cipherContextNew = nullptr;
    decltype(&::EVP_CIPHER_CTX_free) cipherContextFree = nullptr;
    decltype(&::EVP_aes_256_ctr) aes256Ctr = nullptr;
    decltype(&::EVP_EncryptInit_ex) encryptInit = nullptr;
    decltype(&::EVP_EncryptUpdate) encryptUpdate = nullptr;
    decltype(&::EVP_EncryptFinal_ex) encryptFinal = nullptr;

    // Why the library or one of its functions could not be found; empty
    // once all are there.
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// Loaded on the first call, from any thread; kept for the rest of the run.
const LibCrypto &libCrypto();
