// A site rules file from anywhere (a placed file, a download that passed its signature): the reader
// and the self-test take any bytes without crashing, and every refusal gives its reason.
#include "collect/SiteRules.h"

#include <cstdlib>
#include <string_view>

using namespace quillmarsh;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size > 65536)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const RulesReading reading = CheckSiteRules(text);
    if (reading.rules ? !reading.reason.empty() : reading.reason.empty())
        std::abort();
    if (reading.rules) {
        // What the reader accepted is whole: every kind's groups span its list, every test row too.
        for (ResumeKind kind : kKinds)
            if (reading.rules->Of(kind).groups.size() != Traits(kind).columns.size())
                std::abort();
        for (const RulesTest& test : reading.rules->tests)
            for (const auto& row : test.rows)
                if (row.size() != Traits(test.kind).columns.size())
                    std::abort();
    }
    return 0;
}
