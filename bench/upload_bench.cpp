// Upload benchmark: Kivo's tree upload against lftp's mirror -R, on a local FTP server that
// speaks like IIS (no MLSD, MS-DOS listings), over lines of several kinds: loopback as it is;
// a server far away that delays each reply of each connection on its own; and a home line,
// emulated by a proxy (bench/line_emulator.py) that holds every byte for half the round trip
// each way and may cap the upload's bandwidth. Clients: Kivo with its default settings, the
// same without its check of the files on the server (to show what the check costs), and lftp
// with --parallel=1, 4 and 8 where they finish in reasonable time. Cards: a 90-night AirSense
// 10 card (764 files, about 300 MB) and a card of 3,004 small files. Each line runs several
// rounds, the clients interleaved, and the medians are printed with replies per file, logins
// and peak memory, the floor the line allows, then the ratios against the goals.
//
//   upload_bench [--rounds R] [--nights N] [--small N] [--lines local,server10,rtt20,rtt40-20mbit]
//
// With --memory it instead sends cards of 100 to 30,000 small files with Kivo (no added
// latency) and prints time and peak memory for each, to show the memory stays flat.
#include "ResMedCardGenerator.h"

#include "common/Int16.h"
#include "support/FtpServer.h"
#include "support/PeerProcess.h"
#include "transfer/TreeUpload.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString uploads = "/Lunvik/velora.example/wwwroot/VazudideVeroz/Uploads/";

struct Result {
    double seconds = 0;
    long peakKiB = 0;
    int replies = 0;
    int logins = 0;
    int folders = 0;
    bool ok = false;
};

// The child's side: one upload of `card` to the server at `port`, as the send action does,
// with the program's default settings but for the number of connections (0: the default)
// and, to measure it, the check on the server.
int uploadWithKivo(const QString &card, int port, int connections, bool checked)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    FtpSettings settings;
    settings.host = "127.0.0.1";
    settings.port = port;
    settings.user = "lunvik";
    settings.password = "s3nha";
    settings.siteFolder = "velora.example";
    FtpClient ftp;
    FtpSession session(ftp, settings);
    const QString root = card.endsWith('/') ? card : card + '/';
    const QString name = "23222849021_090220231405";

    Int16 total, current;
    ContaArquivos(root, root, total);
    session.ConectaFtp();
    ftp.createRemoteFolder(session.layout.uploadsFolder + name);
    session.DesconectaFtp();
    TreeUpload upload{session, root, name, current, [] {}};
    upload.connections = connections > 0 ? connections : settings.connections;
    upload.checkOnServer = checked;
    return upload.EnviaPasta(root) && upload.filesDone() == total.value() ? 0 : 1;
}

// Runs `arguments` as a child process and measures its wall time and peak memory.
Result measure(const QStringList &arguments)
{
    QList<QByteArray> storage;
    std::vector<char *> argv;
    for (const QString &a : arguments)
        storage << a.toLocal8Bit();
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Result r;
    r.seconds = timer.nsecsElapsed() / 1e9;
    r.peakKiB = usage.ru_maxrss;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// Between the client and the server: the server's own delay before each reply, or the line
// emulator, which holds each byte `oneWayMs` each way and caps the upload at `upMbit`.
struct Line {
    QString name;
    QString title;
    double serverDelayMs = 0;
    double oneWayMs = 0;
    double upMbit = 0;
    QStringList clients;
    bool smallCard = true; // the card of small files too
};

const QList<Line> lines = {
    {"local",
     "loopback, no delay",
     0,
     0,
     0,
     {"kivo", "kivo-unchecked", "lftp-1", "lftp-4", "lftp-8"}},
    {"server10",
     "server 10 ms a reply (each connection on its own)",
     10,
     0,
     0,
     {"kivo", "kivo-unchecked", "lftp-4", "lftp-8"}},
    {"rtt20", "line: round trip 20 ms", 0, 10, 0, {"kivo", "lftp-4", "lftp-8"}},
    {"rtt40-20mbit",
     "line: round trip 40 ms, upload 20 Mbit/s",
     0,
     20,
     20,
     {"kivo", "lftp-8"},
     false},
};

// One upload by `client` on a fresh server over `line`: "kivo" (its defaults),
// "kivo-unchecked" (no check on the server), "kivo-N" (at most N connections) or "lftp-N"
// (N parallel transfers).
Result run(const QString &client, const QString &card, const Line &line)
{
    FtpServer server(
        {"--threaded", "--listing", "dos12", "--delay-ms", QString::number(line.serverDelayMs)});
    QDir().mkpath(server.root() + uploads);
    QTemporaryDir work;
    std::unique_ptr<PeerProcess> emulator;
    if (line.oneWayMs > 0 || line.upMbit > 0)
        emulator = std::make_unique<PeerProcess>(
            "../../bench/line_emulator.py",
            QStringList{"--server-port", QString::number(server.port()), "--port-file",
                        work.filePath("port"), "--delay-ms", QString::number(line.oneWayMs),
                        "--up-mbit", QString::number(line.upMbit)},
            work.filePath("port"));
    const QString port = QString::number(emulator ? emulator->port() : server.port());
    Result r;
    if (client.startsWith("lftp")) {
        const QString script =
            QString("set cmd:fail-exit yes; set ftp:passive-mode on; mkdir -p %1x; "
                    "mirror -R --no-perms --parallel=%3 %2 %1x; quit")
                .arg(uploads, card, client.section('-', 1));
        r = measure({"lftp", "-u", "lunvik,s3nha", "-p", port, "-e", script, "127.0.0.1"});
    } else {
        const QString variant = client.section('-', 1);
        r = measure({QCoreApplication::applicationFilePath(), "--child", card, port,
                     variant.toInt() > 0 ? variant : "0",
                     variant == "unchecked" ? "unchecked" : "checked"});
    }
    const QJsonObject counts = server.stopAndCount();
    r.replies = counts["replies"].toInt();
    r.logins = counts["logins"].toInt();
    r.folders = counts["folders_made"].toInt();
    return r;
}

Result median(QList<Result> results)
{
    std::sort(results.begin(), results.end(),
              [](const Result &a, const Result &b) { return a.seconds < b.seconds; });
    Result m = results[results.size() / 2];
    m.ok = std::all_of(results.begin(), results.end(), [](const Result &r) { return r.ok; });
    return m;
}

// Cards of many small files, in folders of 1000 as a device's data folders would be.
void generateSmallFiles(const QString &root, int files)
{
    for (int i = 0; i < files; ++i) {
        const QString folder = QString("%1/DATALOG/%2").arg(root).arg(i / 1000, 4, 10, QChar('0'));
        if (i % 1000 == 0)
            QDir().mkpath(folder);
        QFile f(QString("%1/%2.edf").arg(folder).arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(512, char('a' + i % 26)));
    }
}

int memory()
{
    std::printf("%8s %10s %12s %10s\n", "files", "send s", "send ms/f", "peak MiB");
    bool ok = true;
    for (const int files : {100, 1000, 10000, 30000}) {
        QTemporaryDir card;
        generateSmallFiles(card.path(), files);
        const Result send = run("kivo", card.path(), lines.first());
        std::printf("%8d %10.2f %12.2f %10.1f %s\n", files, send.seconds,
                    send.seconds * 1e3 / files, send.peakKiB / 1024.0, send.ok ? "" : "FAILED");
        ok = ok && send.ok;
    }
    return ok ? 0 : 1;
}

struct Card {
    QString name;
    QString path;
    int files;
    qint64 bytes;
};

qint64 bytesOf(const QString &root)
{
    qint64 bytes = 0;
    for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        bytes += it.nextFileInfo().size();
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it is printed, also into a file
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == "--child")
        return uploadWithKivo(args[2], args[3].toInt(), args[4].toInt(), args[5] == "checked");
    if (args.size() == 2 && args[1] == "--memory")
        return memory();

    int rounds = 3, nights = 90, small = 3004;
    QStringList chosen;
    for (const Line &line : lines)
        chosen << line.name;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--rounds")
            rounds = args[i + 1].toInt();
        else if (args[i] == "--nights")
            nights = args[i + 1].toInt();
        else if (args[i] == "--small")
            small = args[i + 1].toInt();
        else if (args[i] == "--lines")
            chosen = args[i + 1].split(',');
    }

    QTemporaryDir resMed, smallFiles;
    const int resMedFiles = generateResMedCard(resMed.path(), nights);
    generateSmallFiles(smallFiles.path(), small);
    const QList<Card> cards = {{"resmed", resMed.path(), resMedFiles, bytesOf(resMed.path())},
                               {"small", smallFiles.path(), small, bytesOf(smallFiles.path())}};
    const int ceiling = FtpSettings().connections;
    std::printf(
        "IIS-like server (no MLSD, MS-DOS LIST); Kivo at most %d connections; %d rounds, medians\n",
        ceiling, rounds);

    bool ok = true, goals = true;
    for (const Line &line : lines) {
        if (!chosen.contains(line.name))
            continue;
        for (const Card &card : cards) {
            if (card.name == "small" && !line.smallCard)
                continue;
            std::map<QString, QList<Result>> results;
            for (int round = 0; round < rounds; ++round)
                for (const QString &client : line.clients)
                    results[client] << run(client, card.path, line);
            std::printf("\ncard %s (%d files, %.0f MB), %s\n", qPrintable(card.name), card.files,
                        card.bytes / 1e6, qPrintable(line.title));
            std::map<QString, Result> m;
            for (const QString &client : line.clients) {
                m[client] = median(results[client]);
                const Result &r = m[client];
                std::printf("  %-15s %8.2f s  %5.2f replies/file  %3d logins  %6.1f MiB peak  %s\n",
                            qPrintable(client), r.seconds, double(r.replies) / card.files, r.logins,
                            r.peakKiB / 1024.0, r.ok ? "" : "FAILED");
                ok = ok && r.ok;
            }
            const double kivo = m["kivo"].seconds;
            for (const QString &client : line.clients)
                if (client.startsWith("lftp"))
                    std::printf("  kivo / %s %.2f", qPrintable(client), kivo / m[client].seconds);
            std::printf("\n");
            // What the line allows at best: the round trips of three replies a file over the
            // connections, or the bytes over the bandwidth.
            const double rtt = 2 * line.oneWayMs / 1000;
            if (line.upMbit > 0) {
                const double floor = card.bytes * 8 / (line.upMbit * 1e6);
                std::printf("  floor (bytes / bandwidth) %.2f s; kivo / floor %.2f\n", floor,
                            kivo / floor);
            } else if (rtt > 0) {
                const double floor = card.files * 3 * rtt / ceiling;
                std::printf(
                    "  floor (%d connections x 3 replies x RTT a file) %.2f s; kivo / floor %.2f\n",
                    ceiling, floor, kivo / floor);
            }
            bool met = true;
            QString goal;
            if (line.name == "local") {
                goal = "no slower than any lftp";
                for (const QString &client : line.clients)
                    if (client.startsWith("lftp"))
                        met = met && kivo <= m[client].seconds;
            } else if (line.name == "server10") {
                const double checkCost = kivo / m["kivo-unchecked"].seconds;
                std::printf("  the check on the server: kivo / kivo-unchecked %.2f\n", checkCost);
                goal = "no more than lftp-8";
                met = kivo <= m["lftp-8"].seconds;
            } else if (line.upMbit > 0) {
                goal = "at most 1.05 x bytes / bandwidth";
                met = kivo <= 1.05 * card.bytes * 8 / (line.upMbit * 1e6);
            } else {
                goal = "at most 0.8 x lftp-8";
                met = kivo <= 0.8 * m["lftp-8"].seconds;
            }
            std::printf("  goal (%s): %s\n", qPrintable(goal), met ? "met" : "NOT met");
            goals = goals && met;
        }
    }
    std::printf("\nall goals %s\n", goals ? "met" : "NOT met");
    return ok ? 0 : 1;
}
