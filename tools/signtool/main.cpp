// Signs client program files for the update: Ed25519 signatures detached into "FILE.sig"
// (64 raw bytes). Keys are Base64 text: 32 raw bytes each.
//   signtool keygen PRIVATE_KEY_FILE PUBLIC_KEY_FILE
//   signtool sign PRIVATE_KEY_FILE FILE...
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <openssl/evp.h>

#include <cstdio>

namespace {

// A short write counts as failure, and the target file is replaced only when commit succeeds.
bool writeFile(const QString &name, const QByteArray &bytes)
{
    QSaveFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QByteArray readKey(const QString &name)
{
    QFile file(name);
    // Gives an empty array if the file cannot be opened. trimmed drops the newline that keygen
    // writes, and the caller checks that exactly 32 bytes were decoded.
    return file.open(QIODevice::ReadOnly) ? QByteArray::fromBase64(file.readAll().trimmed()) : QByteArray();
}

int keygen(const QString &privateFile, const QString &publicFile)
{
    // Returns null on failure, which the ok chain below checks first.
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    QByteArray privateKey(32, '\0');
    QByteArray publicKey(32, '\0');
    // size is an in/out length; both raw Ed25519 keys are 32 bytes, so the same variable serves
    // both calls.
    size_t size = 32;
    const bool ok = key
        && EVP_PKEY_get_raw_private_key(key, reinterpret_cast<unsigned char *>(privateKey.data()), &size) == 1
        && EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(publicKey.data()), &size) == 1
        && writeFile(privateFile, privateKey.toBase64() + '\n') && writeFile(publicFile, publicKey.toBase64() + '\n');
    // EVP_PKEY_free accepts null, so this runs even when generation failed.
    EVP_PKEY_free(key);
    if (!ok)
        std::fprintf(stderr, "signtool: cannot create the key pair\n");
    return ok ? 0 : 1;
}

int sign(const QString &privateFile, const QStringList &files)
{
    const QByteArray privateKey = readKey(privateFile);
    // The key is used only when exactly 32 bytes were decoded.
    EVP_PKEY *key = privateKey.size() == 32 ? EVP_PKEY_new_raw_private_key(
                        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(privateKey.constData()), 32)
                                            : nullptr;
    if (!key) {
        std::fprintf(stderr, "signtool: %s is not an Ed25519 private key\n", qPrintable(privateFile));
        return 1;
    }
    int status = 0;
    for (const QString &name : files) {
        QFile file(name);
        QByteArray signature(64, '\0');
        size_t size = 64;
        // Each file gets a fresh context. Ed25519 signs the whole message in one EVP_DigestSign
        // call, with no digest named.
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // A file that cannot be opened would otherwise be signed as empty data; isOpen makes it
        // fail instead.
        const bool ok = file.isOpen() && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1
            && EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &size,
                   reinterpret_cast<const unsigned char *>(data.constData()), data.size())
                == 1
            && writeFile(name + QStringLiteral(".sig"), signature);
        EVP_MD_CTX_free(ctx);
        if (!ok) {
            std::fprintf(stderr, "signtool: cannot sign %s\n", qPrintable(name));
            // A failure on one file does not stop the others, and the exit status is 1 if any file
            // failed.
            status = 1;
        }
    }
    EVP_PKEY_free(key);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // keygen needs exactly two file names and sign needs a key and at least one file; anything
    // else prints usage and exits with 2.
    if (args.size() == 3 && args[0] == QLatin1String("keygen"))
        return keygen(args[1], args[2]);
    if (args.size() >= 3 && args[0] == QLatin1String("sign"))
        return sign(args[1], args.mid(2));
    std::fprintf(stderr,
        "usage: signtool keygen PRIVATE_KEY_FILE PUBLIC_KEY_FILE\n"
        "       signtool sign PRIVATE_KEY_FILE FILE...\n");
    return 2;
}
