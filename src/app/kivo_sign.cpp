// kivo-sign: the operator's tool for signed releases of the update program and signed
// device settings.
//
//   kivo-sign keygen SECRET_KEY_FILE   makes a key pair; keeps the secret key in the file
//                                      (readable by its owner alone) and prints the line
//                                      for the settings' [update] section
//   kivo-sign sign SECRET_KEY_FILE PROGRAM
//                                      writes PROGRAM.sig beside PROGRAM
//   kivo-sign verify PUBLIC_KEY PROGRAM
//                                      exits 0 when PROGRAM.sig is PUBLIC_KEY's signature
//   kivo-sign sign-update SECRET_KEY_FILE PROGRAM VERSION PLATFORM
//                                      writes PROGRAM.manifest (the version, the platform,
//                                      "windows-x64" or "linux-x64", the size and SHA-256)
//                                      and PROGRAM.manifest.sig beside PROGRAM
//   kivo-sign sign-settings SECRET_KEY_FILE SETTINGS_FOLDER SERIAL
//                                      writes SETTINGS.manifest (the serial, today's date
//                                      and every file's size and SHA-256) and
//                                      SETTINGS.manifest.sig beside the folder
#include "service/SettingsManifest.h"
#include "service/UpdateManifest.h"
#include "service/UpdateSignature.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

int usage()
{
    std::fputs("usage: kivo-sign keygen SECRET_KEY_FILE\n"
               "       kivo-sign sign SECRET_KEY_FILE PROGRAM\n"
               "       kivo-sign verify PUBLIC_KEY PROGRAM\n"
               "       kivo-sign sign-update SECRET_KEY_FILE PROGRAM VERSION PLATFORM\n"
               "       kivo-sign sign-settings SECRET_KEY_FILE SETTINGS_FOLDER SERIAL\n",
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

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

std::optional<QByteArray> readSecretKey(const QString &secretFile)
{
    QFile secret(secretFile);
    if (!secret.open(QIODevice::ReadOnly))
        return std::nullopt;
    return secret.read(1024);
}

int sign(const QString &secretFile, const QString &program)
{
    const auto secret = readSecretKey(secretFile);
    if (!secret)
        return fail("cannot read " + secretFile);
    const QByteArray signature = UpdateSignature::sign(program, *secret);
    if (signature.isEmpty())
        return fail("cannot sign " + program + " with " + secretFile);
    if (!writeFile(program + UpdateSignature::suffix, signature))
        return fail("cannot write " + program + UpdateSignature::suffix);
    return 0;
}

// Writes `manifest` to `path` and its signature beside it.
int writeSigned(const QString &secretFile, const QString &path, const QByteArray &manifest)
{
    const auto secret = readSecretKey(secretFile);
    if (!secret)
        return fail("cannot read " + secretFile);
    const QByteArray signature = UpdateSignature::signBytes(manifest, *secret);
    if (signature.isEmpty())
        return fail("cannot sign with " + secretFile);
    if (!writeFile(path, manifest) || !writeFile(path + UpdateSignature::suffix, signature))
        return fail("cannot write " + path + " or its signature");
    return 0;
}

int signUpdate(const QString &secretFile, const QString &program, const QString &version,
               const QString &platform)
{
    if (!isKnownPlatform(platform))
        return fail("the platform is windows-x64 or linux-x64, not " + platform);
    if (!QFileInfo(program).isFile())
        return fail("cannot read " + program);
    const auto manifest = UpdateManifest::describe(program, version, platform);
    if (!manifest)
        return fail("the version is dotted decimal numbers, such as 2.10, not " + version);
    return writeSigned(secretFile, program + UpdateManifest::suffix, manifest->text());
}

int signSettings(const QString &secretFile, const QString &folder, const QString &serial)
{
    if (!QFileInfo(folder).isDir())
        return fail(folder + " is no folder");
    const auto manifest = SettingsManifest::describe(folder, serial, QDate::currentDate());
    if (!manifest)
        return fail("cannot describe " + folder + " for " + serial +
                    ": it must hold at least one readable file, each named without line breaks, "
                    "backslashes or colons, and the serial only letters, digits, '-' and '_'");
    const QString beside = QFileInfo(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
                               .dir()
                               .filePath(SettingsManifest::fileName);
    return writeSigned(secretFile, beside, manifest->text());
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
    if (args.size() == 5 && args[0] == "sign-update")
        return signUpdate(args[1], args[2], args[3], args[4]);
    if (args.size() == 4 && args[0] == "sign-settings")
        return signSettings(args[1], args[2], args[3]);
    if (args.size() == 3 && args[0] == "verify")
        return UpdateSignature::verify(args[2], args[2] + UpdateSignature::suffix, args[1])
                   ? 0
                   : fail("the signature of " + args[2] + " does not verify");
    return usage();
}
