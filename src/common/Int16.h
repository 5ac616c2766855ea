#pragma once

#include "common/Errors.h"

#include <cstdint>

// A signed 16-bit counter or position. Leaving -32768..32767 throws OverflowError
// instead of wrapping, so a card with too many files fails cleanly.
class Int16 {
public:
    constexpr Int16() = default;
    constexpr Int16(long long v) : value_(checked(v)) {}

    constexpr int value() const { return value_; }
    constexpr operator int() const { return value_; }

    constexpr Int16 &operator+=(long long d)
    {
        value_ = checked(value_ + d);
        return *this;
    }
    constexpr Int16 &operator++() { return *this += 1; }

private:
    static constexpr std::int16_t checked(long long v)
    {
        if (v < INT16_MIN || v > INT16_MAX)
            throw OverflowError();
        return static_cast<std::int16_t>(v);
    }

    std::int16_t value_ = 0;
};
