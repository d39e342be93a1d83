/*
 * Checks that listing pages of resumes become rows of cells, and that those rows reach a table in
 * a set order. The two regex patterns are compared with a UTF-16 copy. ParseListingPage is then
 * fed pages built by the fixture helpers, and its ResumeRecord cells are compared either whole or
 * by column 2. ListResumes writes parsed records into MemoryControls, whose log and rows show each
 * call and the serial it puts in column 1.
 */
#include "collect/ListingParser.h"
#include "collect/CollectResumes.h"
#include "collect/ListingPatterns.h"
#include "support/Gbk.h"
#include "support/MemoryControls.h"
#include "support/Pages.h"

#include <gtest/gtest.h>

using namespace quillmarsh;
using testing_support::MemoryControls;

namespace {

// List names of the two tables, used to read back the rows MemoryControls holds for each kind.
const std::string kFull(kFullTimeTraits.list);
const std::string kPart(kPartTimeTraits.list);

TEST(ListingPatterns, AreTheSitesPatternsCharacterForCharacter)
{
    // Written out here a second time, as UTF-16 with ordinary escapes, so that neither copy can
    // drift unnoticed.
    const std::u16string fullTime = u"name\">(.*?)<[\\s\\S]*?hope-job\">期望职位：.*?>(.*?)</span>[\\s\\S]*?期望月薪："
                                    u".*?>(.*?)</span>[\\s\\S]*?intr-con\">(.*?)</p>[\\s\\S]*?xw-summ\">(.*?)</span>"
                                    u"[\\s\\S]*?<dd class=\"w50\">([\\u4e00-\\u9fa5])</dd>[\\s\\S]*?<dd class=\"w70\">"
                                    u"(.*?)</dd>[\\s\\S]*?<dd class=\"w100\">(.*?)</dd>[\\s\\S]*?<dd class=\"w190\" "
                                    u"title=(.*?)</dd>[\\s\\S]*?<dd class=\"w90\">(.*?)</dd>[\\s\\S]*?href='(.*?)'";
    const std::u16string partTime
        = u"name\">(.*?)<[\\s\\S]*?sex-age\">（(.*?)，[\\s\\S]*?，(.*?)）</span>[\\s\\S]*?"
          u"hope-job\">期望职位：.*?>(.*?)</span>[\\s\\S]*?期望月薪：.*?>(.*?)</span>[\\s\\S]*?"
          u"\"hope-address\">求职地区：.*?>(.*?)</span>[\\s\\S]*?\"intr-con\">(.*?)</p>[\\s\\S]*?"
          u"class=\"w140\">(.*?)</dd>[\\s\\S]*?class=\"w140\">(.*?)</dd>[\\s\\S]*?"
          u"class=\"w140\">(.*?)</dd>\r\n\t    \t\t\t\t</dl>";
    // The counts are UTF-16 code units of the test's own copies, so an escape lost or doubled in
    // this copy shows up apart from the comparison below.
    EXPECT_EQ(fullTime.size(), 346u);
    EXPECT_EQ(partTime.size(), 307u);
    // Both sides are turned into UTF-8, so the GBK pattern and the UTF-16 copy meet in one
    // encoding; a single differing character fails the test.
    EXPECT_EQ(Utf8FromGbk(FullTimeListingPattern()), Utf8FromUtf16(fullTime));
    EXPECT_EQ(Utf8FromGbk(PartTimeListingPattern()), Utf8FromUtf16(partTime));
}

// The cells of each record, for comparing a whole page at once.
std::vector<std::vector<std::string>> Cells(const std::vector<ResumeRecord>& records)
{
    std::vector<std::vector<std::string>> cells;
    for (const ResumeRecord& r : records)
        cells.push_back(r.cells);
    return cells;
}

TEST(ParseListingPage, FullTimeRecordsInPageOrder)
{
    fixture::FullTimeResume second;
    second.name = "张先生";
    second.sex = "男";
    second.age = "35岁";
    second.education = "大专";
    second.updated = "昨天";
    second.intro = "<b>熟悉</b>&amp;用友";
    second.link = "http://wh.example/resume/2.html";
    // The first block takes every fixture default and the second overrides seven fields; records
    // come out in the blocks' order.
    const auto records = ParseListingPage(
        ResumeKind::FullTime, fixture::Page(fixture::FullTimeBlock({}) + fixture::FullTimeBlock(second)));
    // Columns 0, 1 and 10 stay empty after parsing, and column 1 is where ListResumes later writes
    // the serial. The intro keeps its tags and entity unescaped.
    const std::vector<std::vector<std::string>> expected = {
        {"", "", G("王女士"), G("女"), G("28岁"), G("会计"), G("本科"), G("3000-5000元"), G("今天"),
            G("工作认真负责。"), "", "http://wh.example/resume/1.html"},
        {"", "", G("张先生"), G("男"), G("35岁"), G("会计"), G("大专"), G("3000-5000元"), G("昨天"),
            G("<b>熟悉</b>&amp;用友"), "", "http://wh.example/resume/2.html"}, // exactly as matched
    };
    EXPECT_EQ(Cells(records), expected);
}

TEST(ParseListingPage, PartTimeRecords)
{
    const auto records = ParseListingPage(
        ResumeKind::PartTime, fixture::Page(fixture::PartTimeBlock({}) + fixture::PartTimeBlock({})));
    // Part-time records have thirteen cells, with the intro in column 10 and columns 11 and 12
    // empty.
    const std::vector<std::string> one = {"", "", G("李先生"), G("男"), G("22岁"), G("促销员"), G("100元/天"),
        G("学生"), G("洪山"), G("3天前"), G("周末有空。"), "", ""};
    EXPECT_EQ(Cells(records), (std::vector<std::vector<std::string>> {one, one}));
}

TEST(ParseListingPage, BlocksOutOfShape)
{
    struct Case {
        const char* name;
        ResumeKind kind;
        std::string page;
        std::vector<std::string> names; // column 2 of each record
    };
    fixture::FullTimeResume twoCharSex;
    twoCharSex.sex = "女性";
    twoCharSex.name = "甲";
    fixture::FullTimeResume latinSex;
    latinSex.sex = "F";
    latinSex.name = "乙";
    std::string missingSummary = fixture::FullTimeBlock({});
    // Renaming the xw-summ anchor sends the summary group on into the next block, so two resumes
    // merge into one record named from the first.
    missingSummary.replace(missingSummary.find("xw-summ"), 7, "summary");
    fixture::FullTimeResume third;
    third.name = "丙";
    // GbkFromUtf8 turns the emoji, which GBK cannot hold, into '?'. This case passes the bare
    // block without fixture::Page.
    fixture::FullTimeResume outsideGbk;
    outsideGbk.name = "王😀";
    const Case cases[] = {
        {"two-character sex runs on into the next block", ResumeKind::FullTime,
            fixture::Page(fixture::FullTimeBlock(twoCharSex) + fixture::FullTimeBlock(third)), {G("甲")}},
        {"non-ideograph sex likewise", ResumeKind::FullTime,
            fixture::Page(fixture::FullTimeBlock(latinSex) + fixture::FullTimeBlock(third)), {G("乙")}},
        {"missing anchor merges two resumes", ResumeKind::FullTime,
            fixture::Page(missingSummary + fixture::FullTimeBlock(third)), {G("王女士")}},
        {"part-time blocks with bare line feeds give nothing", ResumeKind::PartTime,
            fixture::Page(fixture::PartTimeBlock({}, "\n") + fixture::PartTimeBlock({}, "\n")), {}},
        // What a UTF-8 page becomes once decoded: the character GBK cannot hold is a "?".
        {"a name outside GBK arrives replaced", ResumeKind::FullTime, GbkFromUtf8(fixture::FullTimeBlock(outsideGbk)),
            {G("王?")}},
        {"no resumes", ResumeKind::FullTime, fixture::Page("<p>no resumes here</p>"), {}},
        {"empty page", ResumeKind::PartTime, "", {}},
    };
    // at(2) throws on a record shorter than three cells, which fails the case instead of reading
    // past the end.
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const ResumeRecord& r : ParseListingPage(c.kind, c.page))
            names.push_back(r.cells.at(2));
        EXPECT_EQ(names, c.names) << c.name;
    }
}

TEST(ListResumes, TwelveOperationsPerRowInOrder)
{
    // ListResumes appends a row, reads the row count, then sets columns 1 to 9 and 11. Columns 0
    // and 10 are never written, and column 1 gets the serial 1.
    MemoryControls controls;
    ListResumes(ResumeKind::FullTime, ParseListingPage(ResumeKind::FullTime, fixture::Page(fixture::FullTimeBlock({}))),
        controls);
    const std::vector<std::string> expected
        = {"AppendRow", "RowCount", "SetCellText 1", "SetCellText 2", "SetCellText 3", "SetCellText 4", "SetCellText 5",
            "SetCellText 6", "SetCellText 7", "SetCellText 8", "SetCellText 9", "SetCellText 11"};
    EXPECT_EQ(controls.Log(), expected);
    EXPECT_EQ(controls.Rows(kFull).at(0).at(1), "1");
    EXPECT_EQ(controls.Rows(kFull).at(0).at(2), G("王女士"));
}

TEST(ListResumes, SerialNumbersContinueAcrossPages)
{
    MemoryControls controls;
    const auto one = ParseListingPage(ResumeKind::PartTime, fixture::Page(fixture::PartTimeBlock({})));
    ListResumes(ResumeKind::PartTime, one, controls);
    // An empty page between two listings appends no row, and the second listing's serial is 2, so
    // numbering follows the rows already in the controls rather than restarting with each call.
    ListResumes(ResumeKind::PartTime, {}, controls);
    ListResumes(ResumeKind::PartTime, one, controls);
    auto rows = controls.Rows(kPart);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "1");
    EXPECT_EQ(rows[1][1], "2");
    EXPECT_EQ(rows[1][10], G("周末有空。"));
}

} // namespace
