/*
 * Tests the site rules: the built-in rules text, the structural checks ReadSiteRules makes, the
 * self-tests CheckSiteRules runs on top of them, and how ParseListingPage follows whatever
 * UseRules installs. Most cases parse the built-in rules as JSON, change one thing, and compare
 * the start of the refusal reason, so every case differs from a known-good file in a single point.
 * The PlacedRules fixture drives LoadPlacedRules over a temporary program folder and Documents
 * folder. Its teardown puts the built-in rules back with UseRules(nullptr), because the rules in
 * use carry over into later ParseListingPage calls.
 */
#include "collect/SiteRules.h"

#include "collect/ListingParser.h"
#include "collect/ListingPatterns.h"
#include "support/Files.h"
#include "support/RegexMatcher.h"
#include "text/NativePath.h"
#include "text/TextEncoding.h"

#include <SampleSite.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using namespace quillmarsh;
using Json = nlohmann::ordered_json;

namespace {

// Each call parses afresh, so a case may change its copy freely. ordered_json keeps the keys in
// the order the text gives them, so a dump lists fields in that same order.
Json BuiltInJson() { return Json::parse(BuiltInRulesText()); }

// The rows the sample site's test page of the kind lists, as the rules' tests hold them.
std::vector<std::vector<std::string>> SampleCells(ResumeKind kind, bool changed)
{
    // The test page is built in UTF-8; the built-in tests hold its GBK form, which is why
    // comparisons elsewhere convert with Utf8FromGbk.
    const sample::RulesTestPage page = sample::MakeRulesTestPage(kind, changed);
    std::vector<std::vector<std::string>> rows;
    for (const std::vector<std::string>& cells : sample::ExpectedCells(kind, page.resumes)) {
        // Each row starts with kFirstFieldColumn empty cells ahead of the field cells, so an index
        // into a row matches an index into a parsed record's cells, as the comparison of cells[2]
        // further down relies on.
        std::vector<std::string> row(kFirstFieldColumn);
        row.insert(row.end(), cells.begin(), cells.end());
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST(SiteRules, BuiltInRulesAreTheProgramsPatternsAndPassTheirTests)
{
    const SiteRules& rules = *BuiltInRules();
    // Revision 2 with an empty file path is how the built-in rules are told apart from a placed
    // file.
    EXPECT_EQ(rules.revision, 2);
    EXPECT_TRUE(rules.file.empty());
    EXPECT_EQ(rules.Of(ResumeKind::FullTime).pattern, FullTimeListingPattern());
    // nothingFound is held in GBK, the site's encoding, so it is converted before comparing with
    // UTF-8 text.
    EXPECT_EQ(Utf8FromGbk(rules.Of(ResumeKind::PartTime).nothingFound), "没有找到与“.*?”相关的简历");
    // Today's column groups.
    const std::vector<int> fullTime = {0, 0, 1, 6, 7, 2, 8, 3, 10, 4, 0, 11};
    // One group number per column of the kind's listing; 0 means no group fills that column. For
    // example, full-time column 3 is read from group 6.
    const std::vector<int> partTime = {0, 0, 1, 2, 3, 4, 5, 8, 6, 10, 7, 0, 0};
    EXPECT_EQ(rules.Of(ResumeKind::FullTime).groups, fullTime);
    EXPECT_EQ(rules.Of(ResumeKind::PartTime).groups, partTime);
    // An empty failure text means every built-in test passes against the built-in patterns.
    EXPECT_EQ(SelfTestFailure(rules), "");
    // The tests are sample site pages on which every column a kind fills but 简介 is filled in
    // every row: the empty-column alarm depends on it; and the page past the last, which says that
    // nothing was found.
    for (ResumeKind kind : kKinds) {
        // Each kind needs a test with no rows whose page is the sample site's empty page, so that
        // the nothing_found pattern is exercised.
        EXPECT_TRUE(std::any_of(rules.tests.begin(), rules.tests.end(), [kind](const RulesTest& t) {
            return t.kind == kind && t.rows.empty() && Utf8FromGbk(t.page) == sample::MakeRulesEmptyPage(kind, false);
        }));
        // find_if takes the kind's first test, which must be the one with rows built from the
        // unchanged test page.
        const auto test = std::find_if(
            rules.tests.begin(), rules.tests.end(), [kind](const RulesTest& t) { return t.kind == kind; });
        ASSERT_NE(test, rules.tests.end());
        EXPECT_EQ(Utf8FromGbk(test->page), sample::MakeRulesTestPage(kind, false).page);
        ASSERT_GE(test->rows.size(), 3u);
        const auto columns = Traits(kind).columns;
        for (const auto& row : test->rows)
            for (std::size_t c = 0; c < columns.size(); ++c)
                if (rules.Of(kind).groups[c] > 0 && columns[c].title != "简介") {
                    EXPECT_FALSE(row[c].empty()) << columns[c].title;
                }
    }
}

TEST(SiteRules, ParseListingPageUsesTheRulesInUse)
{
    // The parser reads the site's GBK bytes, so the UTF-8 page is converted first.
    const std::string page = GbkFromUtf8(sample::MakeRulesTestPage(ResumeKind::FullTime, false).page);
    const auto before = ParseListingPage(ResumeKind::FullTime, page);
    ASSERT_FALSE(before.empty());
    // Rules that read the name from the position's group.
    auto swapped = std::make_shared<SiteRules>(*BuiltInRules());
    // kinds[0] is the full-time rules here. Column 2 gets group 2, which full-time column 5
    // already reads, so after the swap cells[2] must equal cells[5] from before.
    swapped->kinds[0].groups[2] = 2;
    UseRules(swapped);
    const auto after = ParseListingPage(ResumeKind::FullTime, page);
    // Passing nullptr restores the built-in rules; the final check confirms parsing is back to the
    // original cells.
    UseRules(nullptr);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0].cells[2], before[0].cells[5]);
    EXPECT_EQ(ParseListingPage(ResumeKind::FullTime, page)[0].cells, before[0].cells);
}

struct BadFile {
    const char* name;
    std::function<void(Json&)> change;
    // Compared as a prefix, so a reason that goes on to add detail still matches.
    std::string reason; // UTF-8, the whole reason or its start
};

TEST(SiteRules, FilesThatAreNotValidAreRefusedWithTheirReason)
{
    // Sets one cell in the first row of the first test, which is the full-time test with rows.
    auto firstRow = [](Json& j, const char* title, Json value) { j["tests"][0]["rows"][0][title] = std::move(value); };
    const BadFile cases[] = {
        {"format 2", [](Json& j) { j["format"] = 2; }, "format不是1"},
        {"revision as text", [](Json& j) { j["revision"] = "2"; }, "revision不是整数"},
        {"revision 0", [](Json& j) { j["revision"] = 0; }, "revision超出范围"},
        {"revision 1.5", [](Json& j) { j["revision"] = 1.5; }, "revision不是整数"},
        {"no parttime", [](Json& j) { j.erase("parttime"); }, "文件缺少“parttime”"},
        {"an address", [](Json& j) { j["update_url"] = "http://example.com/x.json"; }, "文件有未知的字段“update_url”"},
        {"a host in a kind", [](Json& j) { j["fulltime"]["host"] = "example.com"; }, "fulltime有未知的字段“host”"},
        {"pattern that does not compile", [](Json& j) { j["fulltime"]["pattern"] = "name\">(.*?"; },
            "fulltime的pattern不是有效的正则表达式"},
        {"empty pattern", [](Json& j) { j["parttime"]["pattern"] = ""; }, "parttime的pattern不是有效的正则表达式"},
        {"pattern without groups", [](Json& j) { j["parttime"]["pattern"] = "name"; }, "parttime的pattern没有组"},
        {"column the list lacks", [](Json& j) { j["parttime"]["groups"]["学历"] = 3; }, "parttime的列表没有“学历”列"},
        {"the serial column", [](Json& j) { j["fulltime"]["groups"]["序号"] = 3; }, "fulltime的列表没有“序号”列"},
        {"group the pattern lacks", [](Json& j) { j["fulltime"]["groups"]["姓名"] = 12; },
            "fulltime的“姓名”的组号超出范围"},
        {"group 0", [](Json& j) { j["fulltime"]["groups"]["姓名"] = 0; }, "fulltime的“姓名”的组号超出范围"},
        {"no groups", [](Json& j) { j["fulltime"]["groups"] = Json::object(); }, "fulltime的groups不是非空的对象"},
        {"empty nothing found", [](Json& j) { j["parttime"]["nothing_found"] = ""; }, "parttime的nothing_found是空的"},
        {"no part-time test with rows", [](Json& j) { j["tests"].erase(2); }, "没有parttime的有简历的测试"},
        {"no full-time test without rows", [](Json& j) { j["tests"].erase(1); }, "没有fulltime的没有简历的测试"},
        {"nothing found that does not compile", [](Json& j) { j["fulltime"]["nothing_found"] = "没有找到("; },
            "fulltime的nothing_found不是有效的正则表达式"},
        {"unknown kind", [](Json& j) { j["tests"][1]["kind"] = "intern"; }, "测试2的kind不是fulltime或parttime"},
        {"row without a named column", [](Json& j) { j["tests"][0]["rows"][0].erase("年龄"); }, "测试1第1行缺少“年龄”"},
        {"row with a column groups do not name", [&](Json& j) { firstRow(j, "手机号", "1"); },
            "测试1第1行的“手机号”不是groups中的列"},
        {"cell that is a number", [&](Json& j) { firstRow(j, "年龄", 47); }, "测试1第1行的“年龄”不是文本"},
    };
    for (const BadFile& c : cases) {
        Json j = BuiltInJson();
        c.change(j);
        // CheckSiteRules both reads and runs the tests; these cases fail before any test runs.
        const RulesReading reading = CheckSiteRules(j.dump());
        EXPECT_EQ(reading.rules, nullptr) << c.name;
        // substr with the expected length compares only the reason's start; a shorter reason
        // yields a shorter string and fails.
        EXPECT_EQ(reading.reason.substr(0, c.reason.size()), c.reason) << c.name << ": " << reading.reason;
    }
}

TEST(SiteRules, AJsonErrorIsNamedByItsLine)
{
    const RulesReading reading = ReadSiteRules("{\n  \"format\": 1,\n  \"revision\": 2,,\n}\n");
    EXPECT_EQ(reading.rules, nullptr);
    EXPECT_EQ(reading.reason, "第3行不是有效的JSON");
    EXPECT_EQ(ReadSiteRules("").reason, "第1行不是有效的JSON");
    EXPECT_EQ(ReadSiteRules("[1]").reason, "文件不是JSON对象");
    // What the reader refuses beyond its syntax: a number out of range, a key given twice (in an
    // object at any depth; the same key in two objects is no repeat).
    EXPECT_EQ(ReadSiteRules("{\"format\": -1e400}").reason, "文件中有超出范围的数");
    // The repeated k sits inside an object inside an array, two levels down, and is still found.
    EXPECT_EQ(ReadSiteRules("{\"a\": {\"k\": 1}, \"b\": {\"k\": 1, \"x\": [{\"k\": 1, \"k\": 2}]}}").reason,
        "文件中有重复的字段“k”");
    // With no repeat, reading goes on to the field checks, which refuse the unknown top-level key
    // a.
    EXPECT_EQ(ReadSiteRules("{\"a\": {\"k\": 1}, \"b\": {\"k\": 1}}").reason, "文件有未知的字段“a”");
    // Not UTF-8: a GBK file saved by an editor.
    EXPECT_EQ(ReadSiteRules("{\"format\": 1,\n\"x\": \"" + GbkFromUtf8("简介") + "\"}").reason, "第2行不是有效的JSON");
}

TEST(SiteRules, TestsThatFailAreRefusedNamingTestKindAndColumn)
{
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        std::string reason;
    };
    // Every change here still passes ReadSiteRules, so the refusal can only come from running the
    // tests.
    const Case cases[] = {
        {"a cell that differs", [](Json& j) { j["tests"][2]["rows"][2]["年龄"] = "18岁"; },
            "测试3(parttime)第3行的“年龄”应为“18岁”,得到“"},
        {"a pattern that reads another group", [](Json& j) { j["fulltime"]["groups"]["学历"] = 7; },
            "测试1(fulltime)第1行的“学历”应为“"},
        {"a row too few", [](Json& j) { j["tests"][0]["rows"].erase(11); }, "测试1(fulltime)应有11行,得到12行"},
        {"no rows expected",
            [](Json& j) {
                // The appended copy of the part-time test with rows becomes test 5, then expects
                // no rows, so it is refused with the reason given for a page that has no rows and
                // does not show nothing_found.
                j["tests"].push_back(j["tests"][2]);
                j["tests"][4]["rows"] = Json::array();
            },
            "测试5(parttime)的网页没有简历,也不显示nothing_found的文字"},
        {"a page without rows that does not say so", [](Json& j) { j["fulltime"]["nothing_found"] = "查无结果"; },
            "测试2(fulltime)的网页没有简历,也不显示nothing_found的文字"},
        {"the plain words of a sidebar", [](Json& j) { j["tests"][1]["page"] = "<p>没有找到合适的简历？</p>"; },
            "测试2(fulltime)的网页没有简历,也不显示nothing_found的文字"},
        {"a pattern that fits no more",
            [](Json& j) {
                std::string pattern = j["parttime"]["pattern"];
                // 7 is the length of "sex-age"; the longer class name no longer occurs on the
                // page, so 0 of the expected 12 rows are found.
                j["parttime"]["pattern"] = pattern.replace(pattern.find("sex-age"), 7, "sex-age-new");
            },
            "测试3(parttime)应有12行,得到0行"},
        {"nothing found on a page with rows", [](Json& j) { j["fulltime"]["nothing_found"] = "期望职位"; },
            "测试1(fulltime)的网页有简历,却显示nothing_found的文字"},
        // Nested repetition that backtracks without end on the test page: refused, never run on a
        // site's page.
        {"a pattern that runs away",
            [](Json& j) { j["fulltime"]["pattern"] = "name\">((?:[\\s\\S]+)+)\\d{99}()()()()()()()()()()"; },
            "测试1(fulltime)的pattern在测试网页上超出匹配的工作限度"},
    };
    for (const Case& c : cases) {
        Json j = BuiltInJson();
        c.change(j);
        // Asserting that reading succeeds first shows the failure belongs to the tests, not to the
        // file's form.
        const RulesReading read = ReadSiteRules(j.dump());
        ASSERT_NE(read.rules, nullptr) << c.name << ": " << read.reason;
        const RulesReading checked = CheckSiteRules(j.dump());
        EXPECT_EQ(checked.rules, nullptr) << c.name;
        EXPECT_EQ(checked.reason.substr(0, c.reason.size()), c.reason) << c.name << ": " << checked.reason;
    }
}

TEST(SiteRules, RulesForChangedMarkupPassWhenTheirTestsFit)
{
    Json j = BuiltInJson();
    j["revision"] = 2;
    // Three groups for the changed markup: the link, the name and the span after them.
    j["fulltime"]["pattern"] = "cv-title\"><a href='(.*?)'[^>]*>(.*?)</a>[\\s\\S]*?<span>(.*?)</span>";
    j["fulltime"]["groups"] = {{"链接", 1}, {"姓名", 2}, {"性别", 3}};
    Json tests = Json::array();
    const sample::RulesTestPage page = sample::MakeRulesTestPage(ResumeKind::FullTime, true);
    Json rows = Json::array();
    for (const sample::Resume& r : page.resumes)
        rows.push_back({{"链接", r.link}, {"姓名", r.name}, {"性别", r.sex}});
    // The new full-time test replaces the first test; the other three built-in tests are kept as
    // they are.
    tests.push_back({{"kind", "fulltime"}, {"page", page.page}, {"rows", rows}});
    tests.push_back(j["tests"][1]);
    tests.push_back(j["tests"][2]);
    tests.push_back(j["tests"][3]);
    j["tests"] = tests;
    const RulesReading reading = CheckSiteRules(j.dump());
    ASSERT_NE(reading.rules, nullptr) << reading.reason;
    // Passing the kind's rules directly parses with them rather than with the rules in use.
    const auto records = ParseListingPage(reading.rules->Of(ResumeKind::FullTime), ResumeKind::FullTime,
        GbkFromUtf8(sample::MakeRulesTestPage(ResumeKind::FullTime, true).page));
    ASSERT_EQ(records.size(), page.resumes.size());
    const auto expected = SampleCells(ResumeKind::FullTime, true);
    EXPECT_EQ(records[0].cells[2], expected[0][2]);
    EXPECT_EQ(records[0].cells[4], ""); // 年龄 is named by no group
}

class PlacedRules : public FolderTest {
protected:
    void TearDown() override
    {
        // Reset before the folder goes away, so no later test parses with rules loaded from this
        // one.
        UseRules(nullptr);
        FolderTest::TearDown();
    }
    // The program folder, the Documents folder, and whether a rules file may sit beside the
    // program.
    ExportPlaces Places(bool besideProgram = true) const { return {dir / "program", dir / "Documents", besideProgram}; }
    static void Write(const std::filesystem::path& file, const std::string& text)
    {
        std::filesystem::create_directories(file.parent_path());
        // Binary mode writes the text byte for byte, so line counts and any non-UTF-8 bytes stay
        // as given.
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string Revision(int revision)
    {
        Json j = BuiltInJson();
        j["revision"] = revision;
        // Indented by two, so the file spans many lines as an edited one would.
        return j.dump(2);
    }
};

TEST_F(PlacedRules, NoFileLeavesTheBuiltInRulesAndMakesNoFolder)
{
    EXPECT_EQ(LoadPlacedRules(Places()), "");
    EXPECT_EQ(RulesInUse(), BuiltInRules());
    EXPECT_EQ(LoadPlacedRules(Places(false)), "");
    // Loading looks for files but creates neither folder when none is there.
    EXPECT_FALSE(std::filesystem::exists(dir / "program"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Documents"));
    EXPECT_EQ(RulesInUseText(), "第2版(内置)");
}

TEST_F(PlacedRules, ANewerValidFileIsUsedUntilItIsGone)
{
    const std::filesystem::path file = dir / "program" / "site-rules.json";
    Write(file, Revision(3));
    EXPECT_EQ(LoadPlacedRules(Places()), "");
    EXPECT_EQ(RulesInUse()->revision, 3);
    EXPECT_EQ(RulesInUse()->file, file);
    EXPECT_EQ(RulesInUseText(), "第3版(" + Utf8FromPath(file) + ")");
    std::filesystem::remove(file);
    // Loading again after the file is removed falls back to the built-in rules; nothing is kept
    // from before.
    EXPECT_EQ(LoadPlacedRules(Places()), "");
    EXPECT_EQ(RulesInUse(), BuiltInRules());
}

TEST_F(PlacedRules, InTheDocumentsFolderWhenNothingMayGoBesideTheProgram)
{
    Write(dir / "Documents" / "Quillmarsh" / "site-rules.json", Revision(4));
    Write(dir / "program" / "site-rules.json", Revision(5));
    // With nothing allowed beside the program, the file under Documents/Quillmarsh (revision 4) is
    // used and the program folder's is ignored.
    EXPECT_EQ(LoadPlacedRules(Places(false)), "");
    EXPECT_EQ(RulesInUse()->revision, 4);
    EXPECT_EQ(LoadPlacedRules(Places(true)), "");
    // When a file may sit beside the program, that file, revision 5, is the one used.
    EXPECT_EQ(RulesInUse()->revision, 5);
}

TEST_F(PlacedRules, AFileThatCannotBeUsedLeavesTheBuiltInRulesAndSaysWhy)
{
    const std::filesystem::path file = dir / "program" / "site-rules.json";
    Json failing = BuiltInJson();
    failing["revision"] = 3;
    // A name the page does not show makes the first test fail, while revision 3 passes the
    // revision check.
    failing["tests"][0]["rows"][0]["姓名"] = "王女士";
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {Revision(2), "第2版不比内置的第2版新"},
        {"{\"format\": 1,\n", "第2行不是有效的JSON"},
        {"{\"format\": 1e400}", "文件中有超出范围的数"},
        {"{\"format\": 1, \"format\": 1}", "文件中有重复的字段“format”"},
        {failing.dump(), "测试1(fulltime)第1行的“姓名”应为“王女士”,得到“罗先生”"},
    };
    for (const auto& c : cases) {
        // A valid revision 3 is loaded first, so each case shows that a bad file replaces the
        // rules in use with the built-in ones, rather than leaving the earlier file's rules.
        Write(file, Revision(3));
        ASSERT_EQ(LoadPlacedRules(Places()), "");
        Write(file, c.text);
        // The message comes back in GBK and begins with three spaces, followed by the reason.
        EXPECT_EQ(Utf8FromGbk(LoadPlacedRules(Places())), "   解析规则文件无效,使用内置规则：" + c.reason);
        EXPECT_EQ(RulesInUse(), BuiltInRules());
    }
}

} // namespace
