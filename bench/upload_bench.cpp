// Upload benchmark: sends a generated ResMed card to a local FTP server that delays each
// reply to stand for network latency, three ways, and prints time, replies, logins and
// peak memory for each:
//   kivo         the tree upload with connection reuse (the program's default)
//   kivo-fresh   the same with reuse turned off: one login per folder and file
//   lftp         lftp -e 'mirror -R --no-perms --parallel=1', one connection
//
//   upload_bench [--nights N] [--delay-ms D]      (defaults: 90 nights, 10 ms)
//
// With --small-files N it instead times counting and sending cards of N/4, N/2 and N small
// files (no added latency), to show both grow in step with the number of files while the
// peak memory stays put.
#include "ResMedCardGenerator.h"

#include "common/Int16.h"
#include "support/FtpServer.h"
#include "transfer/TreeUpload.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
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

// The child's side: one upload of `card` to the server at `port`.
int uploadWithKivo(const QString &card, int port, bool reuse)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    FtpSettings settings;
    settings.host = "127.0.0.1";
    settings.port = port;
    settings.user = "lunvik";
    settings.password = "s3nha";
    settings.siteFolder = "velora.example";
    settings.reuseConnection = reuse;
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
    return upload.EnviaPasta(root) && current.value() == total.value() ? 0 : 1;
}

// The child's side of the small-files run: only the counting.
int countWithKivo(const QString &card)
{
    const QString root = card.endsWith('/') ? card : card + '/';
    Int16 total;
    ContaArquivos(root, root, total);
    return total.value() > 0 ? 0 : 1;
}

// Runs `argv` as a child process and measures its wall time and peak memory.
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
        const int devnull = ::open("/dev/null", 1);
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

Result run(const QString &way, const QString &card, double delayMs)
{
    FtpServer server({"--delay-ms", QString::number(delayMs)});
    QDir().mkpath(server.root() + uploads);
    const QString port = QString::number(server.port());
    const QString self = QCoreApplication::applicationFilePath();
    Result r;
    if (way == "lftp") {
        const QString script =
            QString("set cmd:fail-exit yes; set ftp:passive-mode on; mkdir -p %1x; "
                    "mirror -R --no-perms --parallel=1 %2 %1x; quit")
                .arg(uploads, card);
        r = measure({"lftp", "-u", "lunvik,s3nha", "-p", port, "-e", script, "127.0.0.1"});
    } else {
        r = measure({self, "--child", way, card, port});
    }
    const QJsonObject counts = server.stopAndCount();
    r.replies = counts["replies"].toInt();
    r.logins = counts["logins"].toInt();
    r.folders = counts["folders_made"].toInt();
    return r;
}

// Replies per file: all replies over the number of files, and, beside it, what is left once
// the folder creations (one reply each) are taken out.
void print(const char *way, const Result &r, int files)
{
    std::printf("%-11s %8.2f s  %6.2f replies/file (%4.2f less folder creation)  %5d logins  "
                "%7.1f MiB peak  %s\n",
                way, r.seconds, double(r.replies) / files, double(r.replies - r.folders) / files,
                r.logins, r.peakKiB / 1024.0, r.ok ? "" : "FAILED");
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

int smallFiles(int most)
{
    std::printf("%8s %10s %12s %10s %12s %10s\n", "files", "count s", "count us/f", "send s",
                "send ms/f", "peak MiB");
    bool ok = true;
    for (const int files : {most / 4, most / 2, most}) {
        QTemporaryDir card;
        generateSmallFiles(card.path(), files);
        const Result count =
            measure({QCoreApplication::applicationFilePath(), "--count", card.path()});
        const Result send = run("kivo", card.path(), 0);
        std::printf("%8d %10.2f %12.1f %10.2f %12.2f %10.1f\n", files, count.seconds,
                    count.seconds * 1e6 / files, send.seconds, send.seconds * 1e3 / files,
                    send.peakKiB / 1024.0);
        ok = ok && count.ok && send.ok;
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == "--child")
        return uploadWithKivo(args[3], args[4].toInt(), args[2] == "kivo");
    if (args.size() == 3 && args[1] == "--count")
        return countWithKivo(args[2]);
    if (args.size() == 3 && args[1] == "--small-files")
        return smallFiles(args[2].toInt());

    int nights = 90;
    double delayMs = 10;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--nights")
            nights = args[i + 1].toInt();
        else if (args[i] == "--delay-ms")
            delayMs = args[i + 1].toDouble();
    }

    QTemporaryDir card, smallCard;
    const int files = generateResMedCard(card.path(), nights);
    const int smallFiles = generateResMedCard(smallCard.path(), qMax(1, nights / 9));
    std::printf("card: %d nights, %d files; %.0f ms added to each server reply\n", nights, files,
                delayMs);

    const Result kivo = run("kivo", card.path(), delayMs);
    print("kivo", kivo, files);
    const Result fresh = run("kivo-fresh", card.path(), delayMs);
    print("kivo-fresh", fresh, files);
    const Result lftp = run("lftp", card.path(), delayMs);
    print("lftp", lftp, files);
    const Result small = run("kivo", smallCard.path(), delayMs);
    std::printf("kivo on a card of %d files: %.1f MiB peak\n", smallFiles, small.peakKiB / 1024.0);

    std::printf("kivo is %.2fx as fast as lftp and %.2fx as fast as kivo without reuse\n",
                lftp.seconds / kivo.seconds, fresh.seconds / kivo.seconds);
    return kivo.ok && fresh.ok && lftp.ok && small.ok ? 0 : 1;
}
