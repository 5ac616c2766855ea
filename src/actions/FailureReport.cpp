/*
 * Fills and renders failure reports: the exception being handled becomes one fact line, a report
 * becomes its phase line followed by its facts, and the log gets one timestamped entry per
 * failure.
 */
#include "actions/FailureReport.h"

#include "common/Errors.h"
#include "service/ServiceErrors.h"

#include <QDateTime>
#include <QFile>

FailureReport &FailureReport::addCurrentException()
{
    try {
        // Rethrowing the current exception lets the catch clauses below sort it by type; the first
        // that matches wins, so the most specific come first.
        throw;
    } catch (const ServiceError &e) {
        // The code is zero-padded to eight hex digits, e.g. 0x1f shows as 0000001f.
        add(QString("Serviço: código 0x%1 (%2); %3")
                .arg(e.code, 8, 16, QChar('0'))
                .arg(QString::fromUtf8(ServiceErrors::meaning(e.code)),
                     QString::fromUtf8(e.what())));
    } catch (const OverflowError &) {
        add("Cartão: mais de 32767 arquivos ou posições, além do que o programa conta");
    } catch (const FileSystemError &e) {
        add("Cartão: " + QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        add(QString::fromUtf8(e.what()));
    } catch (...) {
        add("falha desconhecida");
    }
    return *this;
}

QString FailureReport::text() const
{
    return (QStringList{"Fase: " + phase} + facts).join('\n');
}

void appendToFailureLog(const QString &logFile, const QString &sentence,
                        const FailureReport &report)
{
    if (logFile.isEmpty())
        return;
    QFile log(logFile);
    // Created readable by its owner alone: the details name the patient's files and server.
    if (!log.open(QIODevice::Append | QIODevice::Text,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return;
    const QString entry = QDateTime::currentDateTime().toString(Qt::ISODate) + ' ' + sentence +
                          '\n' + report.text() + "\n\n";
    log.write(entry.toUtf8());
}
