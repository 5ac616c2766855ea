// Lays arbitrary bytes out as each family's identification file on a card folder and reads
// the card: whatever identification gives must be a usable serial number or nothing.
#include "card/DeviceIdentification.h"
#include "card/SerialRules.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

struct Layout {
    const char *file;
    const char *extra; // a second file the family needs, or nullptr
    const char *extraContent;
};

// ResMed 10, ResMed 11, DeVilbiss, Philips System One, DreamStation.
constexpr Layout layouts[] = {
    {"Identification.tgt", nullptr, nullptr},
    {"Identification.json", nullptr, nullptr},
    {"SL/SET1", nullptr, nullptr},
    {"P-Series/P1/properties.txt", nullptr, nullptr},
    {"P-Series/DEV1/PROP.TXT", "P-Series/last.txt", "DEV1\r\n"},
};

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.section('/', 0, -2));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The readers of the newer cards, on their own.
    const QString json = SerialRules::resMed11(bytes);
    const QString prop = SerialRules::dreamStation(bytes);
    if (json.size() > bytes.size() || prop.size() > bytes.size())
        __builtin_trap();

    for (const Layout &layout : layouts) {
        QTemporaryDir card;
        const QString root = card.path() + '/';
        write(root + layout.file, bytes);
        if (layout.extra)
            write(root + layout.extra, layout.extraContent);
        const QString serial = IdentificaEquipamento(root);
        if (!serial.isEmpty() && !SerialRules::usable(serial))
            __builtin_trap();
    }
    return 0;
}
