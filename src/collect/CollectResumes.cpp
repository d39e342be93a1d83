#include "collect/CollectResumes.h"

#include "collect/CollectionState.h"
#include "collect/Controls.h"
#include "collect/DownloadFolder.h"
#include "collect/ListingParser.h"
#include "collect/RepeatKey.h"
#include "collect/ResumeExport.h"
#include "collect/RulesUpdate.h"
#include "collect/SiteRules.h"
#include "collect/SiteSession.h"
#include "support/Worker.h"
#include "text/TextEncoding.h"
#include "web/WebAddress.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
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

std::string CollectionDoneText(int rows, int failedPages, int skipped, int downloadedBefore)
{
    std::string text = GbkFromUtf8("   采集简历完成共采集") + std::to_string(rows) + GbkFromUtf8("份简历！");
    if (failedPages > 0)
        text += "(" + std::to_string(failedPages) + GbkFromUtf8("页未能取回)");
    if (skipped > 0)
        text += GbkFromUtf8("(跳过重复") + std::to_string(skipped) + GbkFromUtf8("份)");
    if (downloadedBefore > 0)
        text += GbkFromUtf8("(已下载过") + std::to_string(downloadedBefore) + GbkFromUtf8("份)");
    return text;
}

std::string CollectionStoppedText(int rows)
{
    return GbkFromUtf8("   采集已停止,共采集") + std::to_string(rows) + GbkFromUtf8("份简历！");
}

namespace {

// The text of a run that ended early at `page` for `reason` (UTF-8).
std::string InterruptedText(std::string_view reason, std::int64_t page, int rows)
{
    return GbkFromUtf8("   采集中断,") + GbkFromUtf8(reason) + GbkFromUtf8("(第") + std::to_string(page)
        + GbkFromUtf8("页),共采集") + std::to_string(rows) + GbkFromUtf8("份简历！");
}

} // namespace

std::string CollectionBlockedText(std::int64_t page, int rows) { return InterruptedText("网站要求验证", page, rows); }

std::string CollectionLoginText(std::int64_t page, int rows) { return InterruptedText("网站要求登录", page, rows); }

std::string CollectionProxyText(std::int64_t page, int rows)
{
    return InterruptedText("代理服务器要求用户名和密码", page, rows);
}

std::string CollectionProxyRefusedText(std::int64_t page, int rows)
{
    return InterruptedText("代理服务器拒绝了用户名或密码", page, rows);
}

std::string CollectionProxyUnreachableText(std::int64_t page, int rows)
{
    return InterruptedText("无法连接代理服务器", page, rows);
}

std::string CollectionPatternsUnfitText(std::int64_t page, int rows)
{
    return InterruptedText("网页中没有找到简历,网站的网页格式可能已改变", page, rows);
}

std::string CollectionEmptyColumnNote(std::string_view column, std::int64_t page)
{
    return GbkFromUtf8("(网页中简历的“" + std::string(column) + "”从第" + std::to_string(page)
        + "页起都是空的,网站的网页格式可能已改变)");
}

std::string CollectionFailuresText(std::int64_t page, int rows)
{
    return InterruptedText("连续" + std::to_string(kMostFailedPagesInARow) + "页未能取回", page, rows);
}

std::string ContinueRefusedText(ContinueRefusal why)
{
    switch (why) {
    case ContinueRefusal::Going:
        return GbkFromUtf8("   未能继续采集,还有采集在进行！");
    case ContinueRefusal::NothingLeft:
        return GbkFromUtf8("   未能继续采集,上次采集没有未取回的页！");
    case ContinueRefusal::NoWorker:
        break;
    }
    return GbkFromUtf8("   未能继续采集,无法启动采集线程！");
}

namespace {

// The keys of the resumes the kind's list holds.
std::unordered_set<std::string> ListedKeys(ResumeKind kind, Controls& controls)
{
    const std::string_view list = Traits(kind).list;
    std::unordered_set<std::string> keys;
    const int rows = controls.RowCount(list);
    for (int row = 0; row < rows; ++row)
        keys.insert(RepeatKeyOf(kind, [&](int column) { return controls.GetCellText(list, row, column); }));
    return keys;
}

// The resumes' links made absolute against the address of the page that gave them, as a browser
// opens them: the list, the files and the keys hold an address that opens, and two cities' links
// numbered alike stay two resumes. A link given absolute stays as captured.
void ResolveLinks(ResumeKind kind, std::vector<ResumeRecord>& records, std::string_view pageUrl)
{
    const int link = KeyColumnsOf(kind).link;
    if (link < 0)
        return;
    for (ResumeRecord& record : records) {
        std::string& cell = record.cells[static_cast<std::size_t>(link)];
        cell = LinkAddress(pageUrl, cell);
    }
}

// What a run asks: the city, the pages, and the keyword of the pages `from` to `to` (read from
// the tab for every page when not given); with repeats left out, the keys of the listed resumes
// when already known.
struct RunPlan {
    std::string city;
    std::optional<std::string> keyword;
    PageSpan pages;
    std::optional<std::unordered_set<std::string>> seen;
    std::optional<bool> onlyNew; // as the run starts when not given
};

// One collection run, in named steps: the run over its pages (Run), asking a page and once more
// where its answer is in doubt (AskPage), reading a page without resumes (ReadPageWithoutRows), the
// alarm of a column gone empty (WatchColumns), listing (ListPage), and the run's ends.
class PageRun {
public:
    PageRun(ResumeKind kind, Controls& controls, CollectionState& state, std::string_view domain, RunTicket ticket,
        RunPlan plan);

    void Run();

private:
    // Where the run goes after a page: on, ended at the page (still to get) or after it (recorded as
    // failed), or the search's last page: one that lists no resume and says nothing was found, as
    // every page after it can only say too.
    enum class Next { On, EndHere, EndAfter, Last };
    // What a page without resumes is: one to ask once more, the last page, one the run ends at
    // (the patterns no longer fit it), one that repaired rules read, or the run was stopped.
    enum class Reading { AskAgain, Last, Unfit, Rows, Stopped };

    Next AskPage(std::int64_t page, const std::string& keyword);
    std::optional<Next> EndedByAnswer(const PageAnswer& answer, std::int64_t page);
    Reading ReadPageWithoutRows(std::string_view text, bool again, std::vector<ResumeRecord>& records,
        const std::shared_ptr<const SiteRules>& rules);
    bool WatchColumns(std::vector<ResumeRecord>& records, std::string_view text, std::int64_t page,
        const std::shared_ptr<const SiteRules>& rules);
    Next PageFailed(std::int64_t page, const std::string& keyword);
    Next ListPage(std::vector<ResumeRecord>& records, std::string_view pageUrl);
    Next LastPage();
    void LeaveOutDownloaded(const std::string& keyword);

    template <typename Text> Next EndsHere(Text text);
    Next Stop();
    template <typename Text> void EndWith(Text text, bool shown, const std::string& after = {});
    bool PastLast(std::int64_t page, const std::string& keyword) const;
    Next Ask(std::int64_t page, const std::string& keyword);
    void EndEarly(std::vector<PageToAsk>::const_iterator listed, std::int64_t from);
    void Finish();
    void EndRun();

    const ResumeKind kind_;
    const KindTraits& t_;
    Controls& controls_;
    CollectionState& state_;
    RunBoard& board_;
    const std::string domain_;
    const RunTicket ticket_;
    RunPlan plan_;
    SiteSession session_;
    bool onlyNew_;
    // The resumes the download folder of each keyword holds, read when the keyword is first asked.
    std::map<std::string, std::unordered_set<std::string>> downloaded_;
    const ExportPlaces places_;
    LeftOut leftOut_;
    int failedInARow_ = 0;
    bool stopped_ = false;
    RulesRepair repair_;
    EmptyColumnWatch columns_;
    std::optional<GoneColumn> goneColumn_; // raised, and no repair mended it
    RunRecord record_;
    // The last page of each keyword's search, once a page has said nothing was found: pages past
    // it are not asked.
    std::map<std::string, std::int64_t> lastPages_;
};

PageRun::PageRun(ResumeKind kind, Controls& controls, CollectionState& state, std::string_view domain, RunTicket ticket,
    RunPlan plan)
    : kind_(kind),
      t_(Traits(kind)),
      controls_(controls),
      state_(state),
      board_(state.Board(kind)),
      domain_(domain),
      ticket_(ticket),
      plan_(std::move(plan)),
      session_(state, kind, ticket, std::string(domain)),
      onlyNew_(plan_.onlyNew.value_or(state.OnlyNew())),
      places_(state.DownloadPlaces()),
      repair_(
          std::string(domain), places_, state.Proxy(), [this] { return session_.Stopped(); },
          [this] { return session_.TakeTurn(); }),
      record_ {plan_.city, plan_.keyword.value_or(std::string()), {}, RunEnd::Whole, onlyNew_, {}}
{
    if (!state.SkipRepeats())
        plan_.seen.reset();
    else if (!plan_.seen)
        plan_.seen = ListedKeys(kind, controls);
    leftOut_.listed = plan_.seen ? &*plan_.seen : nullptr;
    record_.started = std::chrono::system_clock::now();
    record_.pagesAsked = static_cast<std::int64_t>(plan_.pages.listed.size())
        + std::max<std::int64_t>(0, plan_.pages.to - plan_.pages.from + 1);
}

// The run speaks through the controls only while it is the tab's latest run: one that a start
// press has ended writes nothing over the new run's list or text. Each check is made on the
// window's thread together with what it guards, so nothing slips in between.
//
// The text the run ends with, made of the list's row count, with what a repair of the rules came
// to and `after`: kept in its record for whoever reads how the run went (the command line), and
// shown where `shown` (the part-time tab shows no text of a run that got its pages or was stopped).
template <typename Text> void PageRun::EndWith(Text text, bool shown, const std::string& after)
{
    controls_.Exclusive([&] {
        record_.listed = controls_.RowCount(t_.list);
        record_.endText = text(record_.listed) + repair_.Note() + after;
        if (shown && board_.Latest(ticket_.serial))
            controls_.SetPaneText(control::kStatusBar, control::kCollectionPane, record_.endText);
    });
}

// The run ends at a page it asked and could not use.
template <typename Text> PageRun::Next PageRun::EndsHere(Text text)
{
    ++record_.pagesFailed;
    EndWith(text, true);
    return Next::EndHere;
}

// The part-time tab shows the texts of a run that ended early too: a silent end would read as an
// empty result. Only a stop, the user's own doing, goes unsaid there.
PageRun::Next PageRun::Stop()
{
    stopped_ = true;
    EndWith([](int rows) { return CollectionStoppedText(rows); }, t_.showsStatus);
    return Next::EndHere;
}

// With only new resumes listed: what the download folder of the keyword holds, read as the first
// page of the keyword is asked.
void PageRun::LeaveOutDownloaded(const std::string& keyword)
{
    if (!onlyNew_)
        return;
    auto known = downloaded_.find(keyword);
    if (known == downloaded_.end())
        known = downloaded_
                    .emplace(keyword,
                        DownloadedKeys(kind_, ExportFolder(kind_, ChooseExportBase(kind_, places_).dir, keyword)))
                    .first;
    leftOut_.downloaded = &known->second;
}

// Asks one page (and once more where its first answer is in doubt) and lists its resumes.
PageRun::Next PageRun::AskPage(std::int64_t page, const std::string& keyword)
{
    LeaveOutDownloaded(keyword);
    const std::string url = SearchUrl(kind_, plan_.city, domain_, page, keyword);
    // A page without a row that asks for a verification or a login: asking on would only make the
    // block last longer.
    auto blocks = [kind = kind_](const HttpResponse& r) {
        return ParseListingPage(kind, r.text).empty()
            && (IsVerificationAnswer(r.finalUrl, r.text) || IsLoginAnswer(r.finalUrl, r.text));
    };
    for (bool again = false;; again = true) {
        const PageAnswer answer = again ? session_.AskAgain(url) : session_.Fetch(url, blocks);
        if (const std::optional<Next> ended = EndedByAnswer(answer, page))
            return *ended;
        const HttpResponse& response = answer.response;
        std::shared_ptr<const SiteRules> rules = RulesInUse(); // the rules this page is read with
        std::vector<ResumeRecord> records = ParseListingPage(rules->Of(kind_), kind_, response.text);
        if (records.empty()) {
            if (IsVerificationAnswer(response.finalUrl, response.text))
                return EndsHere([page](int rows) { return CollectionBlockedText(page, rows); });
            if (IsLoginAnswer(response.finalUrl, response.text))
                return EndsHere([page](int rows) { return CollectionLoginText(page, rows); });
        }
        // Only a whole listing is listed: rows of an error page or of a cut-off one would stand for
        // a page that was never got.
        if (answer.outcome == PageOutcome::Failed) {
            state_.PageFailed(kind_, page, response);
            return PageFailed(page, keyword);
        }
        if (records.empty()) {
            switch (ReadPageWithoutRows(response.text, again, records, rules)) {
            case Reading::AskAgain:
                continue;
            case Reading::Last:
                return LastPage();
            case Reading::Stopped:
                return Stop();
            case Reading::Unfit:
                return EndsHere([page](int rows) { return CollectionPatternsUnfitText(page, rows); });
            case Reading::Rows:
                rules = repair_.ReadBy(); // the repaired rules read the page
                break;
            }
        }
        if (!WatchColumns(records, response.text, page, rules))
            return Stop();
        return ListPage(records, response.finalUrl);
    }
}

// The run ends at once on a stop and on the proxy's answers.
std::optional<PageRun::Next> PageRun::EndedByAnswer(const PageAnswer& answer, std::int64_t page)
{
    switch (answer.outcome) {
    case PageOutcome::Stopped:
        return Stop();
    case PageOutcome::ProxyWantsLogin:
        return EndsHere([page](int rows) { return CollectionProxyText(page, rows); });
    case PageOutcome::ProxyRefusedLogin:
        return EndsHere([page](int rows) { return CollectionProxyRefusedText(page, rows); });
    case PageOutcome::ProxyUnreachable:
        return EndsHere([page](int rows) { return CollectionProxyUnreachableText(page, rows); });
    case PageOutcome::Listing:
    case PageOutcome::Failed:
        break;
    }
    return std::nullopt;
}

// A whole page that lists no resume. One that says nothing was found is asked once more (a hiccup
// of the site must not end a search), and the second answer decides; one that does not say why
// (a busy page) is asked once more too, and the same again means that the patterns no longer fit
// the site's pages: newer rules may read it, as resumes or as a page that found nothing.
PageRun::Reading PageRun::ReadPageWithoutRows(std::string_view text, bool again, std::vector<ResumeRecord>& records,
    const std::shared_ptr<const SiteRules>& rules)
{
    if (!again)
        return Reading::AskAgain;
    if (SaysNothingFound(text, rules->Of(kind_).nothingFound))
        return Reading::Last;
    switch (repair_.Mend(kind_, text, records, rules)) {
    case Mended::Rows:
        return Reading::Rows;
    case Mended::NothingFound:
        return Reading::Last;
    case Mended::Stopped:
        return Reading::Stopped;
    case Mended::Unfit:
        break;
    }
    return Reading::Unfit;
}

// A column the rules always fill, empty in 20 rows in a row: a label renamed. Rules that fill it
// read this page and serve the rest of the run; without them every row is listed all the same and
// the run's completion text names the column. False when the run was stopped meanwhile.
bool PageRun::WatchColumns(std::vector<ResumeRecord>& records, std::string_view text, std::int64_t page,
    const std::shared_ptr<const SiteRules>& rules)
{
    std::optional<GoneColumn> gone = columns_.See(*rules, kind_, records, page);
    if (!gone)
        return true;
    switch (repair_.Mend(kind_, text, records, rules, gone->column)) {
    case Mended::Rows:
        columns_.Reset();
        return true;
    case Mended::Stopped:
        return false;
    case Mended::NothingFound:
    case Mended::Unfit:
        break;
    }
    goneColumn_ = std::move(gone);
    return true;
}

PageRun::Next PageRun::PageFailed(std::int64_t page, const std::string& keyword)
{
    record_.missing.listed.push_back({page, keyword});
    ++record_.pagesFailed;
    if (++failedInARow_ < kMostFailedPagesInARow)
        return Next::On;
    // the site is down, or will not answer
    EndWith([page](int rows) { return CollectionFailuresText(page, rows); }, true);
    return Next::EndAfter;
}

// Lists a page's resumes, unless the run was stopped while the page was on its way.
PageRun::Next PageRun::ListPage(std::vector<ResumeRecord>& records, std::string_view pageUrl)
{
    failedInARow_ = 0;
    ResolveLinks(kind_, records, pageUrl);
    bool listed = false;
    controls_.Exclusive([&] {
        if (!board_.Latest(ticket_.serial) || board_.Stopped(ticket_.startedWith))
            return;
        ListResumes(kind_, records, controls_, &leftOut_);
        listed = true;
    });
    if (!listed)
        return Stop();
    ++record_.pagesFetched;
    return Next::On;
}

PageRun::Next PageRun::LastPage()
{
    failedInARow_ = 0;
    ++record_.pagesFetched;
    return Next::Last;
}

bool PageRun::PastLast(std::int64_t page, const std::string& keyword) const
{
    const auto last = lastPages_.find(keyword);
    return last != lastPages_.end() && page > last->second;
}

PageRun::Next PageRun::Ask(std::int64_t page, const std::string& keyword)
{
    const Next next = AskPage(page, keyword);
    if (next == Next::Last) {
        const auto [last, added] = lastPages_.emplace(keyword, page);
        if (!added)
            last->second = std::min(last->second, page);
    }
    return next;
}

// Every run ends here: the tab keeps its record for a continue, and whoever keeps the history is
// told how it went.
void PageRun::EndRun()
{
    record_.ended = std::chrono::system_clock::now();
    record_.repeats = leftOut_.repeats;
    record_.downloadedBefore = leftOut_.downloadedBefore;
    record_.pagesUnfit = goneColumn_.has_value();
    board_.RecordRun(ticket_.serial, record_);
    state_.RunEnded(kind_, record_);
}

// The run ended early: the pages from `listed` on, then `from` to the last, are still to get, but
// for those past the last page of their search.
void PageRun::EndEarly(std::vector<PageToAsk>::const_iterator listed, std::int64_t from)
{
    const PageSpan& pages = plan_.pages;
    record_.end = stopped_ ? RunEnd::Stopped : RunEnd::EndedEarly;
    std::copy_if(listed, pages.listed.end(), std::back_inserter(record_.missing.listed),
        [&](const PageToAsk& p) { return !PastLast(p.page, p.keyword); });
    record_.missing.from = from;
    record_.missing.to = pages.to;
    if (plan_.keyword) {
        const auto last = lastPages_.find(*plan_.keyword);
        if (last != lastPages_.end())
            record_.missing.to = std::min(record_.missing.to, last->second);
    }
    EndRun();
}

// The run asked every page it was to ask.
void PageRun::Finish()
{
    const int failedPages = static_cast<int>(record_.missing.listed.size());
    record_.end = failedPages > 0 ? RunEnd::PagesMissing : RunEnd::Whole;
    const std::string gone
        = goneColumn_ ? CollectionEmptyColumnNote(goneColumn_->column, goneColumn_->from) : std::string();
    EndWith(
        [&](int rows) { return CollectionDoneText(rows, failedPages, leftOut_.repeats, leftOut_.downloadedBefore); },
        t_.showsStatus, gone);
    EndRun();
}

void PageRun::Run()
{
    const PageSpan& pages = plan_.pages;
    for (auto page = pages.listed.begin(); page != pages.listed.end(); ++page) {
        if (PastLast(page->page, page->keyword))
            continue;
        const Next next = Ask(page->page, page->keyword);
        if (next == Next::EndHere || next == Next::EndAfter)
            return EndEarly(next == Next::EndHere ? page : page + 1, pages.from);
    }
    for (std::int64_t page = pages.from; page <= pages.to; ++page) {
        // The pages never asked go, on a continue, with the keyword the last page was asked with.
        record_.keyword = plan_.keyword ? *plan_.keyword : controls_.Text(t_.keywordBox);
        if (PastLast(page, record_.keyword))
            break;
        const Next next = Ask(page, record_.keyword);
        if (next == Next::Last)
            break;
        if (next != Next::On)
            return EndEarly(pages.listed.end(), next == Next::EndHere ? page : page + 1);
    }
    Finish();
}

void Collect(ResumeKind kind, Controls& controls, CollectionState& state, std::string_view domain, RunTicket ticket,
    RunPlan plan)
{
    PageRun(kind, controls, state, domain, ticket, std::move(plan)).Run();
}

// Starts `run` on a worker as one of the tab's runs.
bool StartRun(RunBoard& board, std::function<void(RunTicket ticket)> run)
{
    const RunTicket ticket = board.Begin(); // the tab's stop item is enabled from now on
    const bool started = StartWorker([run = std::move(run), ticket, &board] {
        struct Ended {
            RunBoard& board;
            ~Ended() { board.End(); }
        } ended {board};
        run(ticket);
    });
    if (!started)
        board.End();
    return started;
}

// The run of the tab's controls: city, page count and (for every page) keyword.
void CollectFromControls(
    ResumeKind kind, Controls& controls, CollectionState& state, std::string_view domain, RunTicket ticket)
{
    const KindTraits& t = Traits(kind);
    // The selection is read once for each city, as the window's own run did: a change of city
    // while the run starts can only ever give one of the cities' codes or none.
    std::string_view city;
    for (int index = 0; index < static_cast<int>(std::size(kCities)); ++index)
        if (controls.SelectedIndex(t.cityBox) == index)
            city = CityCode(index);
    RunPlan plan {std::string(city), std::nullopt, {}, std::nullopt, std::nullopt};
    plan.pages.to = ParsePageCount(controls.Text(t.pageCountBox));
    Collect(kind, controls, state, domain, ticket, std::move(plan));
}

} // namespace

void ListResumes(ResumeKind kind, const std::vector<ResumeRecord>& records, Controls& controls, LeftOut* leftOut)
{
    const KindTraits& t = Traits(kind);
    for (const ResumeRecord& record : records) {
        if (leftOut && (leftOut->listed || leftOut->downloaded)) {
            const std::string key = RepeatKey(kind, record.cells);
            if (leftOut->downloaded && leftOut->downloaded->count(key) != 0) {
                ++leftOut->downloadedBefore;
                continue;
            }
            if (leftOut->listed && !leftOut->listed->insert(key).second) {
                ++leftOut->repeats;
                continue;
            }
        }
        // Numbered by the list's row count, read after appending: two runs of one tab at once
        // each number their rows from what the list holds then, as the window always did.
        const int row = controls.AppendRow(t.list);
        controls.SetCellText(t.list, row, 1, std::to_string(controls.RowCount(t.list)));
        for (std::size_t c = 0; c < t.columns.size(); ++c)
            if (t.columns[c].fromSite || !record.cells[c].empty())
                controls.SetCellText(t.list, row, static_cast<int>(c), record.cells[c]);
    }
}

void CollectResumes(ResumeKind kind, Controls& controls, CollectionState& state, std::string_view domain)
{
    RunBoard& board = state.Board(kind);
    const RunTicket ticket = board.Begin();
    CollectFromControls(kind, controls, state, domain, ticket);
    board.End();
}

bool ContinueCollection(ResumeKind kind, Controls& controls, CollectionState& state, std::string domain)
{
    RunBoard& board = state.Board(kind);
    auto refuse = [&](ContinueRefusal why) {
        controls.SetPaneText(control::kStatusBar, control::kCollectionPane, ContinueRefusedText(why));
        return false;
    };
    if (board.Going())
        return refuse(ContinueRefusal::Going);
    if (!board.CanContinue())
        return refuse(ContinueRefusal::NothingLeft);
    RunRecord last = board.LastRun();
    RunPlan plan {std::move(last.city), std::move(last.keyword), std::move(last.missing), std::nullopt, last.onlyNew};
    // Read here, on the window's thread, where reading a cell costs no round trip from a worker.
    if (state.SkipRepeats())
        plan.seen = ListedKeys(kind, controls);
    // The start text goes first: where a worker's control operations are not held back until
    // this routine returns (a caller off the window's thread), a quick run's own text would
    // otherwise be overwritten by it.
    if (Traits(kind).showsStatus)
        controls.SetPaneText(control::kStatusBar, control::kCollectionPane, CollectionStartText());
    if (!StartRun(board,
            [kind, &controls, &state, domain = std::move(domain), plan = std::move(plan)](
                RunTicket ticket) mutable { Collect(kind, controls, state, domain, ticket, std::move(plan)); }))
        return refuse(ContinueRefusal::NoWorker);
    return true;
}

void StartCollection(ResumeKind kind, Controls& controls, CollectionState& state, std::string domain)
{
    const KindTraits& t = Traits(kind);
    // The tab's earlier runs end here: from now on they list nothing and say nothing, so the new
    // list holds the new search only. The worker starts before the list is cleared; its first
    // control operation waits until this routine has returned, so the run still finds the list
    // empty and the start text shown.
    RunBoard& board = state.Board(kind);
    board.StopAll();
    if (!StartRun(board, [kind, &controls, &state, domain = std::move(domain)](RunTicket ticket) {
            CollectFromControls(kind, controls, state, domain, ticket);
        }))
        board.ForgetLastRun(); // the list is cleared all the same: its pages are no more to continue
    controls.DeleteAllRows(t.list);
    if (t.showsStatus)
        controls.SetPaneText(control::kStatusBar, control::kCollectionPane, CollectionStartText());
}

} // namespace quillmarsh
