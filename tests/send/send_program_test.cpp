// SPDX-License-Identifier: MIT
#include "port_settings.h"
#include "pseudo_terminal.h"
#include "qt_serial_port.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QElapsedTimer>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvane::test {

// norvane-send as a script runs it: the bytes it sends, its messages and exit statuses, real
// runs into a pseudo-terminal and a run stopped by a signal.
class SendProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dryRun_data();
    void dryRun();
    void refused_data();
    void refused();
    void realRun_data();
    void realRun();
    void progressOnATerminal();
    void interrupted_data();
    void interrupted();
    void waitsGiveWay_data();
    void waitsGiveWay();

private:
    QTemporaryDir m_dir;
};

namespace {

struct Result
{
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Entries of the test file as "Load" gives them: 5 is cut to 32, 3 is short, 12 empty.
QByteArray entry(int n)
{
    switch (n) {
    case 3:
        return "abc";
    case 5:
        return QByteArray(32, 'A');
    case 7:
        return "HELLO" + QByteArray(27, ' ');
    case 999:
        return "LAST";
    default:
        return n == 12 ? QByteArray() : "MESSAGE " + QByteArray::number(n);
    }
}

// The pair of message n as the device gets it.
QByteArray pair(int n, const QByteArray &terminator)
{
    return 'N' + QByteArray::number(n) + terminator + 'M' + entry(n).leftJustified(32, ' ', true) +
           terminator;
}

QByteArray pairs(const QList<int> &numbers, const QByteArray &terminator)
{
    QByteArray bytes;
    for (int n : numbers)
        bytes += pair(n, terminator);
    return bytes;
}

QList<int> allNumbers()
{
    QList<int> numbers;
    for (int n = 0; n < 1000; ++n)
        numbers.append(n);
    return numbers;
}

// A working folder of its own with the settings file `setupIni` (none when empty).
QString folderWith(const QTemporaryDir &dir, const QString &name, const QByteArray &setupIni)
{
    QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    QFile::remove(folder + QStringLiteral("/setup.ini"));
    if (!setupIni.isEmpty()) {
        QFile file(folder + QStringLiteral("/setup.ini"));
        if (file.open(QIODevice::WriteOnly))
            file.write(setupIni);
    }
    return folder;
}

void startSend(QProcess &send, const QString &folder, const QStringList &arguments)
{
    send.setWorkingDirectory(folder);
    send.start(QStringLiteral(NORVANE_SEND_PROGRAM), arguments);
}

Result finish(QProcess &send)
{
    Result result;
    // A program that has already ended counts as finished.
    if (send.state() != QProcess::NotRunning && !send.waitForFinished(60000))
        return result;
    if (send.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = send.exitCode();
    result.out = send.readAllStandardOutput();
    result.err = QString::fromLocal8Bit(send.readAllStandardError());
    return result;
}

// Reads what arrives at the pseudo-terminals until the program has ended and nothing more comes;
// `whenReceived` runs once as soon as the first of them has `atLeast` bytes.
QList<QByteArray> receiveAll(QProcess &send, const std::vector<PseudoTerminal> &terminals,
                             qint64 atLeast = -1, const std::function<void()> &whenReceived = {})
{
    QList<QByteArray> received(qsizetype(terminals.size()));
    char buffer[4096];
    for (;;) {
        bool any = false;
        for (std::size_t i = 0; i < terminals.size(); ++i) {
            const ssize_t n = ::read(terminals[i].masterFd(), buffer, sizeof buffer);
            if (n <= 0)
                continue;
            any = true;
            received[qsizetype(i)].append(buffer, n);
        }
        if (atLeast >= 0 && received.constFirst().size() >= atLeast && whenReceived) {
            whenReceived();
            atLeast = -1;
        }
        if (any)
            continue;
        if (send.state() == QProcess::NotRunning)
            return received;
        send.waitForFinished(5);
    }
}

// A TCP socket listening on 127.0.0.1, with room for `backlog` connections not yet accepted and,
// when asked for, the smallest receive buffer for those it accepts.
class Listener
{
public:
    explicit Listener(int backlog, bool smallReceiveBuffer = false)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int smallest = 1;
        if (smallReceiveBuffer)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_fd, backlog) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
    }
    ~Listener()
    {
        for (const int fd : m_connections)
            ::close(fd);
        ::close(m_fd);
    }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    quint16 port() const { return m_port; }
    // The next connection, waiting up to 20 s for it; -1 when none came.
    int accept()
    {
        pollfd ready{m_fd, POLLIN, 0};
        const int fd = ::poll(&ready, 1, 20000) == 1 ? ::accept(m_fd, nullptr, nullptr) : -1;
        if (fd >= 0)
            m_connections.append(fd);
        return fd;
    }
    // A connection of the test's own that takes the place of one waiting to be accepted.
    bool takePlace()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_port);
        m_connections.append(fd);
        return ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    // Whether some socket is trying to connect here and has no answer yet (the system's table of
    // TCP sockets shows it as SYN_SENT).
    bool connectionAttempted() const
    {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return false;
        const QByteArray remote = QByteArray::number(m_port, 16).toUpper().rightJustified(4, '0');
        for (const QByteArray &line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && fields[2].endsWith(':' + remote) && fields[3] == "02")
                return true;
        }
        return false;
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    QList<int> m_connections;
};

// Bytes the other end of the connection `fd` has handed to its system and that are not yet
// acknowledged (its socket's send queue, as the system's table of TCP sockets shows it).
int unacknowledged(int fd)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return -1;
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray local =
        ':' + QByteArray::number(ntohs(peer.sin_port), 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields[1].endsWith(local))
            return fields[4].split(':').constFirst().toInt(nullptr, 16);
    }
    return -1;
}

// Pseudo-terminals of the test's own, `count` of them.
std::vector<PseudoTerminal> openTerminals(int count)
{
    std::vector<PseudoTerminal> terminals(static_cast<std::size_t>(count));
    for (PseudoTerminal &terminal : terminals) {
        if (!terminal.open())
            qWarning("%s", qPrintable(terminal.errorString()));
    }
    return terminals;
}

} // namespace

void SendProgramTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QByteArray file;
    for (int n = 0; n < 1000; ++n)
        file += (n == 5 ? QByteArray(40, 'A') : entry(n)) + "\r\n";
    QFile messages(m_dir.filePath(QStringLiteral("messages.txt")));
    QVERIFY(messages.open(QIODevice::WriteOnly));
    messages.write(file);
    QFile shortFile(m_dir.filePath(QStringLiteral("short.txt")));
    QVERIFY(shortFile.open(QIODevice::WriteOnly));
    shortFile.write(file.left(file.lastIndexOf("LAST")));

    // Files last sent: the same table; one where 7 was other and 3 had the spaces the display
    // shows after it anyway; one where every message was other.
    QByteArray one = file;
    one.replace("HELLO", "HELLA").replace("\r\nabc\r\n", "\r\nabc   \r\n");
    QByteArray other;
    for (int n = 0; n < 1000; ++n)
        other += "OTHER\r\n";
    for (const auto &[name, contents] :
         {std::pair{"same.txt", file}, std::pair{"one.txt", one}, std::pair{"other.txt", other}}) {
        QFile old(m_dir.filePath(QLatin1String(name)));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(contents);
    }
}

void SendProgramTest::dryRun_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QByteArray>("setupIni");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("summary");

    const QByteArray none;
    QTest::newRow("cr by default") << "--select 7" << none << pair(7, "\r")
                                   << "dry run: 1 message, 37 bytes; on the line at least 0.570 s";
    QTest::newRow("lf") << "--select 7 --terminator lf" << none << pair(7, "\n") << "37 bytes";
    QTest::newRow("crlf") << "--select 7 --terminator CRLF" << none << pair(7, "\r\n")
                          << "39 bytes";
    QTest::newRow("none") << "--select 7 --terminator none" << none << pair(7, "") << "35 bytes";
    QTest::newRow("selection: ascending, each once, cut and padded")
        << "--select 999,7,3,5,3-3,5-7" << none << pairs({3, 5, 6, 7, 999}, "\r") << "5 messages";
    QTest::newRow("all, pauses from setup.ini")
        << "--all --terminator crlf" << QByteArray("[Delay],1,2") << pairs(allNumbers(), "\r\n")
        << "1000 messages, 40890 bytes; on the line at least 42.890 s (pauses of 1 and 2 ms)";
    QTest::newRow("options over setup.ini")
        << "--select 0 --char-delay 0 --record-delay 3" << QByteArray("[Delay],1,2")
        << pair(0, "\r") << "at least 0.003 s (pauses of 0 and 3 ms)";
    QTest::newRow("quiet") << "--select 12 -q" << none << pair(12, "\r") << "";

    // Only what the display would show differently, told before it goes out.
    QTest::newRow("changed from the same")
        << "--changed-from DIR/same.txt" << none << QByteArray() << "0 messages differ from";
    QTest::newRow("one changed") << "--changed-from DIR/one.txt" << none << pair(7, "\r")
                                 << "1 message differs from " + m_dir.filePath("one.txt") +
                                        "\nto send: 7\n";
    QTest::newRow("changed, narrowed by --select")
        << "--changed-from DIR/other.txt --select 999,5,7-9" << none
        << pairs({5, 7, 8, 9, 999}, "\r")
        << "1000 messages differ from " + m_dir.filePath("other.txt") +
               ", 5 of them selected\nto send: 5,7-9,999\n";
}

void SendProgramTest::dryRun()
{
    QFETCH(QString, arguments);
    QFETCH(QByteArray, setupIni);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, summary);

    QProcess send;
    startSend(send, folderWith(m_dir, QStringLiteral("dry"), setupIni),
              arguments.replace(QStringLiteral("DIR"), m_dir.path()).split(' ')
                  << "--dry-run" << m_dir.filePath("messages.txt"));
    const Result result = finish(send);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, bytes);
    if (summary.isEmpty())
        QCOMPARE(result.err, QString());
    else
        QVERIFY2(result.err.contains(summary), qPrintable(result.err));
}

void SendProgramTest::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("setupIni");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");

    // Found before the file is read (it does not exist) or a port is opened.
    const QByteArray none;
    const auto usage = [&](const QString &name, QStringList arguments, const char *error) {
        QTest::newRow(qPrintable(name)) << (arguments << "missing.txt") << none << 2 << error;
    };
    usage("unknown option", {"--bogus"}, "Unknown option 'bogus'");
    usage("empty selection", {"--select", ""}, "--select needs numbers");
    usage("number above 999", {"--select", "1000"}, "--select needs");
    usage("range backwards", {"--select", "9-3"}, "--select needs");
    usage("open range", {"--select", "5-"}, "--select needs");
    usage("empty item", {"--select", "1,,2"}, "--select needs");
    usage("signed number", {"--select", "+4"}, "--select needs");
    usage("all and select", {"--all", "--select", "1"}, "exclude each other");
    usage("unknown terminator", {"--terminator", "crr"}, "--terminator is one of");
    usage("negative pause", {"--char-delay", "-1"}, "--char-delay needs milliseconds");
    usage("pause too long", {"--record-delay", "32768"}, "--record-delay needs milliseconds");
    usage("pause not a number", {"--char-delay", "ten"}, "--char-delay needs milliseconds");
    usage("empty port", {"--port", ""}, "--port needs");
    usage("second file", {"other.txt"}, "one message file at a time");
    QTest::newRow("no file") << QStringList{"--all"} << none << 2 << "no message file given";
    for (const char *port :
         {"tcp://127.0.0.1:0", "tcp://127.0.0.1:65536", "tcp://", "tcp://host",
          "rfc2217://user:secret@host:2217", "tcp://ho st:4001", "tcp://[::1:4001"})
        usage(QStringLiteral("port %1").arg(port), {"--port", port}, "is not a network address");
    usage("port COM5", {"--port", "COM5"}, "the ports are COM1 to COM4");
    usage("select twice", {"--select", "1", "--select", "2"}, "--select given more than once");
    usage("terminator twice", {"--terminator", "cr", "--terminator", "lf"},
          "--terminator given more than once");

    // Read as "Load" reads it, and refused before the port is opened (which would fail).
    const QStringList noPort{"--port", "/nonexistent/tty"};
    QTest::newRow("missing file") << (noPort + QStringList{"missing.txt"}) << none << 1
                                  << "Error while reading data from file: missing.txt\n";
    QTest::newRow("file of 999 lines") << (noPort + QStringList{"short.txt"}) << none << 1
                                       << "Error while reading data from file: short.txt\n";
    QTest::newRow("folder") << (noPort + QStringList{"."}) << none << 1
                            << "Error while reading data from file: .\n";
    QTest::newRow("file last sent missing")
        << (noPort + QStringList{"--changed-from", "missing.txt", "messages.txt"}) << none << 1
        << "Error while reading data from file: missing.txt\n";
    QTest::newRow("file last sent shorter")
        << (noPort + QStringList{"--changed-from", "short.txt", "messages.txt"}) << none << 1
        << "Error while reading data from file: short.txt\n";

    // Two downloads would mix their characters on one line.
    usage("one device twice", {"--port", "/dev/null", "--port", "/dev/../dev/null"},
          "--port /dev/null and --port /dev/../dev/null are the same device");
    QTest::newRow("Com2 and its device")
        << QStringList{"--port", "/dev/null", "--port", "COM2", "messages.txt"}
        << QByteArray("[Ports],,/dev/null") << 2 << "are the same device";
    usage("one server twice", {"--port", "tcp://Host:4001", "--port", "rfc2217://host:4001"},
          "are the same device");

    // Told as the window tells it, the device mapped as setup.ini maps it.
    const QString notFound =
        QStringLiteral("The device does not exist; is the adapter plugged in?");
    QTest::newRow("device missing")
        << (noPort + QStringList{"messages.txt"}) << none << 3
        << "Error while sending data to port: /nonexistent/tty\n" + notFound + '\n';
    QTest::newRow("Com1 from setup.ini by default")
        << QStringList{"messages.txt"} << QByteArray("[Ports],/nonexistent/one") << 3
        << "Error while sending data to port: /nonexistent/one\n" + notFound + '\n';
    QTest::newRow("com2 from setup.ini")
        << QStringList{"--port", "com2", "messages.txt"} << QByteArray("[Ports],,/nonexistent/two")
        << 3 << "Error while sending data to port: /nonexistent/two\n" + notFound + '\n';
}

void SendProgramTest::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, setupIni);
    QFETCH(int, exitCode);
    QFETCH(QString, error);

    // The message file lies in the working folder, named as a user names it there.
    const QString folder = folderWith(m_dir, QStringLiteral("refused"), setupIni);
    for (const char *name : {"messages.txt", "short.txt"}) {
        QFile::remove(folder + '/' + name);
        QVERIFY(QFile::copy(m_dir.filePath(name), folder + '/' + name));
    }
    QProcess send;
    startSend(send, folder, arguments);
    const Result result = finish(send);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out, QByteArray());
    if (exitCode == 2)
        QVERIFY2(result.err.startsWith("norvane-send: ") && result.err.contains(error),
                 qPrintable(result.err));
    else
        QCOMPARE(result.err, error);
}

void SendProgramTest::realRun_data()
{
    // Each PTY stands for a pseudo-terminal of the test's own.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("setupIni");
    QTest::addColumn<int>("messages");
    QTest::addColumn<QByteArray>("bytes"); // what every port that opens gets
    QTest::addColumn<int>("exitCode");

    QTest::newRow("device, selection, crlf")
        << QStringList{"--port", "PTY",          "--select", "0-2,998-999",    "--terminator",
                       "crlf",   "--char-delay", "0",        "--record-delay", "1"}
        << QByteArray() << 5 << pairs({0, 1, 2, 998, 999}, "\r\n") << 0;
    QTest::newRow("Com1, pauses and device from setup.ini, send all")
        << QStringList{} << QByteArray("[Delay],0,0\n[Ports],PTY") << 1000
        << pairs(allNumbers(), "\r") << 0;

    // Several ports, each paced on its own.
    const QStringList paced{"--char-delay", "1", "--record-delay", "2", "--select", "0-4,999"};
    const QList<int> six{0, 1, 2, 3, 4, 999};
    QTest::newRow("three ports, crlf")
        << paced + QStringList{"--terminator", "crlf", "--port", "PTY",
                               "--port",       "PTY",  "--port", "PTY"}
        << QByteArray() << 6 << pairs(six, "\r\n") << 0;
    QTest::newRow("one port fails, the others complete")
        << paced + QStringList{"--port", "PTY", "--port", "/nonexistent/tty", "--port", "PTY"}
        << QByteArray() << 6 << pairs(six, "\r") << 3;
    QTest::newRow("Com ports, each to the device setup.ini maps it to")
        << paced + QStringList{"--port", "com2", "--port", "COM1"} << QByteArray("[Ports],PTY,PTY")
        << 6 << pairs(six, "\r") << 0;
}

// Every port gets every byte, and the end tells of each in a line of its own, by the device it
// stands for (named when there are several).
void SendProgramTest::realRun()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, setupIni);
    QFETCH(int, messages);
    QFETCH(QByteArray, bytes);
    QFETCH(int, exitCode);

    const std::vector<PseudoTerminal> terminals =
        openTerminals(int(arguments.count("PTY") + setupIni.count("PTY")));
    std::size_t next = 0;
    QStringList mapped; // the devices of Com1, Com2, ...
    for (qsizetype at; (at = setupIni.indexOf("PTY")) >= 0;) {
        mapped << terminals[next++].slavePath();
        setupIni.replace(at, 3, QFile::encodeName(mapped.constLast()));
    }
    QStringList ports; // as the end names them
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("PTY"))
            arguments[i] = terminals[next++].slavePath();
        if (i > 0 && arguments[i - 1] == QLatin1String("--port")) {
            const QString &port = arguments[i];
            const bool com = port.startsWith(QLatin1String("com"), Qt::CaseInsensitive);
            ports << (com ? mapped.value(port.mid(3).toInt() - 1) : port);
        }
    }
    if (ports.isEmpty())
        ports << mapped.value(0); // Com1
    QProcess send;
    startSend(send, folderWith(m_dir, QStringLiteral("real"), setupIni),
              arguments << m_dir.filePath("messages.txt"));
    const QList<QByteArray> received = receiveAll(send, terminals);
    const Result result = finish(send);
    QCOMPARE(result.exitCode, exitCode);

    for (const QByteArray &port : received)
        QCOMPARE(port, bytes);
    const QStringList lines = result.err.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), ports.size());
    for (int i = 0; i < ports.size(); ++i) {
        const QString name = ports.size() > 1 ? ports[i] + QStringLiteral(": ") : QString();
        if (ports[i].startsWith(QLatin1String("/nonexistent"))) {
            QCOMPARE(lines[i], "Error while sending data to port: " + name +
                                   "The device does not exist; is the adapter plugged in?");
            continue;
        }
        // Each port took at least its own pauses: nobody shared them out.
        const auto sent =
            QRegularExpression(QStringLiteral("^%1sent %2 messages, %3 bytes in ([0-9.]+) s "
                                              "\\(the pauses alone: ([0-9.]+) s\\)$")
                                   .arg(QRegularExpression::escape(name))
                                   .arg(messages)
                                   .arg(bytes.size()))
                .match(lines[i]);
        QVERIFY2(sent.hasMatch(), qPrintable(lines[i]));
        QVERIFY2(sent.captured(1).toDouble() >= sent.captured(2).toDouble(), qPrintable(lines[i]));
    }
}

// On a terminal every port has a line of progress, redrawn in place, and at the end the lines give
// way to one line per port.
void SendProgramTest::progressOnATerminal()
{
    const std::vector<PseudoTerminal> terminals = openTerminals(3); // two ports and the terminal
    QProcess send;
    send.setStandardErrorFile(terminals[2].slavePath());
    startSend(send, folderWith(m_dir, QStringLiteral("terminal"), QByteArray()),
              {"--port", terminals[0].slavePath(), "--port", terminals[1].slavePath(), "--select",
               "0-2", "--char-delay", "1", "--record-delay", "400",
               m_dir.filePath("messages.txt")});
    const QByteArray screen = receiveAll(send, terminals).constLast();
    QCOMPARE(finish(send).exitCode, 0);

    QVERIFY2(screen.contains("\x1b[2A"), screen.constData());
    const qsizetype end = screen.lastIndexOf("\x1b[J");
    QVERIFY(end >= 0);
    const QString summary = QString::fromLocal8Bit(screen.mid(end + 3));
    QCOMPARE(summary.count('\n'), 2);
    for (int i = 0; i < 2; ++i) {
        const QString port = QRegularExpression::escape(terminals[std::size_t(i)].slavePath());
        QVERIFY2(QString::fromLocal8Bit(screen).contains(
                     QRegularExpression("\r\x1b\\[K" + port + " +message +\\d+ \\[[#-]+\\] ")),
                 screen.constData());
        QVERIFY2(summary.contains(QRegularExpression("^" + port + ": sent 3 messages, ",
                                                     QRegularExpression::MultilineOption)),
                 qPrintable(summary));
    }
}

void SendProgramTest::interrupted_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("ports");
    QTest::newRow("Ctrl-C: the message is finished") << SIGINT << 1 << 1;
    QTest::newRow("SIGTERM: the message is finished") << SIGTERM << 1 << 1;
    QTest::newRow("Ctrl-C twice: after the character") << SIGINT << 2 << 1;
    QTest::newRow("Ctrl-C, three ports: each finishes its message") << SIGINT << 1 << 3;
    QTest::newRow("Ctrl-C twice, three ports: after the character") << SIGINT << 2 << 3;
}

void SendProgramTest::interrupted()
{
    QFETCH(int, signal);
    QFETCH(int, count);
    QFETCH(int, ports);

    const std::vector<PseudoTerminal> terminals = openTerminals(ports);
    QStringList arguments{"--char-delay", "2", "--record-delay", "5"};
    for (const PseudoTerminal &terminal : terminals)
        arguments << "--port" << terminal.slavePath();
    QProcess send;
    startSend(send, folderWith(m_dir, QStringLiteral("interrupted"), QByteArray()),
              arguments << m_dir.filePath("messages.txt"));
    const QList<QByteArray> received = receiveAll(send, terminals, 500, [&send, signal, count] {
        for (int k = 0; k < count; ++k) {
            if (k > 0)
                QThread::msleep(20); // two signals at once would count as one
            ::kill(pid_t(send.processId()), signal);
        }
    });
    const Result result = finish(send);
    QCOMPARE(result.exitCode, 130);

    // What arrived at each port is the start of the download, ending with a whole character: the
    // run stopped within or after the message it was sending, and it names that message.
    const QByteArray all = pairs(allNumbers(), "\r");
    for (std::size_t i = 0; i < terminals.size(); ++i) {
        const QByteArray &port = received[qsizetype(i)];
        QVERIFY(port.size() < all.size());
        QCOMPARE(port, all.left(port.size()));
        int last = 0;
        qint64 end = pair(0, "\r").size();
        for (; end < port.size(); end += pair(last, "\r").size())
            ++last;
        const QString name =
            ports > 1 ? terminals[i].slavePath() + QStringLiteral(": ") : QString();
        const auto told =
            QRegularExpression(QStringLiteral("^%1interrupted after message (\\d+)(.*)$")
                                   .arg(QRegularExpression::escape(name)),
                               QRegularExpression::MultilineOption)
                .match(result.err);
        QVERIFY2(told.hasMatch(), qPrintable(result.err));
        QCOMPARE(told.captured(1).toInt(), last);
        // One stop finishes the message: the display is left between two messages.
        if (count == 1) {
            QCOMPARE(port.size(), end);
            QCOMPARE(told.captured(2), QString());
        }

        // The port was let go of properly: it opens again at once.
        QtSerialPort again(PortDevices{terminals[i].slavePath()});
        QVERIFY2(again.open(), qPrintable(again.errorString()));
    }
    QVERIFY(received.constFirst().size() >= 500);
}

void SendProgramTest::waitsGiveWay_data()
{
    QTest::addColumn<QString>("wait"); // what the program waits for when the stop comes
    QTest::addColumn<QString>("told");
    QTest::newRow("connecting") << "connecting"
                                << "interrupted before the first message";
    QTest::newRow("setting up the line") << "setup"
                                         << "interrupted before the first message";
    QTest::newRow("waiting for the last characters") << "drain"
                                                     << "interrupted after message 199";
}

// A stop while the program waits for a server ends it at once, whatever the wait's time limit.
void SendProgramTest::waitsGiveWay()
{
    QFETCH(QString, wait);
    QFETCH(QString, told);

    // Connecting: the only place in the queue is taken, so nobody answers. Setting up: nothing
    // comes back. The last characters: the server takes a few and then no more.
    const bool connecting = wait == QLatin1String("connecting");
    const bool draining = wait == QLatin1String("drain");
    Listener listener(connecting ? 0 : 4, draining);
    if (connecting)
        QVERIFY(listener.takePlace());
    QProcess send;
    startSend(send, folderWith(m_dir, QStringLiteral("waits"), QByteArray()),
              {"--port",
               QStringLiteral("%1://127.0.0.1:%2")
                   .arg(wait == QLatin1String("setup") ? "rfc2217" : "tcp")
                   .arg(listener.port()),
               "--select", "0-199", "--char-delay", "0", "--record-delay", "0",
               m_dir.filePath("messages.txt")});
    if (connecting) {
        QVERIFY(QTest::qWaitFor([&] { return listener.connectionAttempted(); }, 20000));
    } else {
        const int connection = listener.accept();
        QVERIFY(connection >= 0);
        // The Telnet requests are in, or every character has been written: those that came and
        // those the sender's system still holds make up the download (however slowly a busy
        // machine lets the sender write them).
        const int all = int(pairs(allNumbers().mid(0, 200), "\r").size());
        QVERIFY(QTest::qWaitFor(
            [&] {
                int now = 0; // arrived and waiting to be read
                ::ioctl(connection, FIONREAD, &now);
                return draining ? now + unacknowledged(connection) >= all : now >= 9;
            },
            20000));
        // From the last write to the wait for the acknowledgements.
        if (draining)
            QTest::qWait(300);
    }
    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(send.processId()), SIGINT);
    const Result result = finish(send);
    // Well within the 5 s those waits may take otherwise.
    QCOMPARE_LT(timer.elapsed(), 2000);
    QCOMPARE(result.exitCode, 130);
    QVERIFY2(result.err.startsWith(told + '\n'), qPrintable(result.err));
}

} // namespace norvane::test

QTEST_GUILESS_MAIN(norvane::test::SendProgramTest)
#include "send_program_test.moc"
