// The site rules from the command line: each case is a child process of the real program (its own
// start-up, no display) against the sample site on a free port, with a program folder of the
// test's own. --version, --update-rules, a placed rules file, and a run that meets changed pages.
#include "ui/CommandLine.h"
#include "ui/Program.h"

#include "SampleSite.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/Pages.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace quillmarsh;
using testing_support::ChildOutcome;

namespace {

std::string gSelf;

// The child: the program for the sample site on `domain`, with `dir` as its own folder and
// Documents inside it, given the arguments after those two.
[[noreturn]] void Child(int argc, char** argv)
{
    ProgramOptions options;
    options.domain = argv[2];
    options.programDir = argv[3];
    options.documentsDir = fs::path(argv[3]) / "Documents";
    static std::vector<char*> arguments;
    arguments.push_back(argv[0]);
    for (int i = 4; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    static int count = static_cast<int>(arguments.size()) - 1;
    RunProgram(count, arguments.data(), options);
}

std::size_t FileCount(const fs::path& folder)
{
    std::error_code ec;
    std::size_t files = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it)
        ++files;
    return files;
}

// The last line a child wrote, without its line end.
std::string LastLine(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

class RulesCommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.Start());
        dir = fs::temp_directory_path()
            / ("quillmarsh-rules-cli-" + std::to_string(getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        program = dir / "program";
        fs::create_directories(program);
    }
    void TearDown() override { fs::remove_all(dir); }

    ChildOutcome Run(const std::vector<std::string>& arguments)
    {
        testing_support::ChildOptions options;
        options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
        std::vector<std::string> all {"--child", site.Domain(), program.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return testing_support::RunChild(gSelf, all, std::chrono::seconds(60), options);
    }
    static void Write(const fs::path& file, const std::string& bytes)
    {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // The built-in rules as revision `revision`, with the first row of the first test expecting
    // `name` (unchanged when empty).
    static std::string Rules(int revision, const std::string& name = {})
    {
        nlohmann::ordered_json rules
            = nlohmann::ordered_json::parse(ReadFile(fs::path(QUILLMARSH_SOURCE_DIR) / "rules" / "site-rules.json"));
        rules["revision"] = revision;
        if (!name.empty())
            rules["tests"][0]["rows"][0]["姓名"] = name;
        return rules.dump(2);
    }
    fs::path RulesFile() const { return program / "site-rules.json"; }

    sample::Server site;
    fs::path dir, program;
};

TEST_F(RulesCommandLine, VersionNamesTheRulesInUseAndWhereTheyComeFrom)
{
    ChildOutcome o = Run({"--version"});
    EXPECT_EQ(o.code, 0) << o.errors;
    EXPECT_EQ(o.output, "quillmarsh 0.1.0，解析规则第2版(内置)\n");
    Write(RulesFile(), Rules(3));
    o = Run({"--version"});
    EXPECT_EQ(o.code, 0) << o.errors;
    EXPECT_EQ(o.output, "quillmarsh 0.1.0，解析规则第3版(" + RulesFile().string() + ")\n");
    EXPECT_EQ(o.errors, "");
    Write(RulesFile(), Rules(3, "王女士"));
    o = Run({"--version"});
    EXPECT_EQ(o.output, "quillmarsh 0.1.0，解析规则第2版(内置)\n");
    EXPECT_EQ(
        o.errors, "quillmarsh: 解析规则文件无效,使用内置规则：测试1(fulltime)第1行的“姓名”应为“王女士”,得到“罗先生”\n");
    // What the JSON reader refuses beyond its syntax is an invalid file too, never the program's end.
    Write(RulesFile(), "{\"format\": 1e400}");
    o = Run({"--version"});
    EXPECT_EQ(o.code, 0) << o.errors;
    EXPECT_EQ(o.output, "quillmarsh 0.1.0，解析规则第2版(内置)\n");
    EXPECT_EQ(o.errors, "quillmarsh: 解析规则文件无效,使用内置规则：文件中有超出范围的数\n");
}

TEST_F(RulesCommandLine, UpdateRulesSaysHowItWentInItsExitStatus)
{
    const struct {
        const char* name;
        sample::Behaviour behaviour;
        int code;
        std::string output, errors;
    } cases[] = {
        {"not served", {}, 1, "",
            "解析规则未更新：无法读取http://www." + site.Domain() + "/quillmarsh/site-rules.json！\n"},
        {"tampered", {.servesRules = true, .tamperedRules = true}, 2, "", "解析规则未更新：签名无效,签名不对！\n"},
        {"served", {.servesRules = true}, 0, "解析规则已更新为第3版,自检4项全部通过！\n", ""},
        {"served again", {.servesRules = true}, 0, "解析规则已是最新的第3版！\n", ""},
    };
    for (const auto& c : cases) {
        site.SetBehaviour(c.behaviour);
        const ChildOutcome o = Run({"--update-rules"});
        EXPECT_EQ(o.code, c.code) << c.name << ": " << o.errors;
        EXPECT_EQ(o.output, c.output) << c.name;
        EXPECT_EQ(o.errors, c.errors) << c.name;
    }
    EXPECT_EQ(ReadFile(RulesFile()), sample::ServedRules());
    // With anything else: bad arguments, nothing asked, no folder made.
    fs::remove_all(program);
    fs::create_directories(program);
    const std::size_t asked = site.Requests().size();
    const ChildOutcome o = Run({"--update-rules", "--city", "北京"});
    EXPECT_EQ(o.code, kExitBadArguments);
    EXPECT_NE(o.errors.find("--update-rules 只能单独使用"), std::string::npos) << o.errors;
    EXPECT_EQ(site.Requests().size(), asked);
    EXPECT_EQ(FileCount(program), 0u);
    // Through a proxy, as a run goes: one that cannot be reached leaves the rules address unread.
    const ChildOutcome proxied = Run({"--update-rules", "--proxy", "127.0.0.1:1"});
    EXPECT_EQ(proxied.code, 1) << proxied.errors;
    EXPECT_EQ(
        proxied.errors, "解析规则未更新：无法读取http://www." + site.Domain() + "/quillmarsh/site-rules.json！\n");
    EXPECT_EQ(site.Requests().size(), asked);
}

TEST_F(RulesCommandLine, ARunMeetingChangedMarkupUpdatesItsRulesAndGoesOn)
{
    site.SetBehaviour({.changedFrom = 2, .servesRules = true});
    const ChildOutcome o = Run({"--city", "长沙", "--keyword", "会计", "--pages", "3"});
    EXPECT_EQ(o.code, kExitWhole) << o.errors;
    std::size_t rows = 0;
    for (int p = 1; p <= 3; ++p)
        rows += sample::PageResumes(ResumeKind::FullTime, "cs", p, "会计", "cs." + site.Domain()).size();
    EXPECT_NE(o.output.find("采集简历完成共采集" + std::to_string(rows) + "份简历！(解析规则已自动更新为第3版)\n"),
        std::string::npos)
        << o.output;
    EXPECT_EQ(LastLine(o.output), "下载简历完成,共下载了" + std::to_string(rows) + "份简历！");
    EXPECT_EQ(FileCount(program / "已下载简历" / "会计"), rows);
    EXPECT_EQ(ReadFile(RulesFile()), sample::ServedRules());
}

TEST_F(RulesCommandLine, TamperedRulesLeaveTheAlarmAndThePlacedFile)
{
    site.SetBehaviour({.changedFrom = 2, .servesRules = true, .tamperedRules = true});
    const std::string placed = Rules(3, "王女士"); // its test fails: the built-in rules are used
    Write(RulesFile(), placed);
    const ChildOutcome o = Run({"--city", "长沙", "--keyword", "会计", "--pages", "3"});
    EXPECT_EQ(o.code, kExitEndedEarly) << o.errors;
    EXPECT_NE(o.output.find("采集中断,网页中没有找到简历,网站的网页格式可能已改变(第2页),共采集30份简历！"),
        std::string::npos)
        << o.output;
    EXPECT_EQ(
        o.errors, "quillmarsh: 解析规则文件无效,使用内置规则：测试1(fulltime)第1行的“姓名”应为“王女士”,得到“罗先生”\n");
    EXPECT_EQ(ReadFile(RulesFile()), placed);
    EXPECT_FALSE(fs::exists(program / "site-rules.previous.json"));
}

// Every page is asked and every row listed; the completion text names the column, and the status
// says the pages no longer fit the rules.
TEST_F(RulesCommandLine, ARenamedLabelIsNamedAndTheRunExitsTwo)
{
    site.SetBehaviour({.servesRules = true});
    site.SetOverride(fixture::PageTwoWithoutAges);
    const ChildOutcome o = Run({"--city", "长沙", "--keyword", "会计", "--pages", "3"});
    EXPECT_EQ(o.code, kExitEndedEarly) << o.errors;
    EXPECT_NE(o.output.find("采集简历完成共采集90份简历！(解析规则未能自动更新：第3版也读不出这一页的简历)"
                            "(网页中简历的“年龄”从第2页起都是空的,网站的网页格式可能已改变)\n"),
        std::string::npos)
        << o.output;
}

} // namespace

int main(int argc, char** argv)
{
    gSelf = fs::absolute(argv[0]).string();
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0)
        Child(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
