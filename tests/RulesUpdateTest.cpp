#include "collect/RulesUpdate.h"

#include "collect/CollectResumes.h"
#include "collect/CollectionState.h"
#include "collect/ListingParser.h"
#include "support/Files.h"
#include "support/MemoryControls.h"
#include "support/Pages.h"
#include "support/Wait.h"
#include "text/TextEncoding.h"

#include <SampleSite.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace quillmarsh;

namespace {

// Updates from the sample site, which serves revision 3 signed with the repository's test key,
// into a program folder of the test's own.
class RulesUpdate : public FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        places = {dir / "program", dir / "Documents", true};
        ASSERT_TRUE(site.Start());
        site.SetBehaviour({.servesRules = true});
        UseRules(nullptr);
        ForgetRulesAsked();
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
    EXPECT_EQ(Utf8FromGbk(first.text), "   解析规则已更新为第3版,自检4项全部通过！");
    EXPECT_EQ(ReadFile(Rules()), sample::ServedRules());
    EXPECT_EQ(ReadFile(Previous()), "{ placed by hand, not valid");
    EXPECT_FALSE(std::filesystem::exists(dir / "program" / "site-rules.json.tmp"));
    EXPECT_EQ(RulesInUse()->revision, 3);
    EXPECT_EQ(RulesInUse()->file, Rules());
    EXPECT_EQ(UpdateExitStatus(first.outcome), 0);
    // The same revision again: nothing is written.
    std::filesystem::remove(Previous());
    const RulesUpdateResult again = Update();
    EXPECT_EQ(again.outcome, UpdateOutcome::Newest);
    EXPECT_EQ(Utf8FromGbk(again.text), "   解析规则已是最新的第3版！");
    EXPECT_FALSE(std::filesystem::exists(Previous()));
    EXPECT_EQ(UpdateExitStatus(again.outcome), 0);
    // And the written file is what a placed file is read from at the next start.
    UseRules(nullptr);
    EXPECT_EQ(LoadPlacedRules(places), "");
    EXPECT_EQ(RulesInUse()->revision, 3);
}

TEST_F(RulesUpdate, WhatCannotBeUsedLeavesTheRulesAndTheFileAsTheyAre)
{
    const std::string address = "http://www." + site.Domain() + "/quillmarsh/site-rules.json";
    const sample::Behaviour serves {.servesRules = true};
    const sample::Behaviour tampered {.servesRules = true, .tamperedRules = true};
    const sample::Behaviour none {};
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
        {"no key", serves, "example.invalid", {}, UpdateOutcome::Refused,
            "   解析规则未更新：本程序没有example.invalid的解析规则公钥,不能更新！"},
        {"not fitting the page in hand", serves, "", [](const SiteRules&) { return false; }, UpdateOutcome::Refused,
            "   解析规则未更新：第3版也读不出这一页的简历！"},
    };
    std::filesystem::create_directories(dir / "program");
    for (const auto& c : cases) {
        std::ofstream(Rules(), std::ios::binary) << "placed";
        site.SetBehaviour(c.behaviour);
        ForgetRulesAsked();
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

// What a rules address may send: no more than 16 MiB of rules and 4 KiB of signature, redirects to
// the same host only; a signature with blank lines after it is read as minisign reads it; an older
// revision offered is named.
TEST_F(RulesUpdate, WhatTheRulesAddressSendsIsReadWithinBounds)
{
    const std::string address = "http://www." + site.Domain() + "/quillmarsh/site-rules.json";
    const std::string path = sample::kRulesPath;
    const struct {
        const char* name;
        std::function<std::optional<std::string>(const sample::Request&)> answer;
        UpdateOutcome outcome;
        std::string text;
    } cases[] = {
        {"rules of 16 MiB and one byte",
            [&](const sample::Request& r) -> std::optional<std::string> {
                if (r.target == path)
                    return std::string((16u << 20) + 1, ' ');
                return std::nullopt;
            },
            UpdateOutcome::Refused, "   解析规则未更新：文件太大！"},
        {"a signature of 4 KiB and one byte",
            [&](const sample::Request& r) -> std::optional<std::string> {
                if (r.target == path + ".minisig")
                    return sample::ServedRulesSignature() + std::string(4096, '\n');
                return std::nullopt;
            },
            UpdateOutcome::Refused, "   解析规则未更新：文件太大！"},
        {"a redirect to another host",
            [&](const sample::Request& r) -> std::optional<std::string> {
                if (r.target == path)
                    return "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(site.Port())
                        + "/elsewhere.json\r\nContent-Length: 0\r\n\r\n";
                if (r.target == "/elsewhere.json")
                    return sample::ServedRules();
                return std::nullopt;
            },
            UpdateOutcome::Unreachable, "   解析规则未更新：无法读取" + address + "！"},
        {"a redirect on the same host",
            [&](const sample::Request& r) -> std::optional<std::string> {
                if (r.target == path)
                    return std::string("HTTP/1.1 301 Moved Permanently\r\nLocation: /rules/moved.json\r\n"
                                       "Content-Length: 0\r\n\r\n");
                if (r.target == "/rules/moved.json")
                    return sample::ServedRules();
                return std::nullopt;
            },
            UpdateOutcome::Updated, "   解析规则已更新为第3版,自检4项全部通过！"},
        {"blank lines after the signature",
            [&](const sample::Request& r) -> std::optional<std::string> {
                if (r.target == path + ".minisig")
                    return sample::ServedRulesSignature() + "\n\r\n\n";
                return std::nullopt;
            },
            UpdateOutcome::Updated, "   解析规则已更新为第3版,自检4项全部通过！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseRules(nullptr);
        std::filesystem::remove_all(dir / "program");
        site.SetOverride(c.answer);
        const RulesUpdateResult result = Update();
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(Utf8FromGbk(result.text), c.text);
    }
    // Rules newer than those offered are in use.
    auto newer = std::make_shared<SiteRules>(*BuiltInRules());
    newer->revision = 5;
    UseRules(newer);
    site.SetOverride({});
    const RulesUpdateResult older = Update();
    EXPECT_EQ(older.outcome, UpdateOutcome::Newest);
    EXPECT_EQ(Utf8FromGbk(older.text), "   解析规则已是最新的第5版(网站提供的是第3版)！");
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

namespace {

// A collection run of the full-time tab against the sample site, with the test's folder as the
// place for downloads (and rules).
class RunRepair : public RulesUpdate {
protected:
    void RunPages(int pages)
    {
        state.SetDownloadPlaces(places);
        controls.SetSelectedIndex("组合框_城市", 0);
        controls.SetText("编辑框_职位", GbkFromUtf8("会计"));
        controls.SetText("编辑框_采集页数", std::to_string(pages));
        CollectResumes(ResumeKind::FullTime, controls, state, site.Domain());
    }
    std::vector<std::vector<std::string>> Expected(int pages) const
    {
        std::vector<std::vector<std::string>> rows;
        for (int p = 1; p <= pages; ++p) {
            const auto page = sample::ExpectedCells(ResumeKind::FullTime,
                sample::PageResumes(ResumeKind::FullTime, "cs", p, "会计", "cs." + site.Domain()));
            rows.insert(rows.end(), page.begin(), page.end());
        }
        return rows;
    }
    std::vector<std::vector<std::string>> Listed()
    {
        std::vector<std::vector<std::string>> rows;
        const auto columns = static_cast<std::ptrdiff_t>(Traits(ResumeKind::FullTime).columns.size());
        for (auto row : controls.Rows("超级列表框_全职")) {
            row.resize(static_cast<std::size_t>(columns));
            rows.emplace_back(row.begin() + kFirstFieldColumn, row.end());
        }
        return rows;
    }

    testing_support::MemoryControls controls;
    CollectionState state;
};

TEST_F(RunRepair, ChangedMarkupIsReadWithTheServedRulesAndTheRunGoesOn)
{
    site.SetBehaviour({.changedFrom = 2, .servesRules = true});
    RunPages(3);
    EXPECT_EQ(Listed(), Expected(3));
    EXPECT_EQ(Utf8FromGbk(controls.Pane(1)), "   采集简历完成共采集90份简历！(解析规则已自动更新为第3版)");
    EXPECT_EQ(ReadFile(Rules()), sample::ServedRules());
    EXPECT_EQ(RulesInUse()->revision, 3);
    EXPECT_EQ(state.Board(ResumeKind::FullTime).LastRun().end, RunEnd::Whole);
}

TEST_F(RunRepair, WithoutRulesThatVerifyAndFitTheAlarmStands)
{
    const struct {
        const char* name;
        sample::Behaviour behaviour;
        std::string why;
    } cases[] = {
        {"tampered", {.changedFrom = 2, .servesRules = true, .tamperedRules = true}, "签名无效,签名不对"},
        {"none served", {.changedFrom = 2}, "无法读取http://www." + site.Domain() + "/quillmarsh/site-rules.json"},
    };
    std::filesystem::create_directories(dir / "program");
    for (const auto& c : cases) {
        std::ofstream(Rules(), std::ios::binary) << "placed";
        site.SetBehaviour(c.behaviour);
        ForgetRulesAsked();
        controls.DeleteAllRows("超级列表框_全职");
        const std::size_t before = site.Requests().size();
        RunPages(3);
        EXPECT_EQ(Listed(), Expected(1)) << c.name;
        EXPECT_EQ(Utf8FromGbk(controls.Pane(1)),
            "   采集中断,网页中没有找到简历,网站的网页格式可能已改变(第2页),共采集30份简历！(解析规则未能自动更新："
                + c.why + ")")
            << c.name;
        EXPECT_EQ(ReadFile(Rules()), "placed") << c.name;
        EXPECT_EQ(RulesInUse(), BuiltInRules()) << c.name;
        // Pages 1 and 2 (page 2 asked once more before the alarm), the rules and (when served)
        // their signature: asked once in the run.
        EXPECT_EQ(site.Requests().size() - before, c.behaviour.servesRules ? 5u : 4u) << c.name;
    }
}

// A column the rules' tests always fill counts as gone empty only after 20 empty rows in a row,
// across pages; then the repair is asked once, and without rules that fill it the completion text
// names the column and the page from which it is empty. No row is ever left out and every page is
// asked: a last page of three resumes without an age is no alarm.
TEST_F(RunRepair, AColumnEmptyInTwentyRowsInARowIsNamedAndEveryRowListed)
{
    constexpr char kUnread[] = "(解析规则未能自动更新：第3版也读不出这一页的简历)";
    const struct {
        const char* name;
        std::function<bool(int page, int resume)> lacks;
        std::string note;
    } cases[] = {
        {"three rows on the last page", [](int page, int resume) { return page == 3 && resume >= 27; }, ""},
        {"nineteen rows across pages",
            [](int page, int resume) { return (page == 1 && resume >= 20) || (page == 2 && resume < 9); }, ""},
        {"twenty rows across pages",
            [](int page, int resume) { return (page == 1 && resume >= 20) || (page == 2 && resume < 10); },
            std::string(kUnread) + "(网页中简历的“年龄”从第1页起都是空的,网站的网页格式可能已改变)"},
        {"a whole page", [](int page, int) { return page == 2; },
            std::string(kUnread) + "(网页中简历的“年龄”从第2页起都是空的,网站的网页格式可能已改变)"},
        {"nineteen, one with an age, then nineteen",
            [](int page, int resume) { return page == 2 && resume != 19 && resume < 39; }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetRulesAsked();
        site.SetOverride(fixture::WithoutAges(c.lacks));
        controls.DeleteAllRows("超级列表框_全职");
        const std::size_t before = site.Requests().size();
        RunPages(3);
        std::vector<std::vector<std::string>> expected = Expected(3);
        for (int page = 1; page <= 3; ++page)
            for (int resume = 0; resume < 30; ++resume)
                if (c.lacks(page, resume))
                    expected[static_cast<std::size_t>((page - 1) * 30 + resume)][2].clear();
        EXPECT_EQ(Listed(), expected);
        EXPECT_EQ(Utf8FromGbk(controls.Pane(1)), "   采集简历完成共采集90份简历！" + c.note);
        const RunRecord last = state.Board(ResumeKind::FullTime).LastRun();
        EXPECT_EQ(last.end, RunEnd::Whole);
        EXPECT_EQ(last.pagesUnfit, !c.note.empty());
        // The three pages, and the rules and their signature once when the alarm was raised.
        EXPECT_EQ(site.Requests().size() - before, c.note.empty() ? 3u : 5u);
        // The served rules were asked, and refused: they do not read this page.
        EXPECT_FALSE(std::filesystem::exists(Rules()));
    }
}

// A redesigned page of three resumes, none with an age: the served rules read it, and the column is
// left to the 20-rows watch, so the rules are installed and the three rows listed.
TEST_F(RunRepair, AShortRedesignedPageWithoutAgesIsReadWithTheServedRules)
{
    site.SetBehaviour({.changedFrom = 2, .servesRules = true});
    site.SetOverride([](const sample::Request& r) -> std::optional<std::string> {
        ResumeKind kind;
        int page = 0;
        std::string keyword;
        if (!sample::ParseSearchTarget(r.target, kind, page, keyword) || page != 2)
            return std::nullopt;
        std::string bytes = sample::PageBytes(kind, "cs", page, keyword, r.host, 0, /*changed=*/true);
        const std::string card = "<div class=\"cv-card\">";
        std::size_t at = 0;
        for (int resume = 0; resume < 3; ++resume) {
            at = bytes.find("</span><span>", bytes.find(card, at)) + 13;
            bytes.erase(at, bytes.find("</span>", at) - at);
        }
        const std::size_t fourth = bytes.find(card, at);
        bytes.erase(fourth, bytes.find("</section>", fourth) - fourth);
        return bytes;
    });
    RunPages(2);
    std::vector<std::vector<std::string>> expected = Expected(2);
    expected.resize(33);
    for (std::size_t row = 30; row < 33; ++row)
        expected[row][2].clear();
    EXPECT_EQ(Listed(), expected);
    EXPECT_EQ(Utf8FromGbk(controls.Pane(1)), "   采集简历完成共采集33份简历！(解析规则已自动更新为第3版)");
    EXPECT_EQ(RulesInUse()->revision, 3);
    EXPECT_EQ(state.Board(ResumeKind::FullTime).LastRun().end, RunEnd::Whole);
}

// Rules that fill the gone column but read fewer of the page's resumes are no repair: every row the
// rules in use read is kept.
TEST_F(RunRepair, RulesThatReadFewerRowsAreNoRepair)
{
    site.SetBehaviour({.servesRules = true});
    // Page 2 without ages, and below its list 28 of its resumes in the redesigned markup, with ages.
    site.SetOverride([](const sample::Request& r) -> std::optional<std::string> {
        std::optional<std::string> bytes = fixture::PageTwoWithoutAges(r);
        if (!bytes)
            return bytes;
        ResumeKind kind;
        int page = 0;
        std::string keyword;
        sample::ParseSearchTarget(r.target, kind, page, keyword);
        std::string changed = sample::PageBytes(kind, "cs", page, keyword, r.host, 0, /*changed=*/true);
        const std::size_t from = changed.find("<section");
        const std::size_t end = changed.find("</section>");
        std::string section = changed.substr(from, end - from);
        std::size_t cut = section.size();
        for (int card = 0; card < 2; ++card)
            cut = section.rfind("<div class=\"cv-card\">", cut - 1);
        section.resize(cut);
        bytes->insert(bytes->find("</body>"), section + "</section>\r\n");
        return bytes;
    });
    RunPages(3);
    std::vector<std::vector<std::string>> expected = Expected(3);
    for (std::size_t row = 30; row < 60; ++row)
        expected[row][2].clear();
    EXPECT_EQ(Listed(), expected);
    EXPECT_EQ(Utf8FromGbk(controls.Pane(1)),
        "   采集简历完成共采集90份简历！(解析规则未能自动更新：第3版也读不出这一页的简历)"
        "(网页中简历的“年龄”从第2页起都是空的,网站的网页格式可能已改变)");
    EXPECT_EQ(RulesInUse(), BuiltInRules());
}

// A page that says nothing was found once (a hiccup) is asked again: its resumes are listed and the
// search goes on to its end.
TEST_F(RunRepair, APageThatSaysNothingWasFoundOnceIsAskedAgain)
{
    site.SetBehaviour({.nothingOncePage = 2});
    RunPages(5);
    EXPECT_EQ(Listed(), Expected(5));
    EXPECT_EQ(Utf8FromGbk(controls.Pane(1)), "   采集简历完成共采集150份简历！");
    EXPECT_EQ(state.Board(ResumeKind::FullTime).LastRun().end, RunEnd::Whole);
}

// Both tabs meet the redesigned pages at once: one installs the served rules, and the other reads
// its page with the rules now in use instead of raising the alarm. Both list every page.
TEST_F(RunRepair, TwoTabsMeetingChangedPagesTogetherBothGoOn)
{
    site.SetBehaviour({.changedFrom = 2, .servesRules = true});
    state.SetDownloadPlaces(places);
    for (ResumeKind kind : kKinds) {
        const KindTraits& t = Traits(kind);
        controls.SetSelectedIndex(std::string(t.cityBox), 0);
        controls.SetText(std::string(t.keywordBox), GbkFromUtf8("会计"));
        controls.SetText(std::string(t.pageCountBox), "3");
    }
    std::thread partTime([&] { CollectResumes(ResumeKind::PartTime, controls, state, site.Domain()); });
    CollectResumes(ResumeKind::FullTime, controls, state, site.Domain());
    partTime.join();
    // A tab whose page came after the other had installed them reads it with them at once, with no
    // repair of its own to tell of.
    int told = 0;
    for (ResumeKind kind : kKinds) {
        SCOPED_TRACE(Traits(kind).tabCaption.data());
        const RunRecord last = state.Board(kind).LastRun();
        EXPECT_EQ(last.listed, 90);
        EXPECT_EQ(last.end, RunEnd::Whole);
        const std::string text = Utf8FromGbk(last.endText);
        const std::string done = "   采集简历完成共采集90份简历！";
        EXPECT_TRUE(text == done || text == done + "(解析规则已自动更新为第3版)") << text;
        told += text != done ? 1 : 0;
    }
    EXPECT_GE(told, 1);
    EXPECT_EQ(RulesInUse()->revision, 3);
    EXPECT_EQ(ReadFile(Rules()), sample::ServedRules());
}

// A stop while the rules are on their way abandons their fetch: the run ends stopped, says so, and
// nothing is installed, though the rules arrive whole later.
TEST_F(RunRepair, AStopDuringTheRulesFetchAbandonsItAndInstallsNothing)
{
    // The site's thread may still be holding the answer back when the test ends: what it waits on
    // is shared with it, not on the test's stack.
    struct Hold {
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
    };
    const auto hold = std::make_shared<Hold>();
    site.SetBehaviour({.changedFrom = 2, .servesRules = true});
    site.SetOverride([hold](const sample::Request& r) -> std::optional<std::string> {
        if (r.target != sample::kRulesPath)
            return std::nullopt;
        std::unique_lock lock(hold->mutex); // a slow rules address: answers once the test lets it
        hold->released.wait_for(lock, std::chrono::seconds(30), [&] { return hold->release; });
        return sample::ServedRules();
    });
    std::thread run([&] { RunPages(3); });
    ASSERT_TRUE(testing_support::WaitUntil([&] {
        for (const sample::Request& r : site.Requests())
            if (r.target == sample::kRulesPath)
                return true;
        return false;
    }));
    state.Board(ResumeKind::FullTime).StopAll();
    const auto stoppedAt = std::chrono::steady_clock::now();
    // The run ends soon after the stop, while the answer is still held back (a bound of a loaded
    // machine, far below the fetch's own timeout).
    const bool ended = testing_support::WaitUntil([&] { return !state.Board(ResumeKind::FullTime).Going(); });
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::seconds(5));
    {
        std::lock_guard lock(hold->mutex);
        hold->release = true;
    }
    hold->released.notify_all();
    run.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(Utf8FromGbk(controls.Pane(1)), "   采集已停止,共采集30份简历！(解析规则未能自动更新：已停止)");
    EXPECT_EQ(state.Board(ResumeKind::FullTime).LastRun().end, RunEnd::Stopped);
    EXPECT_FALSE(std::filesystem::exists(Rules()));
    EXPECT_EQ(RulesInUse(), BuiltInRules());
    // The stopped ask used up no hour: the next run asks and is repaired.
    site.SetOverride({});
    controls.DeleteAllRows("超级列表框_全职");
    RunPages(3);
    EXPECT_EQ(Listed(), Expected(3));
    EXPECT_EQ(Utf8FromGbk(controls.Pane(1)), "   采集简历完成共采集90份简历！(解析规则已自动更新为第3版)");
}

} // namespace
