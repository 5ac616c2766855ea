/*
 * Writes a fake card tree under `root` and returns how many files it wrote, counting each `add`
 * and the identification file by hand. The fixed files come to 44: the identification pair, the
 * STR pair and 40 settings files. Each night then adds four recordings with a checksum each, which
 * is 8 files, so 90 nights give 44 + 720 = 764.
 */
#include "ResMedCardGenerator.h"

#include "support/TempCard.h"

#include <QDate>
#include <QDir>
#include <QFile>

namespace {

void writeFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // Written in blocks, so generating a large card needs no more memory than a small one.
    QByteArray block(64 * 1024, 0);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 131 + size) & 0xff);
    // The last write is cut to what is left: 80 KiB writes one 64 KiB block, then 16 KiB.
    for (qint64 left = size; left > 0; left -= block.size())
        f.write(block.constData(), qMin<qint64>(left, block.size()));
}

} // namespace

int generateResMedCard(const QString &root, int nights)
{
    int files = 0;
    const auto add = [&](const QString &relative, qint64 size) {
        writeFile(root + '/' + relative, size);
        ++files;
    };
    QFile tgt(root + "/Identification.tgt");
    tgt.open(QIODevice::WriteOnly);
    tgt.write(TempCard::resMedIdentification("23222849021", "\r\n\n"));
    ++files;
    add("Identification.crc", 4);
    add("STR.edf", 80 * 1024);
    add("STR.crc", 8);
    for (int i = 0; i < 40; ++i)
        add(QString("SETTINGS/setting%1.set").arg(i, 2, 10, QChar('0')), 256);

    const QDate first(2023, 1, 1);
    const struct {
        const char *kind;
        qint64 size;
    } recordings[] = {
        {"EVE", 1024}, {"BRP", 3 * 1024 * 1024}, {"PLD", 270 * 1024}, {"SAD", 85 * 1024}};
    for (int night = 0; night < nights; ++night) {
        const QString day = first.addDays(night).toString("yyyyMMdd");
        for (const auto &r : recordings) {
            // The day fills both %1, e.g. DATALOG/20230101/20230101_230000_BRP for night 0.
            const QString base = QString("DATALOG/%1/%1_230000_%2").arg(day, r.kind);
            add(base + ".edf", r.size);
            add(base + ".crc", 8);
        }
    }
    return files;
}
