#include "ui/Console.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace quillmarsh {

namespace {

// The signal handler's only work: the signal's number into a pipe that the window's thread
// watches. Everything else happens there.
int gStopPipe[2] = {-1, -1};

void OnStopSignal(int signal)
{
    const int saved = errno;
    const char number = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = write(gStopPipe[1], &number, 1);
    errno = saved;
}

} // namespace

void OpenConsole()
{
    // A reader that went away (a log piped into a program that ended) fails the write; it must not
    // end the program in the middle of a download.
    std::signal(SIGPIPE, SIG_IGN);
}

void WriteConsoleLine(ConsoleStream stream, const QString& line)
{
    std::FILE* file = stream == ConsoleStream::Output ? stdout : stderr;
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file);
    std::fflush(file);
}

void WatchStopRequests(QObject* context, std::function<void(const QString& what)> stop)
{
    // The requests to stop and how the log names them: Ctrl+C in the terminal, the end of a task
    // (kill, systemd, a scheduler), the terminal closed.
    struct Request {
        int signal;
        const char* what; // UTF-8
    };
    static constexpr Request kRequests[]
        = {{SIGINT, "收到 Ctrl+C（SIGINT）"}, {SIGTERM, "收到 SIGTERM"}, {SIGHUP, "控制台已关闭（SIGHUP）"}};
    if (pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their usual effect: the process ends
    auto* notifier = new QSocketNotifier(gStopPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [stop = std::move(stop)] {
        char number = 0;
        while (read(gStopPipe[0], &number, 1) == 1)
            for (const Request& request : kRequests)
                if (number == request.signal)
                    stop(QString::fromUtf8(request.what));
    });
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const Request& request : kRequests) {
        // A signal the program was started with ignored stays ignored, as the one who started it
        // asked: SIGINT for a background job of a script ("cmd &"), SIGHUP under nohup.
        struct sigaction given = {};
        if (sigaction(request.signal, nullptr, &given) == 0 && given.sa_handler == SIG_IGN)
            continue;
        sigaction(request.signal, &action, nullptr);
    }
}

} // namespace quillmarsh
