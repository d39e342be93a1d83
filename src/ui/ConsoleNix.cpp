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
    if (pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their usual effect: the process ends
    auto* notifier = new QSocketNotifier(gStopPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [stop = std::move(stop)] {
        char number = 0;
        while (read(gStopPipe[0], &number, 1) == 1)
            stop(number == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM"));
    });
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace quillmarsh
