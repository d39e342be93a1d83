#pragma once

#include "collect/ListingParser.h"
#include "collect/ResumeKind.h"
#include "collect/SearchInputs.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quillmarsh {

class CollectionState;
class Controls;

// "http://" + city + "." + domain + the kind's path + page + the kind's query + encoded keyword.
std::string SearchUrl(
    ResumeKind kind, std::string_view cityCode, std::string_view domain, std::int64_t page, std::string_view keyword);

// What a run leaves out of its list, by the resumes' repeat keys, and how many it left out for
// each reason.
struct LeftOut {
    // With 跳过重复简历: the keys listed so far; a listed resume's key goes in.
    std::unordered_set<std::string>* listed = nullptr;
    // With 只列出新简历: the keys of the resumes the download folder holds.
    const std::unordered_set<std::string>* downloaded = nullptr;
    int repeats = 0;
    int downloadedBefore = 0;
};

// Lists the records of one page after the rows the kind's list holds: for each, a new row, its
// serial number (the list's row count) and every cell a capture group fills, in column order.
// With `leftOut`, a record downloaded before or listed already is left out and counted.
void ListResumes(
    ResumeKind kind, const std::vector<ResumeRecord>& records, Controls& controls, LeftOut* leftOut = nullptr);

// Failed pages in a row after which a run ends: the site is down or does not answer this address.
inline constexpr int kMostFailedPagesInARow = 3;

// One collection run, on the calling thread: reads city, page count and (for every page) keyword
// from the kind's controls, fetches the pages one after the other through a SiteSession and lists
// the resumes of each page whose answer is a whole listing. A page that could not be got (after
// its second try where one was due) lists nothing and is counted; three such pages in a row end
// the run. A page that says nothing was found, asked once more and saying it again, is the
// search's last. A full-time run ends by showing the number of collected resumes (and of pages
// that could not be fetched). When the site answers with a verification page or asks for a login, or
// the proxy wants a user name and password, the run stops there and says so, on either tab. The
// tab's board keeps what the run left to ask.
void CollectResumes(ResumeKind kind, Controls& controls, CollectionState& state, std::string_view domain);

// Asks again, on a worker, the pages the tab's last run did not get, with that run's city and
// each page with the keyword it was first asked with, and lists their resumes after the listed
// ones. The window thread's routine of the
// menu's continue item; when it cannot start, it says why in the collection pane and is false.
bool ContinueCollection(ResumeKind kind, Controls& controls, CollectionState& state, std::string domain);

// The start button's routine, on the window thread: ends the tab's earlier runs (they list and say
// nothing more), starts a run on a worker, clears the list and (full-time) shows the start text.
// `controls` and `state` must outlive the worker.
void StartCollection(ResumeKind kind, Controls& controls, CollectionState& state, std::string domain);

// Status texts, program text. The completion text names the pages that could not be fetched,
std::string CollectionStartText();
// of repeated resumes left out and of resumes left out as downloaded before, when there are any.
std::string CollectionDoneText(int rows, int failedPages = 0, int skipped = 0, int downloadedBefore = 0);
std::string CollectionStoppedText(int rows);
// A run that ended early at `page`, with `rows` listed: a verification, a login, a proxy that
// wants a user name and password, refuses the ones given or cannot be reached, too many failed
// pages in a row, and a page the listing patterns no longer fit.
std::string CollectionBlockedText(std::int64_t page, int rows);
std::string CollectionLoginText(std::int64_t page, int rows);
std::string CollectionProxyText(std::int64_t page, int rows);
std::string CollectionProxyRefusedText(std::int64_t page, int rows);
std::string CollectionProxyUnreachableText(std::int64_t page, int rows);
std::string CollectionFailuresText(std::int64_t page, int rows);
// A whole page that lists no resume and does not say that nothing was found: the site's markup
// has changed under the listing patterns.
std::string CollectionPatternsUnfitText(std::int64_t page, int rows);

// What the completion text of a run adds when a column that the site rules' tests always fill came
// empty in 20 rows in a row from `page` on (a label renamed) and no repair mended it:
// "(网页中简历的“<column>”从第p页起都是空的,网站的网页格式可能已改变)". `column` is UTF-8.
std::string CollectionEmptyColumnNote(std::string_view column, std::int64_t page);

// Why a continue could not start.
enum class ContinueRefusal { Going, NothingLeft, NoWorker };
std::string ContinueRefusedText(ContinueRefusal why);

} // namespace quillmarsh
