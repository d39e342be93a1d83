// What the user pastes or loads for every run: the Cookie box, a cookies.txt file and the proxy
// box, on any bytes. Whatever they accept goes into request header lines as it stands, so it must
// be printable ASCII: nothing that could end a line (CR, LF), cut it (NUL) or carry other bytes.
#include "collect/RunSettings.h"

#include <cstdlib>
#include <string>
#include <string_view>

using namespace quillmarsh;

namespace {

void RequirePrintable(std::string_view text)
{
    for (char c : text)
        if (c < 0x20 || c > 0x7e)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    const UserInput pasted = ReadCookieHeader(input);
    if (pasted.error.empty())
        RequirePrintable(pasted.value);
    else if (!pasted.value.empty())
        std::abort();

    for (std::string_view site : {"example.com", "localhost:8058"}) {
        const UserInput loaded = ReadCookiesFile(input, site, 1500000000);
        if (!loaded.error.empty()) {
            if (!loaded.value.empty())
                std::abort();
            continue;
        }
        RequirePrintable(loaded.value);
        // The dialog puts what the file gave into the Cookie box, whose reader then takes it.
        if (loaded.value.empty() || !ReadCookieHeader(loaded.value).error.empty())
            std::abort();
    }

    // The proxy box's three fields, separated by the unit separator (0x1f).
    const std::size_t first = input.find('\x1f');
    const std::size_t second = first == std::string::npos ? std::string::npos : input.find('\x1f', first + 1);
    const std::string hostPort = input.substr(0, first);
    const std::string user = first == std::string::npos ? std::string() : input.substr(first + 1, second - first - 1);
    const std::string password = second == std::string::npos ? std::string() : input.substr(second + 1);
    ProxySetting proxy {"unchanged", "u", "p"};
    if (ReadProxyInput(hostPort, user, password, proxy).empty()) {
        RequirePrintable(proxy.proxy);
        RequirePrintable(proxy.user);
        RequirePrintable(proxy.password);
        // Basic credentials are "user:password": the user name cannot hold the colon.
        if (proxy.user.find(':') != std::string::npos || proxy.user.empty() != proxy.password.empty())
            std::abort();
    } else if (proxy.proxy != "unchanged" || proxy.user != "u" || proxy.password != "p") {
        std::abort();
    }
    return 0;
}
