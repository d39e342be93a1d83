#include "collect/CollectResumes.h"

#include "collect/Controls.h"
#include "collect/ListingParser.h"
#include "collect/RequestPace.h"
#include "collect/RunBoard.h"
#include "support/Worker.h"
#include "text/TextEncoding.h"
#include "web/HeaderText.h"
#include "web/HttpRequest.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>

namespace quillmarsh {

std::string SearchUrl(
    ResumeKind kind, std::string_view cityCode, std::string_view domain, std::int64_t page, std::string_view keyword)
{
    const KindTraits& t = Traits(kind);
    std::string url = "http://";
    url.append(cityCode);
    url += '.';
    url.append(domain);
    url.append(t.pathBeforePage);
    url += std::to_string(page);
    url.append(t.textBeforeKeyword);
    url += UrlEncode(keyword);
    return url;
}

std::string CollectionStartText() { return GbkFromUtf8("   正在采集简历..."); }

std::string CollectionDoneText(int rows, int failedPages)
{
    std::string text = GbkFromUtf8("   采集简历完成共采集") + std::to_string(rows) + GbkFromUtf8("份简历！");
    if (failedPages > 0)
        text += "(" + std::to_string(failedPages) + GbkFromUtf8("页未能取回)");
    return text;
}

std::string CollectionStoppedText(int rows)
{
    return GbkFromUtf8("   采集已停止,共采集") + std::to_string(rows) + GbkFromUtf8("份简历！");
}

std::string CollectionBlockedText(std::int64_t page, int rows)
{
    return GbkFromUtf8("   采集中断,网站要求验证(第") + std::to_string(page) + GbkFromUtf8("页),共采集")
        + std::to_string(rows) + GbkFromUtf8("份简历！");
}

bool IsVerificationAnswer(std::string_view finalUrl, std::string_view page)
{
    // The path only: the query may hold the asked address or the keyword, which prove nothing.
    const std::size_t scheme = finalUrl.find("://");
    std::string_view path = finalUrl.substr(scheme == std::string_view::npos ? 0 : scheme + 3);
    path = path.substr(0, path.find_first_of("?#"));
    const std::size_t slash = path.find('/');
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    for (std::string_view word : {"firewall", "antibot", "verifycode"}) {
        auto at = std::search(
            path.begin(), path.end(), word.begin(), word.end(), [](char a, char b) { return header::Lower(a) == b; });
        if (at != path.end())
            return true;
    }
    static const std::string kTexts[]
        = {GbkFromUtf8("请输入验证码"), GbkFromUtf8("访问验证"), GbkFromUtf8("访问过于频繁")};
    for (const std::string& text : kTexts)
        if (FindGbk(page, text) != std::string_view::npos)
            return true;
    return false;
}

namespace {

// The request got no answer at all: the connection failed or closed before a response came.
bool NoAnswer(const HttpResponse& r)
{
    const int number = ErrorNumber(r);
    return number == 711 || number == 712;
}

// The page could not be fetched: the request ended before a response (a broken-off body, 713,
// keeps what arrived, and 707 to 709 only note a setting the request went on without).
bool PageFailed(const HttpResponse& r)
{
    const int number = ErrorNumber(r);
    return number != 0 && number != 713 && (number < 707 || number > 709);
}

// Spaces the requests of one run: each goes at least the chosen pace after the start of the one
// before it, a retry included, and a wait ends at once when the run is stopped.
class Pacer {
public:
    Pacer(RunBoard& board, std::uint64_t startedWith) : board_(board), startedWith_(startedWith) { }

    // Waits until the next request may go, and at least `least` from now. False when the run has
    // been stopped, before or during the wait: then no request may go.
    bool WaitTurn(std::chrono::milliseconds least = std::chrono::milliseconds(0))
    {
        if (board_.Stopped(startedWith_))
            return false;
        auto pause = least;
        if (asked_) {
            const auto elapsed = std::chrono::steady_clock::now() - lastAsked_;
            pause = std::max(pause, NextPause() - std::chrono::duration_cast<std::chrono::milliseconds>(elapsed));
        }
        if (pause > std::chrono::milliseconds(0) && board_.Wait(pause, startedWith_))
            return false;
        return !board_.Stopped(startedWith_);
    }

    // A request goes now.
    void Asked()
    {
        asked_ = true;
        lastAsked_ = std::chrono::steady_clock::now();
    }

private:
    RunBoard& board_;
    std::uint64_t startedWith_;
    bool asked_ = false;
    std::chrono::steady_clock::time_point lastAsked_;
};

// One page, asked once more after at least a second when no answer came at all (the connection
// failed or closed before a response); a broken-off body (713) keeps what arrived and is not
// asked again, so no row is listed twice. The page's turn has come; empty when the run was stopped
// before its second try could go.
std::optional<HttpResponse> FetchPage(const std::string& url, Pacer& pacer)
{
    HttpRequestOptions request;
    request.url = url;
    pacer.Asked();
    HttpResponse response = HttpRequest(request);
    if (!NoAnswer(response))
        return response;
    if (!pacer.WaitTurn(std::chrono::seconds(1)))
        return std::nullopt;
    pacer.Asked();
    return HttpRequest(request);
}

} // namespace

void ListResumes(ResumeKind kind, const std::vector<ResumeRecord>& records, Controls& controls)
{
    const KindTraits& t = Traits(kind);
    for (const ResumeRecord& record : records) {
        // Numbered by the list's row count, read after appending: two runs of one tab at once
        // each number their rows from what the list holds then, as the window always did.
        const int row = controls.AppendRow(t.list);
        controls.SetCellText(t.list, row, 1, std::to_string(controls.RowCount(t.list)));
        for (std::size_t c = 0; c < t.columns.size(); ++c)
            if (t.columns[c].group > 0)
                controls.SetCellText(t.list, row, static_cast<int>(c), record.cells[c]);
    }
}

void CollectResumes(ResumeKind kind, Controls& controls, std::string_view domain)
{
    CollectResumes(kind, controls, domain, RunBoard::Of(kind).StopCount());
}

void CollectResumes(ResumeKind kind, Controls& controls, std::string_view domain, std::uint64_t startedWith)
{
    const KindTraits& t = Traits(kind);
    RunBoard& board = RunBoard::Of(kind);
    // The selection is read once for each city, as the window's own run did: a change of city
    // while the run starts can only ever give one of the cities' codes or none.
    std::string_view city;
    for (int index = 0; index < static_cast<int>(std::size(kCities)); ++index)
        if (controls.SelectedIndex(t.cityBox) == index)
            city = CityCode(index);

    const std::int64_t pages = ParsePageCount(controls.Text(t.pageCountBox));
    int failedPages = 0;
    Pacer pacer(board, startedWith);
    for (std::int64_t page = 1; page <= pages; ++page) {
        std::optional<HttpResponse> response;
        if (pacer.WaitTurn())
            response = FetchPage(SearchUrl(kind, city, domain, page, controls.Text(t.keywordBox)), pacer);
        if (!response) {
            if (t.showsStatus)
                controls.SetPaneText(
                    control::kStatusBar, control::kCollectionPane, CollectionStoppedText(controls.RowCount(t.list)));
            return;
        }
        const std::vector<ResumeRecord> records = ParseListingPage(kind, response->text);
        if (records.empty() && IsVerificationAnswer(response->finalUrl, response->text)) {
            // Asking on would only make the block last longer; the rows listed so far stay. The
            // part-time tab shows this text too: a silent stop would read as an empty result.
            controls.SetPaneText(
                control::kStatusBar, control::kCollectionPane, CollectionBlockedText(page, controls.RowCount(t.list)));
            return;
        }
        failedPages += PageFailed(*response) ? 1 : 0;
        ListResumes(kind, records, controls);
    }
    if (t.showsStatus)
        controls.SetPaneText(
            control::kStatusBar, control::kCollectionPane, CollectionDoneText(controls.RowCount(t.list), failedPages));
}

void StartCollection(ResumeKind kind, Controls& controls, std::string domain)
{
    const KindTraits& t = Traits(kind);
    // The worker starts before the list is cleared; its first control operation waits until this
    // routine has returned, so the run still finds the list empty and the start text shown.
    RunBoard& board = RunBoard::Of(kind);
    const std::uint64_t startedWith = board.Begin(); // the tab's stop item is enabled from now on
    const bool started = StartWorker([kind, &controls, domain = std::move(domain), startedWith, &board] {
        struct Ended {
            RunBoard& board;
            ~Ended() { board.End(); }
        } ended {board};
        CollectResumes(kind, controls, domain, startedWith);
    });
    if (!started)
        board.End();
    controls.DeleteAllRows(t.list);
    if (t.showsStatus)
        controls.SetPaneText(control::kStatusBar, control::kCollectionPane, CollectionStartText());
}

} // namespace quillmarsh
