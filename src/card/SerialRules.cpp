#include "card/SerialRules.h"

#include "card/CardText.h"
#include "common/Int16.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace SerialRules {

// Line ends are not part of the card text, so the serial's last digit stands right before
// the next "#": the count runs up to it, and trimming takes any space away.
QString resMed(const QString &t)
{
    const Int16 c = findKey(t, "#SRN ", 1);
    if (c == 0)
        return {};
    const Int16 d = findKey(t, "#", Int16(c + 1));
    return sliceTrimmed(t, Int16(c + 5), Int16(d - c - 5));
}

QString philips(const QString &t)
{
    const Int16 c = findKey(t, "SerialNumber=", 1);
    const Int16 d = findKey(t, "model", c);
    return sliceTrimmed(t, Int16(c + 13), Int16(d - c - 13));
}

QString deVilbiss(const QString &t)
{
    const Int16 c = findKey(t, "Sn ", 1);
    if (c == 0)
        return {};
    return sliceTrimmed(t, Int16(c + 4), 8);
}

QString resMed11(const QByteArray &json)
{
    const QJsonValue serial = QJsonDocument::fromJson(
        json)["FlowGenerator"]["IdentificationProfiles"]["Product"]["SerialNumber"];
    return serial.isString() ? serial.toString().trimmed() : QString();
}

QString dreamStation(const QByteArray &properties)
{
    for (QByteArray line : properties.split('\n')) {
        line = line.trimmed();
        if (line.startsWith("SN="))
            return QString::fromLatin1(line.mid(3)).trimmed();
    }
    return {};
}

bool usable(const QString &serial)
{
    if (serial.isEmpty() || serial.size() > 40)
        return false;
    for (const QChar c : serial) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                        (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace SerialRules
