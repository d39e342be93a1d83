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

std::string CollectionEmptyColumnText(std::string_view column, std::int64_t page, int rows)
{
    return InterruptedText("网页中简历的“" + std::string(column) + "”都是空的,网站的网页格式可能已改变", page, rows);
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

void Collect(ResumeKind kind, Controls& controls, CollectionState& state, std::string_view domain, RunTicket ticket,
    RunPlan plan)
{
    const KindTraits& t = Traits(kind);
    RunBoard& board = state.Board(kind);
    SiteSession session(state, kind, ticket, std::string(domain));
    std::optional<std::unordered_set<std::string>>& seen = plan.seen;
    if (!state.SkipRepeats())
        seen.reset();
    else if (!seen)
        seen = ListedKeys(kind, controls);
    const bool onlyNew = plan.onlyNew.value_or(state.OnlyNew());
    // The resumes the download folder of each keyword holds, read when the keyword is first asked.
    std::map<std::string, std::unordered_set<std::string>> downloaded;
    const ExportPlaces places = state.DownloadPlaces();
    LeftOut leftOut {seen ? &*seen : nullptr};
    int failedInARow = 0;
    bool stopped = false;
    RulesRepair repair(std::string(domain), places, state.Proxy());
    RunRecord record {plan.city, plan.keyword.value_or(std::string()), {}, RunEnd::Whole, onlyNew, {}};
    record.started = std::chrono::system_clock::now();
    record.pagesAsked = static_cast<std::int64_t>(plan.pages.listed.size())
        + std::max<std::int64_t>(0, plan.pages.to - plan.pages.from + 1);

    // The run speaks through the controls only while it is the tab's latest run: one that a start
    // press has ended writes nothing over the new run's list or text. Each check is made on the
    // window's thread together with what it guards, so nothing slips in between.
    //
    // The text the run ends with, made of the list's row count: kept in its record for whoever
    // reads how the run went (the command line), and shown where `shown` (the part-time tab shows
    // no text of a run that got its pages or was stopped).
    auto endWith = [&](auto text, bool shown) {
        controls.Exclusive([&] {
            record.listed = controls.RowCount(t.list);
            record.endText = text(record.listed);
            if (shown && board.Latest(ticket.serial))
                controls.SetPaneText(control::kStatusBar, control::kCollectionPane, record.endText);
        });
    };
    // With only new resumes listed: what the download folder of the keyword holds, read as the
    // first page of the keyword is asked.
    auto leaveOutDownloaded = [&](const std::string& keyword) {
        if (!onlyNew)
            return;
        auto known = downloaded.find(keyword);
        if (known == downloaded.end())
            known = downloaded
                        .emplace(keyword,
                            DownloadedKeys(kind, ExportFolder(kind, ChooseExportBase(kind, places).dir, keyword)))
                        .first;
        leftOut.downloaded = &known->second;
    };
    // Lists a page's resumes, unless the run was stopped while the page was on its way.
    auto list = [&](const std::vector<ResumeRecord>& records) {
        bool listed = false;
        controls.Exclusive([&] {
            if (!board.Latest(ticket.serial) || board.Stopped(ticket.startedWith))
                return;
            ListResumes(kind, records, controls, &leftOut);
            listed = true;
        });
        return listed;
    };
    // A page without a row that asks for a verification or a login: asking on would only make
    // the block last longer.
    auto blocks = [kind](const HttpResponse& r) {
        return ParseListingPage(kind, r.text).empty()
            && (IsVerificationAnswer(r.finalUrl, r.text) || IsLoginAnswer(r.finalUrl, r.text));
    };

    // Asks one page and lists its resumes. The run ends at the page (still to get) or after it
    // (recorded as failed), goes on, or has come to the search's last page: one that lists no
    // resume and says nothing was found, as every page after it can only say too.
    enum class Next { On, EndHere, EndAfter, Last };
    auto endsHere = [&](auto text) {
        endWith(text, true);
        return Next::EndHere;
    };
    auto askPage = [&](std::int64_t page, const std::string& keyword) {
        leaveOutDownloaded(keyword);
        const std::string url = SearchUrl(kind, plan.city, domain, page, keyword);
        // The part-time tab shows the texts of a run that ended early too: a silent end would
        // read as an empty result. Only a stop, the user's own doing, goes unsaid there.
        auto stop = [&] {
            stopped = true;
            endWith([](int rows) { return CollectionStoppedText(rows); }, t.showsStatus);
            return Next::EndHere;
        };
        for (bool again = false;; again = true) {
            const PageAnswer answer = again ? session.AskAgain(url) : session.Fetch(url, blocks);
            const HttpResponse& response = answer.response;
            switch (answer.outcome) {
            case PageOutcome::Stopped:
                return stop();
            case PageOutcome::ProxyWantsLogin:
                return endsHere([page](int rows) { return CollectionProxyText(page, rows); });
            case PageOutcome::ProxyRefusedLogin:
                return endsHere([page](int rows) { return CollectionProxyRefusedText(page, rows); });
            case PageOutcome::ProxyUnreachable:
                return endsHere([page](int rows) { return CollectionProxyUnreachableText(page, rows); });
            case PageOutcome::Listing:
            case PageOutcome::Failed:
                break;
            }
            std::vector<ResumeRecord> records = ParseListingPage(kind, response.text);
            if (records.empty()) {
                if (IsVerificationAnswer(response.finalUrl, response.text))
                    return endsHere([page](int rows) { return CollectionBlockedText(page, rows); });
                if (IsLoginAnswer(response.finalUrl, response.text))
                    return endsHere([page](int rows) { return CollectionLoginText(page, rows); });
                if (answer.outcome == PageOutcome::Listing
                    && SaysNothingFound(response.text, RulesInUse()->Of(kind).nothingFound)) {
                    failedInARow = 0;
                    ++record.pagesFetched;
                    return Next::Last;
                }
                // A whole page that is no listing and does not say why: a busy page, asked once
                // more; the same again, and the patterns no longer fit the site's pages. Newer
                // rules that fit it may mend that.
                if (answer.outcome == PageOutcome::Listing) {
                    if (!again)
                        continue;
                    if (!repair.Mend(kind, response.text, records))
                        return endsHere([page](int rows) { return CollectionPatternsUnfitText(page, rows); });
                }
            } else if (answer.outcome == PageOutcome::Listing) {
                // Resumes that all lack a field the rules always read: a label renamed.
                const std::string column = EmptyColumn(*RulesInUse(), kind, records);
                if (!column.empty() && !repair.Mend(kind, response.text, records))
                    return endsHere([page, column](int rows) { return CollectionEmptyColumnText(column, page, rows); });
            }
            // Only a whole listing is listed: rows of an error page or of a cut-off one would stand
            // for a page that was never got.
            if (answer.outcome == PageOutcome::Failed) {
                state.PageFailed(kind, page, response);
                record.missing.listed.push_back({page, keyword});
                if (++failedInARow < kMostFailedPagesInARow)
                    return Next::On;
                // the site is down, or will not answer
                endWith([page](int rows) { return CollectionFailuresText(page, rows); }, true);
                return Next::EndAfter;
            }
            failedInARow = 0;
            ResolveLinks(kind, records, response.finalUrl);
            if (!list(records))
                return stop();
            ++record.pagesFetched;
            return Next::On;
        }
    };

    // Every run ends here: the tab keeps its record for a continue, and whoever keeps the history
    // is told how it went.
    auto endRun = [&] {
        record.ended = std::chrono::system_clock::now();
        record.repeats = leftOut.repeats;
        record.downloadedBefore = leftOut.downloadedBefore;
        board.RecordRun(ticket.serial, record);
        state.RunEnded(kind, record);
    };

    // The last page of each keyword's search, once a page has said nothing was found: pages past
    // it are not asked.
    std::map<std::string, std::int64_t> lastPages;
    auto pastLast = [&](std::int64_t page, const std::string& keyword) {
        const auto last = lastPages.find(keyword);
        return last != lastPages.end() && page > last->second;
    };
    // The run ended early: the pages from `listed` on, then `from` to the last, are still to get,
    // but for those past the last page of their search.
    const PageSpan& pages = plan.pages;
    auto endEarly = [&](std::vector<PageToAsk>::const_iterator listed, std::int64_t from) {
        record.end = stopped ? RunEnd::Stopped : RunEnd::EndedEarly;
        std::copy_if(listed, pages.listed.end(), std::back_inserter(record.missing.listed),
            [&](const PageToAsk& p) { return !pastLast(p.page, p.keyword); });
        record.missing.from = from;
        record.missing.to = pages.to;
        if (plan.keyword) {
            const auto last = lastPages.find(*plan.keyword);
            if (last != lastPages.end())
                record.missing.to = std::min(record.missing.to, last->second);
        }
        endRun();
    };
    auto ask = [&](std::int64_t page, const std::string& keyword) {
        const Next next = askPage(page, keyword);
        if (next == Next::Last) {
            const auto [last, added] = lastPages.emplace(keyword, page);
            if (!added)
                last->second = std::min(last->second, page);
        }
        return next;
    };
    for (auto page = pages.listed.begin(); page != pages.listed.end(); ++page) {
        if (pastLast(page->page, page->keyword))
            continue;
        const Next next = ask(page->page, page->keyword);
        if (next == Next::EndHere || next == Next::EndAfter)
            return endEarly(next == Next::EndHere ? page : page + 1, pages.from);
    }
    for (std::int64_t page = pages.from; page <= pages.to; ++page) {
        // The pages never asked go, on a continue, with the keyword the last page was asked with.
        record.keyword = plan.keyword ? *plan.keyword : controls.Text(t.keywordBox);
        if (pastLast(page, record.keyword))
            break;
        const Next next = ask(page, record.keyword);
        if (next == Next::Last)
            break;
        if (next != Next::On)
            return endEarly(pages.listed.end(), next == Next::EndHere ? page : page + 1);
    }
    const int failedPages = static_cast<int>(record.missing.listed.size());
    record.end = failedPages > 0 ? RunEnd::PagesMissing : RunEnd::Whole;
    endWith(
        [&](int rows) {
            return CollectionDoneText(rows, failedPages, leftOut.repeats, leftOut.downloadedBefore) + repair.DoneNote();
        },
        t.showsStatus);
    endRun();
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
