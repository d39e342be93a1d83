// quillmarsh-sample-site: serves the sample resume site on loopback until interrupted.
//   quillmarsh-sample-site [--port N] [--block-from K [--block-form redirect|page]]
//                          [--drop-page P [--drop-always]] [--cookie-gate]
//                          [--login-cookie NAME=VALUE] [--drift K]
//                          [--status-page P:CODE ... [--status-times N] [--retry-after S]]
//                          [--cut-page P [--cut-always]] [--head-cut-page P [--head-cut-always]]
//                          [--fault-seed N --fault-rate R] [--changed-from P] [--relative-links]
//                          [--tampered-rules | --no-rules] [--log]
// --block-from K answers page K onwards with a verification page, by a redirect to it (default)
// or in place of the listing; --drop-page P closes the connection asking for page P without an
// answer, the first time only or, with --drop-always, every time. --cookie-gate sends a search
// without the gate's cookie to the same address again, setting it; --login-cookie sends a search
// without that cookie item to /passport/login; --drift K shows the last K resumes of a page again
// at the top of the next. --status-page P:CODE (repeatable; CODE 400 to 599) answers page P with
// that status and a "server busy" page, the first N times (--status-times, default 1; 0: every
// time), with "Retry-After: S" when --retry-after is given. --cut-page P sends page P's whole
// Content-Length but only about 40% of its body, then closes; the first time only or, with
// --cut-always, every time. --head-cut-page P sends page P's status line and part of a header,
// then closes, with no empty line that ends the header; the first time only or, with
// --head-cut-always, every time. --fault-seed N --fault-rate R (R from 0 to 1, e.g. 0.25) give each
// search request, decided by the seed and the request's number, the chance R of a fault: the
// connection closed or reset without an answer, bytes that are no HTTP, a cut-off body or header,
// 429, 500, 502 or 503 (429 and 503 with "Retry-After: 1"), or the whole page after a pause of 1
// to 2 seconds. --changed-from P serves page P onwards in the markup of a redesigned site: whole
// pages whose resumes neither built-in listing pattern fits; the site rules it serves at
// http://www.<domain>/quillmarsh/site-rules.json (revision 3, signed with the repository's test
// key) fit them. --tampered-rules serves those rules with a byte changed after signing;
// --no-rules serves none. --relative-links gives each resume's link relative to the host
// (/resume/2-7.html), numbered alike in every city. Pages past the last page of
// results say 抱歉,没有找到与“<keyword>”相关的简历. --log writes a line for each request (method,
// host and target, then the Cookie header and a proxy's Via and Proxy-Authorization lines when
// sent) to standard output.
#include "SampleSite.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include <conio.h>
#endif

namespace {

std::atomic<bool> gInterrupted {false};

extern "C" void OnInterrupt(int) { gInterrupted = true; }

bool ReadNumber(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && value >= low && value <= high;
}

// "P:CODE" of --status-page: a page from 1 and an error status from 400 to 599.
bool ReadStatusPage(const char* text, quillmarsh::sample::StatusPage& status)
{
    const char* colon = std::strchr(text, ':');
    if (!colon)
        return false;
    long page = 0, code = 0;
    if (!ReadNumber(std::string(text, colon).c_str(), 1, 1000000, page) || !ReadNumber(colon + 1, 400, 599, code))
        return false;
    status = {static_cast<int>(page), static_cast<int>(code)};
    return true;
}

// The chance of --fault-rate: a number from 0 to 1.
bool ReadRate(const char* text, double& rate)
{
    char* end = nullptr;
    rate = std::strtod(text, &end);
    return *text != '\0' && *end == '\0' && rate >= 0 && rate <= 1;
}

// Started by a double-click, the site has a console of its own that closes the moment it ends:
// there, the reason is said in Chinese as well and stays until a key is pressed. Started from a
// console or a script (whose input is no console of its own), it ends at once.
void WaitForAKeyInItsOwnConsole([[maybe_unused]] long port)
{
#ifdef _WIN32
    DWORD processes[2];
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode) || GetConsoleProcessList(processes, 2) != 1)
        return;
    const std::wstring text = L"\n示例网站无法启动：端口 " + std::to_wstring(port)
        + L" 已被占用（示例网站可能已经在另一个窗口中运行），或者本程序不能使用这个端口。\n\n按任意键关闭此窗口...";
    DWORD written = 0;
    WriteConsoleW(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    _getwch();
#endif
}

int Usage()
{
    std::fprintf(stderr,
        "usage: quillmarsh-sample-site [--port N] [--block-from K [--block-form redirect|page]]\n"
        "                              [--drop-page P [--drop-always]] [--cookie-gate]\n"
        "                              [--login-cookie NAME=VALUE] [--drift K]\n"
        "                              [--status-page P:CODE ... [--status-times N] [--retry-after S]]\n"
        "                              [--cut-page P [--cut-always]] [--head-cut-page P [--head-cut-always]]\n"
        "                              [--fault-seed N --fault-rate R] [--changed-from P] [--relative-links]\n"
        "                              [--tampered-rules | --no-rules] [--log]\n"
        "  --status-page P:CODE  answer page P with status CODE (400-599), the first N times\n"
        "                        (--status-times N, default 1; 0: always), with Retry-After: S\n"
        "                        when --retry-after S is given\n"
        "  --cut-page P          send about 40%% of page P's body, then close (once; --cut-always)\n"
        "  --head-cut-page P     send page P's status line and part of a header, then close\n"
        "                        (once; --head-cut-always)\n"
        "  --fault-seed N --fault-rate R\n"
        "                        give each search the chance R (0-1) of a fault picked by the seed:\n"
        "                        closed, reset, no HTTP, body or header cut off, 429/500/502/503,\n"
        "                        or 1-2 s slow\n"
        "  --changed-from P      page P onwards in a redesigned markup the listing patterns miss\n"
        "  --relative-links      resume links relative to the host, numbered alike in every city\n"
        "  --tampered-rules      serve the site rules changed after signing\n"
        "  --no-rules            serve no site rules\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    long port = 8058;
    quillmarsh::sample::Behaviour behaviour;
    bool log = false;
    bool noRules = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        long value = 0;
        if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
            if (!ReadNumber(argv[++i], 0, 65535, port)) {
                std::fprintf(stderr, "quillmarsh-sample-site: --port takes a number from 0 to 65535\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--block-from") == 0 && hasValue
            && ReadNumber(argv[i + 1], 1, 1000000, value)) {
            behaviour.blockFrom = static_cast<int>(value);
            ++i;
        } else if (std::strcmp(argv[i], "--block-form") == 0 && hasValue
            && (std::strcmp(argv[i + 1], "redirect") == 0 || std::strcmp(argv[i + 1], "page") == 0)) {
            behaviour.blockByRedirect = std::strcmp(argv[++i], "redirect") == 0;
        } else if (std::strcmp(argv[i], "--drop-page") == 0 && hasValue && ReadNumber(argv[i + 1], 1, 1000000, value)) {
            behaviour.dropPage = static_cast<int>(value);
            ++i;
        } else if (std::strcmp(argv[i], "--drop-always") == 0) {
            behaviour.dropAlways = true;
        } else if (std::strcmp(argv[i], "--cookie-gate") == 0) {
            behaviour.cookieGate = true;
        } else if (std::strcmp(argv[i], "--login-cookie") == 0 && hasValue && std::strchr(argv[i + 1], '=')) {
            behaviour.loginCookie = argv[++i];
        } else if (std::strcmp(argv[i], "--drift") == 0 && hasValue && ReadNumber(argv[i + 1], 0, 1000, value)) {
            behaviour.drift = static_cast<int>(value);
            ++i;
        } else if (std::strcmp(argv[i], "--status-page") == 0 && hasValue) {
            quillmarsh::sample::StatusPage status;
            if (!ReadStatusPage(argv[++i], status))
                return Usage();
            behaviour.statusPages.push_back(status);
        } else if (std::strcmp(argv[i], "--status-times") == 0 && hasValue
            && ReadNumber(argv[i + 1], 0, 1000000, value)) {
            behaviour.statusTimes = static_cast<int>(value);
            ++i;
        } else if (std::strcmp(argv[i], "--retry-after") == 0 && hasValue
            && ReadNumber(argv[i + 1], 0, 1000000, value)) {
            behaviour.retryAfter = static_cast<int>(value);
            ++i;
        } else if (std::strcmp(argv[i], "--cut-page") == 0 && hasValue && ReadNumber(argv[i + 1], 1, 1000000, value)) {
            behaviour.cutPage = static_cast<int>(value);
            ++i;
        } else if (std::strcmp(argv[i], "--cut-always") == 0) {
            behaviour.cutAlways = true;
        } else if (std::strcmp(argv[i], "--head-cut-page") == 0 && hasValue
            && ReadNumber(argv[i + 1], 1, 1000000, value)) {
            behaviour.headCutPage = static_cast<int>(value);
            ++i;
        } else if (std::strcmp(argv[i], "--head-cut-always") == 0) {
            behaviour.headCutAlways = true;
        } else if (std::strcmp(argv[i], "--changed-from") == 0 && hasValue
            && ReadNumber(argv[i + 1], 1, 1000000, value)) {
            behaviour.changedFrom = static_cast<int>(value);
            ++i;
        } else if (std::strcmp(argv[i], "--fault-seed") == 0 && hasValue) {
            char* end = nullptr;
            behaviour.faultSeed = std::strtoull(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *argv[i] == '-' || *end != '\0')
                return Usage();
        } else if (std::strcmp(argv[i], "--fault-rate") == 0 && hasValue) {
            if (!ReadRate(argv[++i], behaviour.faultRate))
                return Usage();
        } else if (std::strcmp(argv[i], "--relative-links") == 0) {
            behaviour.relativeLinks = true;
        } else if (std::strcmp(argv[i], "--tampered-rules") == 0 && !noRules) {
            behaviour.tamperedRules = true;
        } else if (std::strcmp(argv[i], "--no-rules") == 0 && !behaviour.tamperedRules) {
            noRules = true;
        } else if (std::strcmp(argv[i], "--log") == 0) {
            log = true;
        } else {
            return Usage();
        }
    }
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    quillmarsh::sample::Server server(static_cast<std::uint16_t>(port));
    behaviour.servesRules = !noRules;
    server.SetBehaviour(behaviour);
    if (log)
        server.SetOverride([](const quillmarsh::sample::Request& r) -> std::optional<std::string> {
            std::string line = r.method + " " + r.host + r.target;
            if (!r.cookie.empty())
                line += " | Cookie: " + r.cookie;
            for (const char* name : {"via:", "proxy-authorization:"}) {
                const std::size_t at = quillmarsh::sample::FindHeader(r.headers, name);
                if (at != std::string::npos)
                    line += " | " + r.headers.substr(at, r.headers.find("\r\n", at) - at);
            }
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            return std::nullopt;
        });
    if (!server.Start()) {
        std::fprintf(stderr,
            "quillmarsh-sample-site: cannot listen on 127.0.0.1:%ld: the port is taken (is the sample site running "
            "already?) or this program may not use it\n",
            port);
        WaitForAKeyInItsOwnConsole(port);
        return 1;
    }
    std::printf("sample site on http://{cs,wh,bj,sh}.%s\n", server.Domain().c_str());
    std::fflush(stdout);
    while (!gInterrupted)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.Stop();
    return 0;
}
