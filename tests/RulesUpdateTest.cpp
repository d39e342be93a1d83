#include "collect/RulesUpdate.h"

#include "collect/ListingParser.h"
#include "support/Files.h"
#include "text/TextEncoding.h"

#include <SampleSite.h>
#include <gtest/gtest.h>

using namespace quillmarsh;

namespace {

// Updates from the sample site, which serves revision 2 signed with the repository's test key,
// into a program folder of the test's own.
class RulesUpdate : public FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        places = {dir / "program", dir / "Documents", true};
        ASSERT_TRUE(site.Start());
        UseRules(nullptr);
    }
    void TearDown() override
    {
        UseRules(nullptr);
        site.Stop();
        FolderTest::TearDown();
    }
    RulesUpdateResult Update(const std::function<bool(const SiteRules&)>& fits = {})
    {
        return UpdateRules(site.Domain(), places, {}, fits);
    }
    std::filesystem::path Rules() const { return dir / "program" / "site-rules.json"; }
    std::filesystem::path Previous() const { return dir / "program" / "site-rules.previous.json"; }

    sample::Server site;
    ExportPlaces places;
};

TEST_F(RulesUpdate, TheSignedNewerRulesAreWrittenAndUsedThenAreTheNewest)
{
    std::filesystem::create_directories(dir / "program");
    std::ofstream(Rules(), std::ios::binary) << "{ placed by hand, not valid";
    const RulesUpdateResult first = Update();
    EXPECT_EQ(first.outcome, UpdateOutcome::Updated);
    EXPECT_EQ(Utf8FromGbk(first.text), "   解析规则已更新为第2版,自检2项全部通过！");
    EXPECT_EQ(ReadFile(Rules()), sample::ServedRules());
    EXPECT_EQ(ReadFile(Previous()), "{ placed by hand, not valid");
    EXPECT_FALSE(std::filesystem::exists(dir / "program" / "site-rules.json.tmp"));
    EXPECT_EQ(RulesInUse()->revision, 2);
    EXPECT_EQ(RulesInUse()->file, Rules());
    EXPECT_EQ(UpdateExitStatus(first.outcome), 0);
    // The same revision again: nothing is written.
    std::filesystem::remove(Previous());
    const RulesUpdateResult again = Update();
    EXPECT_EQ(again.outcome, UpdateOutcome::Newest);
    EXPECT_EQ(Utf8FromGbk(again.text), "   解析规则已是最新的第2版！");
    EXPECT_FALSE(std::filesystem::exists(Previous()));
    EXPECT_EQ(UpdateExitStatus(again.outcome), 0);
    // And the written file is what a placed file is read from at the next start.
    UseRules(nullptr);
    EXPECT_EQ(LoadPlacedRules(places), "");
    EXPECT_EQ(RulesInUse()->revision, 2);
}

TEST_F(RulesUpdate, WhatCannotBeUsedLeavesTheRulesAndTheFileAsTheyAre)
{
    const std::string address = "http://www." + site.Domain() + "/quillmarsh/site-rules.json";
    sample::Behaviour tampered;
    tampered.tamperedRules = true;
    sample::Behaviour none;
    none.noRules = true;
    const struct {
        const char* name;
        sample::Behaviour behaviour;
        std::string domain;
        std::function<bool(const SiteRules&)> fits;
        UpdateOutcome outcome;
        std::string text;
    } cases[] = {
        {"tampered", tampered, "", {}, UpdateOutcome::Refused, "   解析规则未更新：签名无效,签名不对！"},
        {"none served", none, "", {}, UpdateOutcome::Unreachable, "   解析规则未更新：无法读取" + address + "！"},
        {"no key", {}, "example.invalid", {}, UpdateOutcome::Refused,
            "   解析规则未更新：本程序没有example.invalid的解析规则公钥,不能更新！"},
        {"not fitting the page in hand", {}, "", [](const SiteRules&) { return false; }, UpdateOutcome::Refused,
            "   解析规则未更新：第2版也读不出这一页的简历！"},
    };
    std::filesystem::create_directories(dir / "program");
    for (const auto& c : cases) {
        std::ofstream(Rules(), std::ios::binary) << "placed";
        site.SetBehaviour(c.behaviour);
        const RulesUpdateResult result = UpdateRules(c.domain.empty() ? site.Domain() : c.domain, places, {}, c.fits);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(Utf8FromGbk(result.text), c.text) << c.name;
        EXPECT_EQ(ReadFile(Rules()), "placed") << c.name;
        EXPECT_FALSE(std::filesystem::exists(Previous())) << c.name;
        EXPECT_EQ(RulesInUse(), BuiltInRules()) << c.name;
    }
    EXPECT_EQ(UpdateExitStatus(UpdateOutcome::Unreachable), 1);
    EXPECT_EQ(UpdateExitStatus(UpdateOutcome::Refused), 2);
}

TEST_F(RulesUpdate, TheServedRulesReadTheRedesignedPages)
{
    ASSERT_EQ(Update().outcome, UpdateOutcome::Updated);
    for (ResumeKind kind : kKinds) {
        const std::string host = "bj." + site.Domain();
        std::string page = sample::PageBytes(kind, "bj", 2, "", host, 0, /*changed=*/true);
        if (sample::IsUtf8Page(kind, "bj", 2))
            page = GbkFromUtf8(page);
        const auto records = ParseListingPage(kind, page);
        const auto expected = sample::ExpectedCells(kind, sample::PageResumes(kind, "bj", 2, "", host));
        ASSERT_EQ(records.size(), expected.size());
        for (std::size_t r = 0; r < records.size(); ++r)
            EXPECT_EQ(std::vector<std::string>(records[r].cells.begin() + kFirstFieldColumn, records[r].cells.end()),
                expected[r]);
    }
}

} // namespace
