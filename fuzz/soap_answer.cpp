// Feeds arbitrary bytes to the reader of the service's answers.
#include "common/Errors.h"
#include "service/SoapCall.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        readSoapAnswer(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const ServiceError &) {
    }
    return 0;
}
