/*
 * Turns FTP reply codes into Portuguese explanations for failure messages, and counts what one
 * operation exchanges with the server through libcurl's debug callback. countExchange receives
 * each header and data chunk libcurl reports and adds to the Exchange given as its user pointer:
 * commands sent, final reply lines other than 421, and data bytes. It also times the first reply
 * after each command.
 */
#include "transfer/FtpReplies.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// A final reply line is three digits and then a space, as in "226 Transfer complete". A
// continuation line such as "150-..." has '-' at index 3 and is not counted. The size test comes
// first so that short lines are never read past their end.
bool isFinalReplyLine(const char *data, size_t size)
{
    return size >= 4 && std::isdigit(uchar(data[0])) && std::isdigit(uchar(data[1])) &&
           std::isdigit(uchar(data[2])) && data[3] == ' ';
}

} // namespace

QString replyMeaning(long reply)
{
    switch (reply) {
    case 0:
        return "nenhuma resposta do servidor";
    case 421:
        return "serviço indisponível, conexão encerrada pelo servidor";
    case 425:
        return "não foi possível abrir a conexão de dados";
    case 426:
        return "conexão de dados encerrada, transferência abortada";
    case 450:
        return "arquivo indisponível no momento";
    case 451:
        return "ação abortada por erro local do servidor";
    case 452:
        return "espaço insuficiente no servidor";
    case 500:
    case 501:
    case 502:
        return "comando não reconhecido pelo servidor";
    case 530:
        return "login recusado (usuário ou senha)";
    case 550:
        return "arquivo ou pasta inexistente ou sem permissão";
    case 552:
        return "cota de armazenamento excedida";
    case 553:
        return "nome de arquivo não permitido";
    default:
        // Codes not listed above read as a server failure from 400 up (431, say), and as no error
        // below that.
        return reply >= 400 ? "falha informada pelo servidor" : "resposta sem erro";
    }
}

int countExchange(CURL *, curl_infotype type, char *data, size_t size, void *exchange)
{
    auto *counted = static_cast<Exchange *>(exchange);
    const auto now = std::chrono::steady_clock::now();
    // Each outgoing header call counts as one command and restarts the clock for its reply.
    if (type == CURLINFO_HEADER_OUT) {
        ++counted->commandsSent;
        counted->commandSentAt = now;
    } else if (type == CURLINFO_HEADER_IN && isFinalReplyLine(data, size) &&
               std::strncmp(data, "421", 3) != 0) {
        ++counted->repliesReceived;
        // The first reply after a command answers it (a 226 after the data answers none).
        if (counted->commandSentAt != std::chrono::steady_clock::time_point{}) {
            const qint64 took =
                std::chrono::duration_cast<std::chrono::nanoseconds>(now - counted->commandSentAt)
                    .count();
            counted->fastestReplyNs = std::min(counted->fastestReplyNs, took);
            counted->commandSentAt = {};
        }
    } else if (type == CURLINFO_DATA_IN || type == CURLINFO_DATA_OUT)
        counted->dataBytes += qint64(size);
    return 0;
}
