/*
 * Loads OpenSSL's libcrypto at run time and looks up the functions listed in LibCrypto. load()
 * does the work once, and libCrypto() hands out the one result; callers check ok() before using a
 * pointer.
 */
#include "files/libcrypto.h"

#include <QLibrary>

namespace {

// Sets `function`; names the first one missing in `error`.
template<typename Function>
void resolve(QLibrary &library, const char *name, Function *function, QString *error)
{
    *function = reinterpret_cast<Function>(library.resolve(name));
    // Keeps the first message, so later missing functions do not overwrite it.
    if (!*function && error->isEmpty())
        *error = QStringLiteral("OpenSSL's libcrypto has no function ") + QLatin1StringView(name);
}

LibCrypto load()
{
    LibCrypto crypto;
    // Never unloaded: the functions stay valid for the whole run.
    static QLibrary library;
#if defined(Q_OS_WIN)
    // The names of OpenSSL 3's own Windows builds.
    for (const QString &name : {QStringLiteral("libcrypto-3-x64"), QStringLiteral("libcrypto-3")}) {
        library.setFileName(name);
        if (library.load())
            break;
    }
#else
    library.setFileNameAndVersion(QStringLiteral("crypto"), 3);
    library.load();
#endif
    // On this return all function pointers are still null and only `error` is set.
    if (!library.isLoaded()) {
        crypto.error = QStringLiteral("OpenSSL's libcrypto 3 could not be loaded: ") + library.errorString();
        return crypto;
    }
    resolve(library, "EVP_CIPHER_CTX_new", &crypto.cipherContextNew, &crypto.error);
    resolve(library, "EVP_CIPHER_CTX_free", &crypto.cipherContextFree, &crypto.error);
    resolve(library, "EVP_aes_256_ctr", &crypto.aes256Ctr, &crypto.error);
    resolve(library, "EVP_EncryptInit_ex", &crypto.encryptInit, &crypto.error);
    resolve(library, "EVP_EncryptUpdate", &crypto.encryptUpdate, &crypto.error);
    resolve(library, "EVP_EncryptFinal_ex", &crypto.encryptFinal, &crypto.error);
    return crypto;
}

} // namespace

const LibCrypto &libCrypto()
{
    // C++ initialises a local static once, even when several threads arrive together. A failed
    // load is kept as well and is not tried again.
    static const LibCrypto crypto = load();
    return crypto;
}
