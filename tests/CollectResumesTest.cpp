#include "collect/CollectResumes.h"
#include "collect/CollectionState.h"
#include "collect/DownloadFolder.h"
#include "collect/ListRows.h"
#include "collect/ResumeExport.h"
#include "collect/ShownText.h"
#include "collect/SiteSession.h"
#include "support/Files.h"
#include "support/Gbk.h"
#include "support/MemoryControls.h"
#include "support/Pages.h"

#include "SampleSite.h"

#include <gtest/gtest.h>

using namespace quillmarsh;
using testing_support::MemoryControls;

namespace {

TEST(CityCode, FourCitiesAndNothingElse)
{
    EXPECT_EQ(CityCode(0), "cs");
    EXPECT_EQ(CityCode(1), "wh");
    EXPECT_EQ(CityCode(2), "bj");
    EXPECT_EQ(CityCode(3), "sh");
    EXPECT_EQ(CityCode(-1), "");
    EXPECT_EQ(CityCode(4), "");
}

TEST(ParsePageCount, ReadsLikeAStandardConversion)
{
    struct Case {
        std::string text;
        std::int64_t pages;
    } cases[] = {
        {"", 0},
        {"3", 3},
        {"  12abc", 12},
        {"-3", -3},
        {"+4", 4},
        {"abc", 0},
        {"007", 7},
        {G("１２"), 12},
        {G("－２"), -2},
        {G("　５"), 5},
        {"99999999999999999999999", INT64_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParsePageCount(c.text), c.pages) << c.text;
}

TEST(SearchUrl, BuiltFromTheKindsParts)
{
    EXPECT_EQ(SearchUrl(ResumeKind::FullTime, "wh", "example.com", 2, G("会计")),
        "http://wh.example.com/searchjob/pn2/?complex=0&key=%BB%E1%BC%C6");
    EXPECT_EQ(SearchUrl(ResumeKind::PartTime, "wh", "example.com", 2, G("会计")),
        "http://wh.example.com/zhaojianzhi/pn2?key=%BB%E1%BC%C6");
    EXPECT_EQ(SearchUrl(ResumeKind::FullTime, "", "example.com", 10, ""),
        "http://.example.com/searchjob/pn10/?complex=0&key=");
}

class CollectAgainstSite : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(site.Start()); }

    std::vector<std::string> Targets()
    {
        std::vector<std::string> targets;
        for (const auto& r : site.Requests())
            targets.push_back(r.host + r.target);
        return targets;
    }

    sample::Server site;
    MemoryControls controls;
    CollectionState state;
};

TEST_F(CollectAgainstSite, PageCountDecidesTheRequests)
{
    struct Case {
        std::string pages;
        std::size_t requests;
    } cases[] = {{"", 0}, {"-2", 0}, {"0", 0}, {"3", 3}};
    for (const Case& c : cases) {
        MemoryControls local;
        local.SetSelectedIndex("组合框_城市", 1);
        local.SetText("编辑框_采集页数", c.pages);
        local.SetText("编辑框_职位", G("会计"));
        const std::size_t before = site.Requests().size();
        CollectResumes(ResumeKind::FullTime, local, state, site.Domain());
        const auto requests = site.Requests();
        ASSERT_EQ(requests.size() - before, c.requests) << c.pages;
        for (std::size_t i = 0; i < c.requests; ++i)
            EXPECT_EQ(
                requests[before + i].target, "/searchjob/pn" + std::to_string(i + 1) + "/?complex=0&key=%BB%E1%BC%C6");
        const int rows = static_cast<int>(local.Rows("超级列表框_全职").size());
        EXPECT_EQ(local.Pane(1), CollectionDoneText(rows)) << c.pages;
        EXPECT_EQ(rows, c.requests ? 90 : 0);
    }
}

TEST_F(CollectAgainstSite, PartTimeRunShowsNothingAndUsesItsOwnPath)
{
    controls.SetSelectedIndex("组合框_城市_兼职", 2);
    controls.SetText("编辑框_采集页数_兼职", "2");
    controls.SetText("编辑框_职位_兼职", "");
    CollectResumes(ResumeKind::PartTime, controls, state, site.Domain());
    EXPECT_EQ(Targets(),
        (std::vector<std::string> {
            "bj." + site.Domain() + "/zhaojianzhi/pn1?key=", "bj." + site.Domain() + "/zhaojianzhi/pn2?key="}));
    EXPECT_EQ(controls.Rows("超级列表框_兼职").size(), 60u);
    EXPECT_EQ(controls.Pane(1), "");
}

// A page without a resume mid-run: one that says nothing was found, asked once more and saying it
// again, is the search's last, and the run ends there as a whole run with nothing left; one that
// does not say so, asked once more, is a page the listing patterns no longer fit, and ends the run there, on either
// tab, with the page and the rest left to continue. An empty page fails and the run goes on.
TEST_F(CollectAgainstSite, AnEmptyOrFailedPageMidRun)
{
    struct Case {
        const char* name;
        ResumeKind kind;
        std::string page2;
        std::size_t rows, requests;
        bool ended;
        int failed = 0;
    } cases[] = {
        {"says nothing was found", ResumeKind::FullTime, fixture::NothingFoundPage(), 30, 3, false},
        {"part-time, says nothing was found", ResumeKind::PartTime, fixture::NothingFoundPage(), 30, 3, false},
        {"another markup", ResumeKind::FullTime, "<html><body>nothing today</body></html>", 30, 3, true},
        {"part-time, another markup", ResumeKind::PartTime, "<html><body>nothing today</body></html>", 30, 3, true},
        {"says it only in a script", ResumeKind::FullTime,
            G("<html><script>var empty = '没有找到';</script><!-- 没有找到 --><body>改版了</body></html>"), 30, 3,
            true},
        {"says it only in a hidden element and a link", ResumeKind::FullTime,
            G("<html><body><div style=\"display:none\">没有找到</div><a href=/post>没有找到合适的人才？发布职位</a>"
              "</body></html>"),
            30, 3, true},
        // A page with nothing in it is a server that could say no more: asked again, then failed.
        {"an empty page", ResumeKind::FullTime, "", 60, 4, false, 1},
        {"a page of blanks", ResumeKind::FullTime, " \r\n\t", 60, 4, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KindTraits& t = Traits(c.kind);
        site.SetOverride([&c](const sample::Request& r) -> std::optional<std::string> {
            if (r.target.find("pn2") != std::string::npos)
                return c.page2;
            return std::nullopt;
        });
        const std::size_t before = site.Requests().size();
        controls.DeleteAllRows(t.list);
        controls.SetPaneText("状态条1", 1, "");
        controls.SetSelectedIndex(std::string(t.cityBox), 0);
        controls.SetText(std::string(t.pageCountBox), "3");
        CollectResumes(c.kind, controls, state, site.Domain());
        auto rows = controls.Rows(std::string(t.list));
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_EQ(rows.back()[1], std::to_string(c.rows));
        EXPECT_EQ(site.Requests().size() - before, c.requests);
        const RunRecord last = state.Board(c.kind).LastRun();
        if (c.ended) {
            EXPECT_EQ(controls.Pane(1), CollectionPatternsUnfitText(2, 30));
            EXPECT_EQ(last.end, RunEnd::EndedEarly);
            EXPECT_EQ(last.missing.from, 2);
            EXPECT_EQ(last.missing.to, 3);
        } else {
            EXPECT_EQ(controls.Pane(1), t.showsStatus ? CollectionDoneText(static_cast<int>(c.rows), c.failed) : "");
            EXPECT_EQ(last.end, c.failed ? RunEnd::PagesMissing : RunEnd::Whole);
            EXPECT_GT(last.missing.from, last.missing.to);
        }
    }
    EXPECT_EQ(CollectionPatternsUnfitText(2, 30),
        G("   采集中断,网页中没有找到简历,网站的网页格式可能已改变(第2页),共采集30份简历！"));

    // A domain nobody serves: every request fails (each asked twice), the run still ends with
    // its count, and says how many pages it could not fetch.
    MemoryControls unreachable;
    unreachable.SetText("编辑框_采集页数", "2");
    CollectResumes(ResumeKind::FullTime, unreachable, state, "127.0.0.1:1");
    EXPECT_EQ(unreachable.Pane(1), G("   采集简历完成共采集0份简历！(2页未能取回)"));
}

// A site whose resume links are relative and numbered alike in every city: each row holds its link
// resolved against the page's address, in the list, the key and the file, so 北京 then 上海 into one
// download folder keep every resume. A link the page gives absolute stays exactly as captured.
TEST_F(CollectAgainstSite, RelativeLinksAreResolvedAndTwoCitiesKeepEveryResume)
{
    site.SetOverride([](const sample::Request& r) -> std::optional<std::string> {
        ResumeKind kind;
        int page = 0;
        std::string keyword;
        if (!sample::ParseSearchTarget(r.target, kind, page, keyword))
            return std::nullopt;
        if (page > 3)
            return fixture::NothingFoundPage();
        std::string blocks;
        for (int i = 1; i <= 4; ++i) {
            fixture::FullTimeResume resume;
            resume.link = "/resume/" + std::to_string(page * 10 + i) + ".html";
            if (i == 4)
                resume.link = "HTTP://Other.Example/Resume/" + std::to_string(page) + ".html?from=list";
            blocks += fixture::FullTimeBlock(resume);
        }
        return fixture::Page(blocks);
    });
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("quillmarsh-links-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    state.SetSkipRepeats(true);
    std::vector<std::string> links;
    for (int city : {2, 3}) {
        controls.DeleteAllRows("超级列表框_全职");
        controls.SetSelectedIndex("组合框_城市", city);
        controls.SetText("编辑框_采集页数", "5");
        CollectResumes(ResumeKind::FullTime, controls, state, site.Domain());
        EXPECT_EQ(controls.Pane(1), CollectionDoneText(12));
        const ListRows rows = ReadListRows(ResumeKind::FullTime, controls, kFirstFieldColumn);
        ASSERT_EQ(rows.Rows(), 12u);
        for (std::size_t row = 0; row < rows.Rows(); ++row)
            links.emplace_back(rows.Cell(row, rows.Columns() - 1));
        EXPECT_EQ(WriteResumeFiles(ResumeKind::FullTime, folder, rows).fresh, city == 2 ? 12 : 9);
    }
    const std::string bj = "http://bj." + site.Domain() + "/resume/";
    const std::string sh = "http://sh." + site.Domain() + "/resume/";
    EXPECT_EQ(links,
        (std::vector<std::string> {bj + "11.html", bj + "12.html", bj + "13.html",
            "HTTP://Other.Example/Resume/1.html?from=list", bj + "21.html", bj + "22.html", bj + "23.html",
            "HTTP://Other.Example/Resume/2.html?from=list", bj + "31.html", bj + "32.html", bj + "33.html",
            "HTTP://Other.Example/Resume/3.html?from=list", sh + "11.html", sh + "12.html", sh + "13.html",
            "HTTP://Other.Example/Resume/1.html?from=list", sh + "21.html", sh + "22.html", sh + "23.html",
            "HTTP://Other.Example/Resume/2.html?from=list", sh + "31.html", sh + "32.html", sh + "33.html",
            "HTTP://Other.Example/Resume/3.html?from=list"}));
    // Every city's resume has a file; the absolute links, the same in both cities, one each.
    EXPECT_EQ(DownloadedKeys(ResumeKind::FullTime, folder).size(), 21u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 21);
    fs::remove_all(folder);
}

TEST_F(CollectAgainstSite, NoCitySelectedGivesAHostThatBeginsWithTheDot)
{
    controls.SetSelectedIndex("组合框_城市", -1);
    controls.SetText("编辑框_采集页数", "1");
    CollectResumes(ResumeKind::FullTime, controls, state, site.Domain());
    // The host is the dot and the domain; names under .localhost still reach loopback.
    ASSERT_EQ(site.Requests().size(), 1u);
    EXPECT_EQ(site.Requests()[0].host, std::string(".").append(site.Domain()));
}

} // namespace

namespace {

// A page without rows that stops a run: a verification, a login, or neither, by its final path or
// the words of the page (for a login, of its title only).
TEST(StoppingAnswers, VerificationOrLoginByTheFinalPathOrTheWordsOfThePage)
{
    enum Stop { None, Verification, Login };
    struct Case {
        const char* name;
        std::string finalUrl, page;
        Stop stop;
    } cases[] = {
        {"redirected to a firewall", "http://callback.example/firewall/verifycode?url=x", "", Verification},
        {"antibot in any case", "http://wh.example/AntiBot/check", "", Verification},
        {"verifycode", "https://wh.example/verifycode", "", Verification},
        {"the keyword names it, the path does not", "http://wh.example/searchjob/pn1/?key=firewall", "", None},
        {"the asked address in the query only", "http://wh.example/x?url=/firewall/", "", None},
        {"a title asking for a code", "http://wh.example/searchjob/pn3/", G("<title>请输入验证码</title>"),
            Verification},
        {"access verification", "http://wh.example/searchjob/pn3/", G("<h1>访问验证</h1>"), Verification},
        {"too frequent", "", G("您的访问过于频繁"), Verification},
        {"a passport page", "http://cs.example.com/passport/login?url=x", "", Login},
        {"signin in any case", "https://example.com/SignIn", "", Login},
        {"login", "http://example.com/user/login", "", Login},
        {"a login page with an extension", "http://example.com/member/login.html?from=x", "", Login},
        {"a word that merely holds signin", "http://wh.example/job/designing/", "", None},
        {"a segment that begins with login", "http://wh.example/loginpage/", "", None},
        {"login in the query only", "http://cs.example.com/searchjob/pn1/?key=login", "", None},
        {"a title asking to log in", "http://cs.example.com/searchjob/pn1/", G("<TITLE>用户登录 - 会员中心</TITLE>"),
            Login},
        {"asks to log in, outside the title", "http://cs.example.com/searchjob/pn1/", G("<p>请先登录</p>"), None},
        {"a listing's top bar", "", G("<title>会计简历</title><div>登录后查看联系方式</div>"), None},
        {"an empty listing", "http://wh.example/searchjob/pn9/", G("<p>没有找到相关简历</p>"), None},
        {"no answer at all", "", "", None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsVerificationAnswer(c.finalUrl, c.page), c.stop == Verification) << c.name;
        EXPECT_EQ(IsLoginAnswer(c.finalUrl, c.page), c.stop == Login) << c.name;
    }
}

// A page says that nothing was found only where a browser shows the words as the page's message:
// in the text of its body, outside links, the head, attributes, scripts, styles, comments,
// templates and hidden elements (with everything inside them).
// A page and whether it says that nothing was found.
struct NothingFoundCase {
    const char* name;
    std::string page;
    bool says;
};

TEST(NothingFound, OnlyInWhatABrowserShows)
{
    const NothingFoundCase cases[] = {
        {"the site's empty listing", fixture::NothingFoundPage(), true},
        {"in a paragraph", G("<p>没有找到相关简历</p>"), true},
        {"across inline tags", G("<p>没有<b>找到</b></p>"), true},
        {"plain text without markup", G("抱歉,没有找到"), true},
        {"in a script", G("<script>var s = '<p>没有找到</p>';</script><p>改版了</p>"), false},
        {"in a style", G("<STYLE>.x:after{content:'没有找到'}</STYLE>"), false},
        {"in a comment", G("<!-- <p>没有找到</p> --><p>x</p>"), false},
        {"in an unfinished comment", G("<p>x</p><!-- 没有找到"), false},
        {"in a placeholder", G("<input placeholder=\"没有找到？换个词试试\">"), false},
        {"in a title attribute", G("<div title='没有找到'>x</div>"), false},
        {"in a quoted attribute that holds a '>'", G("<div title=\"a > 没有找到\">x</div>"), false},
        {"in an unquoted attribute", G("<div title=没有找到>x</div>"), false},
        {"in a meta tag", G("<meta name=\"description\" content=\"没有找到\">"), false},
        {"in the head's title", G("<html><head><title>没有找到</title></head><body>x</body></html>"), false},
        {"in the head, without its end tag", G("<html><head><title>没有找到</title><body>改版了</body>"), false},
        {"after a head that text ends", G("<head><meta charset=gbk>没有找到"), true},
        {"in a link", G("<p><a href=\"/post\">没有找到合适的人才？发布职位</a></p>"), false},
        {"after a link", G("<p><a href=\"/\">首页</a>没有找到</p>"), true},
        {"a link inside a link", G("<a href=/1>x<a href=/2>y</a>没有找到"), true},
        {"in a hidden element", G("<div hidden>没有找到</div>"), false},
        {"nested in a hidden element", G("<div HIDDEN=\"hidden\"><div><p>没有找到</p></div></div>"), false},
        {"after a hidden element with a nested one", G("<div hidden><div>x</div><div>y</div></div><p>没有找到</p>"),
            true},
        {"inline display:none", G("<div class=tip style=\"color:red; DISPLAY : None !important\">没有找到</div>"),
            false},
        {"another display", G("<div style=\"display:nonesuch;display: block\">没有找到</div>"), true},
        {"in a template", G("<template><p>没有找到</p></template>"), false},
        {"after nested templates", G("<template><template>x</template>y</template>没有找到"), true},
        {"in noscript", G("<noscript>没有找到</noscript>"), false},
        {"in a text area", G("<textarea><p>没有找到</p></textarea>"), false},
        {"a hidden element its parent's end closes", G("<div><span hidden>x</div><p>没有找到</p>"), true},
        {"a hidden paragraph a new block ends", G("<p hidden>x<div>没有找到</div>"), true},
        {"a hidden paragraph inside a button", G("<p hidden><button>x<div>没有找到</div></button></p>"), false},
        {"an end tag of nothing open", G("<div hidden></span>没有找到</div>"), false},
        {"a hidden void element", G("<img hidden src=x.png>没有找到"), true},
        {"a trailing slash on a hidden div", G("<div hidden/>没有找到</div>"), false},
        {"an end tag in a script's text", G("<script>document.write('</div>')</script>没有找到"), true},
        {"a '<' that starts no tag", G("<p>1 < 2 没有找到</p>"), true},
        // 0xD5 0x3C is no character: the lone first byte must not join the next text.
        {"a lone first byte before a tag", std::string("\xD5<b>") + G("没有找到"), true},
        {"split by a lone first byte", G("没有找") + "\xB5<i></i>\xBD" + G("到"), false},
        // B0 C3 is one character: the words' bytes follow from its second byte on.
        {"the words' bytes from a second byte on", "<p>\xB0" + G("没有找到") + "</p>", false},
    };
    // A plain word as the rules' pattern: the words wherever a browser shows them.
    for (const NothingFoundCase& c : cases)
        EXPECT_EQ(SaysNothingFound(c.page, G("没有找到")), c.says) << c.name;
    EXPECT_TRUE(SaysNothingFound(G("<p>查无结果</p>"), G("查无结果")));
    EXPECT_FALSE(SaysNothingFound(G("<p>没有找到</p>"), G("查无结果")));
}

// The site says that a search found nothing in a sentence of its own; other pages that happen to
// hold the words (a soft 404, a sidebar, a hidden block) are no last page.
TEST(NothingFound, IsTheSitesSentence)
{
    const NothingFoundCase cases[] = {
        {"the site's empty listing", fixture::NothingFoundPage(), true},
        {"with an empty keyword", G("<div>抱歉,没有找到与“”相关的简历</div>"), true},
        {"a soft 404", G("<h1>抱歉，您访问的页面没有找到</h1>"), false},
        {"a sidebar", G("<p>没有找到合适的简历？<a href=\"/post\">发布职位</a></p>"), false},
        {"the sentence in a link", G("<a href=/x>没有找到与“会计”相关的简历</a>"), false},
        {"hidden by the page's style",
            G("<style>.hide{display:none}</style><div class=\"no-result hide\">没有找到与“会计”相关的简历</div>"),
            false},
        {"hidden by a style over two lines",
            G("<div style=\"color:#999;\r\n\tdisplay:none\">没有找到与“会计”相关的简历</div>"), false},
        // A browser shows the page's line breaks and runs of spaces as one space.
        {"over line breaks", G("<div>没有找到与“\n<b>会计</b>\n”相关的简历</div>"), true},
        {"over a run of white space", G("<div>没有找到与“\r\n \t\f会计\r\n”相关的简历</div>"), true},
    };
    for (const NothingFoundCase& c : cases)
        EXPECT_EQ(SaysNothingFound(c.page), c.says) << c.name;
    // The rules' own pattern, whatever it says.
    EXPECT_TRUE(SaysNothingFound(G("<p>共0条结果</p>"), G("共0+条结果")));
    EXPECT_FALSE(SaysNothingFound(G("<p>共10条结果</p>"), G("共0+条结果")));
}

// A class hidden, and 2,000 rules that would show it again with another class beside it: more
// than a reading compares for one element.
std::string ManyShowingRules()
{
    std::string page = "<style>.e{display:none}";
    for (int i = 0; i < 2000; ++i)
        page += ".e.x" + std::to_string(i) + "{display:block}";
    return page + "</style><p class=e>a</p>";
}

// What a page hides with its own stylesheet or style attributes is no part of what it shows.
TEST(ShownText, LeavesOutWhatThePagesOwnStylesHide)
{
    struct Case {
        const char* name;
        std::string page;
        std::string shown; // UTF-8
    } cases[] = {
        {"a class", "<style>.hide{display:none}</style><p class=hide>a</p><p>b</p>", "b"},
        {"one of several classes", "<style>.x { display : none }</style><p class=\"a x b\">a</p>b", "b"},
        {"an id", "<style>#tip{display:none}</style><div id=tip>a<p>c</p></div>b", "b"},
        {"a tag", "<style>aside{display:none}</style><aside>a</aside>b", "b"},
        {"a tag and class", "<style>div.hide{display:none}</style><div class=hide>a</div><p class=hide>b</p>", "b"},
        {"a list of selectors", "<style>.a, #b ,span{display:none}</style><i class=a>1</i><i id=b>2</i><span>3</span>x",
            "x"},
        {"visibility hidden, important", "<style>.v{visibility:hidden!important}</style><p class=v>a</p>b", "b"},
        {"a style after the element", "<p class=hide>a</p>b<style>.hide{display:none}</style>", "b"},
        {"a stylesheet with comments and rules around it",
            "<style>/* .x{display:none} */ body{margin:0} .hide{color:red;/*x*/display:/**/none}</style>"
            "<p class=x>a</p><p class=hide>b</p>",
            "a"},
        {"another display", "<style>.hide{display:block}</style><p class=hide>a</p>", "a"},
        {"a selector of another form", "<style>div .hide, .a>.b, .hide:hover{display:none}</style><p class=hide>a</p>",
            "a"},
        {"a rule inside an at-rule", "<style>@media print{.hide{display:none}}</style><p class=hide>a</p>", "a"},
        {"a class name that only begins alike", "<style>.hide{display:none}</style><p class=hidden>a</p>", "a"},
        {"a stylesheet and rule the page ends", "<p class=hide>a</p>b<style>.hide{display:none", "b"},
        {"a style attribute over lines", "<p style=\"color:red;\r\n\f display\r\n:\tnone\">a</p>b", "b"},
        {"a style attribute with a comment", "<p style=\"display:/* hidden */none\">a</p>b", "b"},
        {"a style attribute with visibility", "<p style=\"visibility: HIDDEN\">a</p>b", "b"},
        {"a class of double-byte characters", "<style>.隐藏{display:none}</style><p class=隐藏>a</p>b", "b"},
        // Only a stylesheet a browser applies counts.
        {"a stylesheet in a script's string",
            "<script>var s='<style>.hide{display:none}</style>'</script><p class=hide>a</p>", "a"},
        {"a stylesheet in a comment", "<!-- <style>.hide{display:none}</style> --><p class=hide>a</p>", "a"},
        {"a stylesheet in a template", "<template><style>.hide{display:none}</style></template><p class=hide>a</p>",
            "a"},
        {"a stylesheet in a text area", "<textarea><style>.hide{display:none}</style></textarea><p class=hide>a</p>",
            "a"},
        {"a stylesheet for print", "<style media=\"print\">.hide{display:none}</style><p class=hide>a</p>", "a"},
        {"a stylesheet for screens and print",
            "<style media=\"Screen, print\">.hide{display:none}</style><p class=hide>a</p>b", "b"},
        {"a stylesheet for all media", "<style media=all>.hide{display:none}</style><p class=hide>a</p>b", "b"},
        // What may show the element again keeps it shown.
        {"shown again by a rule of another form",
            "<style>.empty{display:none} .empty.show{display:block}</style><p class=\"empty show\">a</p>"
            "<p class=empty>b</p>",
            "a"},
        {"shown again by its own style",
            "<style>.empty{display:none}</style><p class=empty style=\"display:block\">a</p>", "a"},
        {"past the showing rules compared", ManyShowingRules(), "a"},
        {"a style attribute's last display", "<p style=\"display:block;display:none\">a</p>b", "b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8FromGbk(ShownText(G(c.page))), c.shown) << c.name;
}

TEST(CollectionTexts, NameWhatWentWrong)
{
    EXPECT_EQ(CollectionDoneText(30), G("   采集简历完成共采集30份简历！"));
    EXPECT_EQ(CollectionDoneText(30, 2), G("   采集简历完成共采集30份简历！(2页未能取回)"));
    EXPECT_EQ(CollectionBlockedText(3, 60), G("   采集中断,网站要求验证(第3页),共采集60份简历！"));
}

} // namespace
