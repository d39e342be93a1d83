// quillmarsh-rules-tests: writes the tests of a site rules file from the sample site's pages.
//   quillmarsh-rules-tests [--changed] FILE
// Replaces the "tests" of FILE (a site-rules.json) with two tests of each kind: a page of the sample
// site, in its markup or, with --changed, in the redesigned one, and the rows it shows, by the
// column titles each kind's "groups" names; and the page past the last, which shows none. The rest of the file is kept
// as it is, in its order.
#include "SampleSite.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    using namespace quillmarsh;
    const bool changed = argc == 3 && std::strcmp(argv[1], "--changed") == 0;
    if (argc != 2 && !changed) {
        std::fprintf(stderr, "usage: quillmarsh-rules-tests [--changed] FILE\n");
        return 2;
    }
    const char* file = argv[argc - 1];
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    nlohmann::ordered_json rules = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!in || rules.is_discarded() || !rules.is_object()) {
        std::fprintf(stderr, "quillmarsh-rules-tests: %s is no JSON object\n", file);
        return 1;
    }
    nlohmann::ordered_json tests = nlohmann::ordered_json::array();
    for (ResumeKind kind : kKinds) {
        const char* name = kind == ResumeKind::FullTime ? "fulltime" : "parttime";
        const nlohmann::ordered_json& groups = rules[name]["groups"];
        const sample::RulesTestPage page = sample::MakeRulesTestPage(kind, changed);
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const sample::Resume& resume : page.resumes) {
            nlohmann::ordered_json row = nlohmann::ordered_json::object();
            for (const auto& [title, value] : sample::FieldsByTitle(kind, resume))
                if (groups.contains(title))
                    row[title] = value;
            rows.push_back(std::move(row));
        }
        tests.push_back({{"kind", name}, {"page", page.page}, {"rows", std::move(rows)}});
        tests.push_back({{"kind", name}, {"page", sample::MakeRulesEmptyPage(kind, changed)},
            {"rows", nlohmann::ordered_json::array()}});
    }
    rules["tests"] = std::move(tests);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << rules.dump(2) << '\n';
    return out ? 0 : 1;
}
