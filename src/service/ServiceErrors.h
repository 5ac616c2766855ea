#pragma once

#include <cstdint>

// Numeric codes of failed service calls. The first four are the connection failures after
// which the endpoint selection tries the second endpoint; the rest are the program's own.
namespace ServiceErrors {

constexpr std::uint32_t HostNotFound = 0x80072AF9;      // Windows Sockets 11001
constexpr std::uint32_t ConnectionRefused = 0x8007274D; // Windows Sockets 10061
constexpr std::uint32_t ConnectionTimedOut = 0x8007274C; // Windows Sockets 10060
// The connection was made, then closed or broken before an HTTP answer arrived.
constexpr std::uint32_t ConnectionBroken = 0x80044307;

constexpr std::uint32_t TransportFailed = 0x80044310; // any other failure of the transport
constexpr std::uint32_t HttpStatus = 0x80044311;      // an HTTP status other than 200
constexpr std::uint32_t SoapFault = 0x80044312;       // the service answered with a fault
constexpr std::uint32_t BadAnswer = 0x80044313;       // not a well-formed, usable SOAP answer
constexpr std::uint32_t AnswerTooLarge = 0x80044314;  // over 1 MiB

constexpr bool isConnectionFailure(std::uint32_t code)
{
    return code == HostNotFound || code == ConnectionRefused || code == ConnectionTimedOut ||
           code == ConnectionBroken;
}

} // namespace ServiceErrors
