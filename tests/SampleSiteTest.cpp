#include "SampleSite.h"

#include "collect/ListingParser.h"
#include "collect/SiteSession.h"
#include "support/Gbk.h"
#include "web/HttpRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

using namespace quillmarsh;

namespace {

TEST(SampleSite, ParsesSearchTargets)
{
    ResumeKind kind;
    int page = 0;
    std::string keyword;
    ASSERT_TRUE(sample::ParseSearchTarget("/searchjob/pn12/?complex=0&key=%BB%E1%BC%C6", kind, page, keyword));
    EXPECT_EQ(kind, ResumeKind::FullTime);
    EXPECT_EQ(page, 12);
    EXPECT_EQ(keyword, "会计");
    ASSERT_TRUE(sample::ParseSearchTarget("/zhaojianzhi/pn3?key=", kind, page, keyword));
    EXPECT_EQ(kind, ResumeKind::PartTime);
    EXPECT_EQ(page, 3);
    EXPECT_EQ(keyword, "");
    EXPECT_FALSE(sample::ParseSearchTarget("/zhaojianzhi/pn3/?key=", kind, page, keyword));
    EXPECT_FALSE(sample::ParseSearchTarget("/other", kind, page, keyword));
}

TEST(SampleSite, ServesEachCityHostAndEmptyPagesPastTheLast)
{
    sample::Server site;
    ASSERT_TRUE(site.Start());
    const int last = sample::LastPage(ResumeKind::FullTime, "sh", "");
    for (int page : {1, last, last + 1}) {
        HttpRequestOptions o;
        o.url = "http://sh." + site.Domain() + "/searchjob/pn" + std::to_string(page) + "/?complex=0&key=";
        HttpResponse r = HttpRequest(o);
        ASSERT_EQ(r.error, "");
        const auto resumes = sample::PageResumes(ResumeKind::FullTime, "sh", page, "", "sh." + site.Domain());
        EXPECT_EQ(resumes.size(), page == last + 1 ? 0u : page == last ? 12u : 30u);
        for (const auto& resume : resumes)
            EXPECT_NE(r.text.find(G(resume.link)), std::string::npos);
    }
    EXPECT_EQ(site.Requests().at(0).host, "sh." + site.Domain());
}

// The address of a search page for 会计 in `city` on the sample site.
std::string SearchPageUrl(ResumeKind kind, const std::string& city, const sample::Server& site, int page)
{
    return "http://" + city + "." + site.Domain() + std::string(Traits(kind).pathBeforePage) + std::to_string(page)
        + std::string(Traits(kind).textBeforeKeyword) + UrlEncode(G("会计"));
}

// The full-time search page `page` of 长沙 without a keyword (pages 2 and 3 are GBK pages, so
// what the request returns is the bytes as sent).
HttpResponse AskPage(const sample::Server& site, int page)
{
    HttpRequestOptions o;
    o.url = "http://cs." + site.Domain() + "/searchjob/pn" + std::to_string(page) + "/?complex=0&key=";
    return HttpRequest(o);
}

// Every byte the site sends for page `page` of 长沙's full-time search, until it closes the
// connection: what a client that reads no further than the bytes sees.
std::string RawAnswer(const sample::Server& site, int page)
{
    const sample::Socket socket = sample::ConnectToLoopback(site.Port());
    if (socket == sample::kNoSocket)
        return "no connection";
    sample::SendAll(socket,
        "GET /searchjob/pn" + std::to_string(page) + "/?complex=0&key= HTTP/1.1\r\nHost: cs." + site.Domain()
            + "\r\n\r\n");
    std::string bytes;
    char buffer[4096];
    for (long n; (n = sample::Receive(socket, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    sample::CloseSocket(socket);
    return bytes;
}

// The value of a response's Retry-After header; empty without one.
std::string RetryAfter(const HttpResponse& r)
{
    const std::size_t at = sample::FindHeader(r.rawHeaders, "retry-after:");
    if (at == std::string::npos)
        return "";
    const std::size_t value = r.rawHeaders.find_first_not_of(' ', at + 12);
    return r.rawHeaders.substr(value, r.rawHeaders.find("\r\n", at) - value);
}

// One answer as the client sees it.
struct Answer {
    const char* status;     // after "HTTP/1.1 "; empty when no answer came
    const char* retryAfter; // the Retry-After value; empty for none
    int error;              // the request's error number; 0 for none
    const char* body;       // "whole" (the usual page), "busy", "cut" (its first 40%) or "" (none)
};

void ExpectAnswer(const HttpResponse& r, const Answer& a, const std::string& whole)
{
    EXPECT_EQ(r.status, a.status);
    EXPECT_EQ(RetryAfter(r), a.retryAfter);
    EXPECT_EQ(ErrorNumber(r), a.error) << r.error;
    const std::string body = a.body;
    const std::string expected = body == "whole" ? whole
        : body == "busy"                         ? sample::BusyPage()
        : body == "cut"                          ? whole.substr(0, whole.size() * 2 / 5)
                                                 : std::string();
    EXPECT_EQ(r.text, expected);
}

TEST(SampleSite, PagesAnsweredWithAnErrorStatusOrACutOffBody)
{
    ASSERT_FALSE(sample::IsUtf8Page(ResumeKind::FullTime, "cs", 2));
    struct Case {
        const char* name;
        sample::Behaviour behaviour;
        int page;
        std::vector<Answer> answers; // to the page asked again and again
    } cases[] = {
        {"a status the first time, with Retry-After", {.statusPages = {{2, 503}}, .retryAfter = 5}, 2,
            {{"503 Service Unavailable", "5", 0, "busy"}, {"200 OK", "", 0, "whole"}}},
        {"a status the first two times, without Retry-After", {.statusPages = {{3, 500}, {2, 429}}, .statusTimes = 2},
            2,
            {{"429 Too Many Requests", "", 0, "busy"}, {"429 Too Many Requests", "", 0, "busy"},
                {"200 OK", "", 0, "whole"}}},
        {"a status every time, Retry-After beyond a minute",
            {.statusPages = {{2, 502}}, .statusTimes = 0, .retryAfter = 120}, 2,
            {{"502 Bad Gateway", "120", 0, "busy"}, {"502 Bad Gateway", "120", 0, "busy"},
                {"502 Bad Gateway", "120", 0, "busy"}}},
        {"a Retry-After of 0", {.statusPages = {{2, 408}}, .retryAfter = 0}, 2,
            {{"408 Request Timeout", "0", 0, "busy"}, {"200 OK", "", 0, "whole"}}},
        {"a proxy's status from the site", {.statusPages = {{2, 407}}}, 2,
            {{"407 Proxy Authentication Required", "", 0, "busy"}}},
        {"another page is whole", {.statusPages = {{3, 503}}, .cutPage = 3}, 2, {{"200 OK", "", 0, "whole"}}},
        {"a cut-off body the first time", {.cutPage = 2}, 2, {{"200 OK", "", 713, "cut"}, {"200 OK", "", 0, "whole"}}},
        {"a cut-off body every time", {.cutPage = 2, .cutAlways = true}, 2,
            {{"200 OK", "", 713, "cut"}, {"200 OK", "", 713, "cut"}}},
        {"the status before the cut", {.statusPages = {{2, 504}}, .cutPage = 2}, 2,
            {{"504 Gateway Timeout", "", 0, "busy"}, {"200 OK", "", 713, "cut"}, {"200 OK", "", 0, "whole"}}},
    };
    sample::Server site;
    ASSERT_TRUE(site.Start());
    const std::string whole = AskPage(site, 2).text;
    ASSERT_NE(whole.find(G("</html>")), std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.SetBehaviour(c.behaviour);
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectAnswer(AskPage(site, c.page), c.answers[i], whole);
        }
    }
}

// What a client sees of each fault of the mix.
const std::map<sample::Fault, Answer> kSeen = {
    {sample::Fault::None, {"200 OK", "", 0, "whole"}},
    {sample::Fault::Close, {"", "", 712, ""}},
    {sample::Fault::Reset, {"", "", 712, ""}},
    {sample::Fault::Garbage, {"", "", 712, ""}},
    {sample::Fault::Cut, {"200 OK", "", 713, "cut"}},
    {sample::Fault::Status429, {"429 Too Many Requests", "1", 0, "busy"}},
    {sample::Fault::Status500, {"500 Internal Server Error", "", 0, "busy"}},
    {sample::Fault::Status502, {"502 Bad Gateway", "", 0, "busy"}},
    {sample::Fault::Status503, {"503 Service Unavailable", "1", 0, "busy"}},
    {sample::Fault::Slow, {"200 OK", "", 0, "whole"}},
};

TEST(SampleSite, AFaultMixFromASeedGivesEveryKindTheSameWayEachTime)
{
    const sample::Behaviour mix {.faultSeed = 2024, .faultRate = 0.25};
    sample::Server site;
    ASSERT_TRUE(site.Start());
    const std::string whole = AskPage(site, 2).text;
    site.SetBehaviour(mix);
    std::map<sample::Fault, int> count;
    for (int i = 0; i < 200; ++i) {
        const sample::Fault fault = sample::FaultFor(mix.faultSeed, mix.faultRate, i);
        SCOPED_TRACE(std::to_string(i) + " " + sample::FaultName(fault));
        if (fault == sample::Fault::HeadCut) // what a client makes of it is the client's to say
            EXPECT_EQ(RawAnswer(site, 2), sample::HeadCutBytes());
        else
            ExpectAnswer(AskPage(site, 2), kSeen.at(fault), whole);
        ++count[fault];
    }
    for (sample::Fault fault : sample::MixedFaults())
        EXPECT_GT(count[fault], 0) << sample::FaultName(fault);
    EXPECT_GT(count[sample::Fault::None], 120);
    EXPECT_LT(count[sample::Fault::None], 180);
    const std::vector<sample::Fault> faults = site.Faults();
    ASSERT_EQ(faults.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(faults[i], sample::FaultFor(mix.faultSeed, mix.faultRate, i)) << i;

    // The same behaviour set again starts the same sequence over; another seed is another mix.
    site.SetBehaviour(mix);
    for (int i = 0; i < 20; ++i)
        (void)AskPage(site, 2 + i % 2);
    EXPECT_EQ(site.Faults(), std::vector<sample::Fault>(faults.begin(), faults.begin() + 20));
    int differ = 0;
    for (int i = 0; i < 200; ++i)
        differ += sample::FaultFor(mix.faultSeed + 1, mix.faultRate, i) != faults[i];
    EXPECT_GT(differ, 0);
}

TEST(SampleSite, AFaultRateOfZeroIsThePlainSite)
{
    sample::Server plain, site;
    ASSERT_TRUE(plain.Start());
    ASSERT_TRUE(site.Start());
    site.SetBehaviour({.faultSeed = 2024, .faultRate = 0});
    for (int page = 1; page <= 20; ++page) {
        const HttpResponse expected = AskPage(plain, page), got = AskPage(site, page);
        EXPECT_EQ(got.error, "") << page;
        EXPECT_EQ(got.rawHeaders, expected.rawHeaders) << page;
        // The links name the host, whose port differs.
        std::string text = got.text;
        for (std::size_t at; (at = text.find(site.Domain())) != std::string::npos;)
            text.replace(at, site.Domain().size(), plain.Domain());
        EXPECT_EQ(text, expected.text) << page;
    }
    EXPECT_EQ(site.Faults(), std::vector<sample::Fault>(20, sample::Fault::None));
}

// An answer cut off in its header: the status line and part of the next header line, then the
// connection is closed; the first time the page is asked, or every time.
TEST(SampleSite, AnAnswerCutOffInItsHeader)
{
    const std::string head = sample::HeadCutBytes();
    EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(head.find("\r\n\r\n"), std::string::npos) << "no empty line ends the header block";
    EXPECT_NE(head.back(), '\n') << "a header line cut in the middle";
    sample::Server site;
    ASSERT_TRUE(site.Start());
    const std::string whole = RawAnswer(site, 2);
    ASSERT_NE(whole.find("\r\n\r\n"), std::string::npos);
    site.SetBehaviour({.headCutPage = 2});
    EXPECT_NE(RawAnswer(site, 3).find("\r\n\r\n"), std::string::npos) << "another page is whole";
    EXPECT_EQ(RawAnswer(site, 2), head);
    EXPECT_EQ(RawAnswer(site, 2), whole) << "once";
    site.SetBehaviour({.headCutPage = 2, .headCutAlways = true});
    EXPECT_EQ(RawAnswer(site, 2), head);
    EXPECT_EQ(RawAnswer(site, 2), head);
}

// Past the last page of results the site says that nothing was found, in its own words, on both
// tabs' searches; a page with resumes never says so.
TEST(SampleSite, EmptyPagesSayNothingWasFound)
{
    sample::Server site;
    ASSERT_TRUE(site.Start());
    for (ResumeKind kind : kKinds) {
        const int last = sample::LastPage(kind, "bj", "会计");
        for (int page = 1; page <= last + 2; ++page) {
            HttpRequestOptions o;
            o.url = SearchPageUrl(kind, "bj", site, page);
            const HttpResponse r = HttpRequest(o);
            ASSERT_EQ(r.status, "200 OK");
            const bool empty = page > last;
            EXPECT_EQ(r.text.find(G("抱歉,没有找到与“会计”相关的简历")) != std::string::npos, empty) << page;
            EXPECT_EQ(r.text.find(G("没有找到")) != std::string::npos, empty) << page;
            EXPECT_EQ(SaysNothingFound(r.text), empty) << page;
            EXPECT_EQ(ParseListingPage(kind, r.text).empty(), empty) << page;
        }
    }
}

// A redesigned site from a chosen page on: whole pages that show every resume, in a markup that
// neither listing pattern fits, and that do not say nothing was found, though they hold the site's
// sentence in blocks they hide (by a class of their stylesheet, by a style attribute over two
// lines) and the words in a sidebar; the pages past the last say it, in either markup.
TEST(SampleSite, ListingsInChangedMarkupFromAPage)
{
    sample::Server site;
    ASSERT_TRUE(site.Start());
    site.SetBehaviour({.changedFrom = 2});
    for (ResumeKind kind : kKinds) {
        const int last = sample::LastPage(kind, "bj", "会计");
        for (int page = 1; page <= last + 1; ++page) {
            SCOPED_TRACE(std::to_string(page));
            HttpRequestOptions o;
            o.url = SearchPageUrl(kind, "bj", site, page);
            const HttpResponse r = HttpRequest(o);
            ASSERT_EQ(r.status, "200 OK");
            ASSERT_EQ(r.error, "");
            EXPECT_NE(r.text.find(G("</html>")), std::string::npos) << "a whole page";
            const auto resumes = sample::PageResumes(kind, "bj", page, "会计", "bj." + site.Domain());
            const auto cells = sample::ExpectedCells(kind, resumes);
            EXPECT_EQ(ParseListingPage(kind, r.text).size(), page == 1 ? resumes.size() : 0u);
            EXPECT_EQ(r.text.find(G("抱歉,没有找到与“会计”相关的简历")) != std::string::npos, page > 1);
            EXPECT_EQ(SaysNothingFound(r.text), page > last);
            for (const auto& row : cells)
                EXPECT_NE(r.text.find(row[0]), std::string::npos) << "every resume is on the page";
        }
    }
}

// A slow answer waits on the server's stop: stopping ends it without an answer.
TEST(SampleSite, StopEndsASlowAnswer)
{
    std::uint64_t seed = 0;
    while (sample::FaultFor(seed, 1, 0) != sample::Fault::Slow)
        ++seed;
    sample::Server site;
    ASSERT_TRUE(site.Start());
    site.SetBehaviour({.faultSeed = seed, .faultRate = 1});
    HttpResponse r;
    std::thread client([&] { r = AskPage(site, 2); });
    while (site.Requests().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    site.Stop();
    client.join();
    EXPECT_EQ(ErrorNumber(r), 712) << r.error;
    EXPECT_EQ(r.text, "");
}

} // namespace
