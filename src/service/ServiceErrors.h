#pragma once

#include <cstdint>

// Numeric codes of failed service calls. The first four are the connection failures after
// which the endpoint selection tries the second endpoint; the rest are the program's own.
namespace ServiceErrors {

constexpr std::uint32_t HostNotFound = 0x80072AF9;       // Windows Sockets 11001
constexpr std::uint32_t ConnectionRefused = 0x8007274D;  // Windows Sockets 10061
constexpr std::uint32_t ConnectionTimedOut = 0x8007274C; // Windows Sockets 10060
// The connection was made, then closed or broken before an HTTP answer arrived.
constexpr std::uint32_t ConnectionBroken = 0x80044307;

constexpr std::uint32_t TransportFailed = 0x80044310; // any other failure of the transport
constexpr std::uint32_t HttpStatus = 0x80044311;      // an HTTP status other than 200
constexpr std::uint32_t SoapFault = 0x80044312;       // the service answered with a fault
constexpr std::uint32_t BadAnswer = 0x80044313;       // not a well-formed, usable SOAP answer
constexpr std::uint32_t AnswerTooLarge = 0x80044314;  // over 1 MiB
// A SOAP answer whose response element holds no value (an .asmx service's null result).
constexpr std::uint32_t EmptyAnswer = 0x80044315;

// What a code means, in the words the failure's details use.
constexpr const char *meaning(std::uint32_t code)
{
    switch (code) {
    case HostNotFound:
        return "endereço do serviço não encontrado";
    case ConnectionRefused:
        return "conexão recusada pelo serviço";
    case ConnectionTimedOut:
        return "o serviço não respondeu a tempo";
    case ConnectionBroken:
        return "conexão interrompida antes da resposta";
    case TransportFailed:
        return "falha de comunicação com o serviço";
    case HttpStatus:
        return "o serviço respondeu com um erro HTTP";
    case SoapFault:
        return "o serviço respondeu com uma falha SOAP";
    case BadAnswer:
        return "resposta do serviço inválida";
    case AnswerTooLarge:
        return "resposta do serviço grande demais";
    case EmptyAnswer:
        return "resposta do serviço sem valor";
    default:
        return "erro do serviço";
    }
}

constexpr bool isConnectionFailure(std::uint32_t code)
{
    return code == HostNotFound || code == ConnectionRefused || code == ConnectionTimedOut ||
           code == ConnectionBroken;
}

} // namespace ServiceErrors
