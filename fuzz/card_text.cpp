// Feeds arbitrary identification-file bytes through the card-text reader and the three
// serial-number rules.
#include "card/CardText.h"
#include "card/SerialRules.h"
#include "common/Errors.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QString text;
    appendFields(text, reinterpret_cast<const char *>(data), qint64(size));
    for (auto rule : {SerialRules::resMed, SerialRules::philips, SerialRules::deVilbiss}) {
        try {
            const QString serial = rule(text);
            if (serial.size() > text.size())
                __builtin_trap();
        } catch (const OverflowError &) {
        }
    }
    return 0;
}
