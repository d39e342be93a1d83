// Errors the program cannot go on from end it with exit code 255 (-1) and one clear line on
// standard error: no display to show the window on, and memory exhausted on the window's thread,
// on a worker, or while a page arrives. Each case is a child process running the real program.
#include "ui/MainWindow.h"
#include "ui/Program.h"
#include "ui/Text.h"

#include "support/ChildProcess.h"
#include "support/RawServer.h"
#include "support/Worker.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace quillmarsh;
using testing_support::ChildOutcome;
using testing_support::RawServer;

namespace {

std::string gSelf;

// More than the child may have: its address space is limited to 2 GiB. The address sanitizer
// needs all of the address space and reports exhaustion itself, so memory cases run without it.
constexpr std::size_t kTooMuch = std::size_t(1) << 44;
// GCC says so by __SANITIZE_ADDRESS__, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryCases = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryCases = false;
#else
constexpr bool kMemoryCases = true;
#endif
#else
constexpr bool kMemoryCases = true;
#endif

void* volatile gKept = nullptr; // the compiler may not leave the allocation out

void Exhaust() { gKept = ::operator new(kTooMuch); }

[[noreturn]] void Child(const std::string& mode, const std::string& domain)
{
    static char name[] = "quillmarsh";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    ProgramOptions options;
    options.domain = domain;
    options.programDir = std::filesystem::temp_directory_path();
    if (mode == "no-display") {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", ":65000");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    options.afterShow = [mode](MainWindow& w) {
        if (mode == "window")
            QTimer::singleShot(0, &w, [] { Exhaust(); });
        if (mode == "worker")
            StartWorker([] { Exhaust(); });
        if (mode == "page") {
            w.findChild<QLineEdit*>(Name("编辑框_采集页数"))->setText("1");
            w.findChild<QPushButton*>(Name("按钮_开始采集"))->click();
        }
    };
    if (kMemoryCases && mode != "no-display") {
        rlimit limit {rlim_t(2) << 30, rlim_t(2) << 30};
        setrlimit(RLIMIT_AS, &limit);
    }
    RunProgram(argc, argv, options);
}

ChildOutcome RunChild(const std::string& mode, const std::string& domain = "localhost:1")
{
    return testing_support::RunChild(gSelf, {"--child", mode, domain});
}

int CountLines(const std::string& text, const std::string& start)
{
    int n = 0;
    for (std::size_t at = 0; (at = text.find(start, at)) != std::string::npos; ++at)
        n += at == 0 || text[at - 1] == '\n' ? 1 : 0;
    return n;
}

TEST(FatalError, EndsWithExitCode255AndOneLine)
{
    struct Case {
        const char* mode;
        const char* reason;
    } cases[] = {
        {"no-display", "quillmarsh: fatal error: cannot show the window (no display, or no platform plugin)"},
        {"window", "quillmarsh: fatal error: memory exhausted\n"},
        {"worker", "quillmarsh: fatal error: memory exhausted\n"},
    };
    for (const Case& c : cases) {
        if (!kMemoryCases && std::strcmp(c.mode, "no-display") != 0)
            continue;
        const ChildOutcome o = RunChild(c.mode);
        EXPECT_TRUE(o.exited) << c.mode << ": ended by signal " << -o.code << "\n" << o.errors;
        EXPECT_EQ(o.code, 255) << c.mode << "\n" << o.errors;
        EXPECT_NE(o.errors.find(c.reason), std::string::npos) << c.mode << "\n" << o.errors;
        EXPECT_EQ(CountLines(o.errors, "quillmarsh: "), 1) << c.mode << "\n" << o.errors;
    }
}

// A page larger than the memory the program may have: the request stops taking it, and the
// program ends as it does for any memory exhaustion, not as a crash inside curl.
TEST(FatalError, APageLargerThanMemoryEndsTheProgramCleanly)
{
    if (!kMemoryCases)
        GTEST_SKIP() << "the address sanitizer needs all the address space";
    RawServer endless([](RawServer::Socket socket, const std::string&) {
        RawServer::Send(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n");
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 8192; ++i) // at most 8 GiB
            if (!RawServer::Send(socket, chunk))
                return;
    });
    const ChildOutcome o = RunChild("page", "localhost:" + std::to_string(endless.Port()));
    EXPECT_TRUE(o.exited) << "ended by signal " << -o.code << "\n" << o.errors;
    EXPECT_EQ(o.code, 255) << o.errors;
    EXPECT_NE(o.errors.find("quillmarsh: fatal error: memory exhausted\n"), std::string::npos) << o.errors;
}

} // namespace

int main(int argc, char** argv)
{
    gSelf = argv[0];
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        Child(argv[2], argv[3]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
