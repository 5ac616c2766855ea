#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// The few kinds of failure that end an operation and travel to the caller's error
// handling. Plain results (a boolean, an empty text, an FTP result other than 1) are
// return values, never exceptions.

struct FileSystemError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct FtpError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct OverflowError : std::overflow_error {
    OverflowError() : std::overflow_error("16-bit counter out of range") {}
};

// A failed service call, with the numeric code the callers tell apart.
struct ServiceError : std::runtime_error {
    ServiceError(std::uint32_t errorCode, const std::string &what)
        : std::runtime_error(what), code(errorCode)
    {
    }
    std::uint32_t code;
};
