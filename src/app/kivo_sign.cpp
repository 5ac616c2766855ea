// kivo-sign: the operator's tool for signed releases of the update program.
//
//   kivo-sign keygen SECRET_KEY_FILE   makes a key pair; keeps the secret key in the file
//                                      (readable by its owner alone) and prints the line
//                                      for the settings' [update] section
//   kivo-sign sign SECRET_KEY_FILE PROGRAM
//                                      writes PROGRAM.sig beside PROGRAM
//   kivo-sign verify PUBLIC_KEY PROGRAM
//                                      exits 0 when PROGRAM.sig is PUBLIC_KEY's signature
#include "service/UpdateSignature.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: kivo-sign keygen SECRET_KEY_FILE\n"
               "       kivo-sign sign SECRET_KEY_FILE PROGRAM\n"
               "       kivo-sign verify PUBLIC_KEY PROGRAM\n",
               stderr);
    return 2;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "kivo-sign: %s\n", qPrintable(message));
    return 1;
}

bool writePrivately(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return file.write(bytes) == bytes.size() && file.commit();
}

int keygen(const QString &secretFile)
{
    if (QFile::exists(secretFile))
        return fail(secretFile + " exists already; it is never overwritten");
    const UpdateSignature::KeyPair pair = UpdateSignature::makeKeyPair();
    if (pair.secretKey.isEmpty() || !writePrivately(secretFile, pair.secretKey))
        return fail("cannot write " + secretFile);
    std::printf("[update]\npublic_key=%s\n", qPrintable(pair.publicKeyBase64));
    return 0;
}

int sign(const QString &secretFile, const QString &program)
{
    QFile secret(secretFile);
    if (!secret.open(QIODevice::ReadOnly))
        return fail("cannot read " + secretFile);
    const QByteArray signature = UpdateSignature::sign(program, secret.read(1024));
    if (signature.isEmpty())
        return fail("cannot sign " + program + " with " + secretFile);
    QSaveFile out(program + UpdateSignature::suffix);
    if (!out.open(QIODevice::WriteOnly) || out.write(signature) != signature.size() || !out.commit())
        return fail("cannot write " + program + UpdateSignature::suffix);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == "keygen")
        return keygen(args[1]);
    if (args.size() == 3 && args[0] == "sign")
        return sign(args[1], args[2]);
    if (args.size() == 3 && args[0] == "verify")
        return UpdateSignature::verify(args[2], args[2] + UpdateSignature::suffix, args[1])
                   ? 0
                   : fail("the signature of " + args[2] + " does not verify");
    return usage();
}
