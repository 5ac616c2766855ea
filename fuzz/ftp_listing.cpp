// Feeds arbitrary bytes to both listing parsers; every name they give must be a single
// line, since names end up in FTP commands and local paths.
#include "transfer/FtpListing.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const auto &entries : {parseMlsd(text), parseList(text)})
        for (const FtpEntry &entry : entries)
            if (entry.name.contains('\n'))
                __builtin_trap();
    return 0;
}
