/*
 * Test side of the SOAP test service. It starts the Python script through PeerProcess and talks to
 * it only through files in a temporary folder. answer rewrites the answers file the script reads.
 * requests parses the JSON-lines log the script appends, one object per received request, and
 * calls filters that log by method. unresolvableEndpoint and refusingEndpoint give URLs that fail
 * at name lookup and at connection.
 */
#include "SoapService.h"

#include "PeerProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <QTcpServer>

SoapService::SoapService()
    : peer_("soap_service.py",
            {"--answers", work_.filePath("answers.json"), "--log", work_.filePath("requests.jsonl"),
             "--namespace", namespaceUri},
            work_.filePath("port"))
{
}

QString SoapService::endpoint(const QString &path) const
{
    return QString("http://127.0.0.1:%1%2").arg(peer_.port()).arg(path);
}

ServiceSettings SoapService::settings() const
{
    return {namespaceUri, endpoint(primaryPath), endpoint(backupPath)};
}

void SoapService::answer(const QJsonObject &answers)
{
    QFile file(work_.filePath("answers.json"));
    // WriteOnly truncates the file, so the new answers replace all earlier ones.
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(answers).toJson());
}

QList<QJsonObject> SoapService::requests() const
{
    QList<QJsonObject> result;
    QFile file(work_.filePath("requests.jsonl"));
    // No log file yet means no requests were received.
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            result << QJsonDocument::fromJson(line).object();
    return result;
}

QList<QStringList> SoapService::calls(const QString &method) const
{
    QList<QStringList> result;
    for (const QJsonObject &request : requests()) {
        if (request["method"].toString() != method)
            continue;
        QStringList parameters;
        for (const QJsonValue &p : request["parameters"].toArray())
            parameters << p["name"].toString() + '=' + p["value"].toString();
        result << parameters;
    }
    return result;
}

QString unresolvableEndpoint()
{
    // The .invalid top-level domain is reserved and never resolves.
    return "http://kivo-dyn.invalid:8888/kivo/ws/VazudideVeroz.asmx";
}

QString refusingEndpoint()
{
    // A port that was free a moment ago: nothing listens there.
    QTcpServer listener;
    // The listener is closed at once, so nothing accepts connections on this port until something
    // else binds it.
    listener.listen(QHostAddress::LocalHost);
    const int port = listener.serverPort();
    listener.close();
    return QString("http://127.0.0.1:%1/kivo/ws/VazudideVeroz.asmx").arg(port);
}
