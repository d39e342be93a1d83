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

class Controls;

// "http://" + city + "." + domain + the kind's path + page + the kind's query + encoded keyword.
std::string SearchUrl(
    ResumeKind kind, std::string_view cityCode, std::string_view domain, std::int64_t page, std::string_view keyword);

// What tells one resume from another in a list: its link, or, where the site gives none, every
// cell its listing pattern fills. Program text.
std::string RepeatKey(ResumeKind kind, const std::vector<std::string>& cells);

// Lists the records of one page after the rows the kind's list holds: for each, a new row, its
// serial number (the list's row count) and every cell a capture group fills, in column order.
// With `seen`, a record whose key is in it is left out, and a listed one's key goes in. Returns
// how many were left out.
int ListResumes(ResumeKind kind, const std::vector<ResumeRecord>& records, Controls& controls,
    std::unordered_set<std::string>* seen = nullptr);

// One collection run: reads city, page count and (for every page) keyword from the kind's
// controls, fetches the pages one after the other and lists their resumes. As a browser does, the
// run keeps the cookies the site sets (starting with the user's own) and follows redirects itself,
// up to 10 for a page; the cookies go to the site's hosts only. A page that got no answer at all
// is asked once more after a second. A full-time run ends by showing the number of collected
// resumes (and of pages that could not be fetched). When the site answers with a verification
// page or asks for a login, the run stops there and says so, on either tab. The tab's board keeps
// what the run left to ask.
void CollectResumes(ResumeKind kind, Controls& controls, std::string_view domain);
// The same for a run that the tab's RunBoard counts: it stops before its next request once the
// board's stop count is no longer `startedWith`, and keeps the chosen pace between any two of its
// requests, a page's second try included.
void CollectResumes(ResumeKind kind, Controls& controls, std::string_view domain, std::uint64_t startedWith);

// Asks again, on a worker, the pages the tab's last run did not get, with that run's city and
// keyword, and lists their resumes after the listed ones. The window thread's routine of the
// menu's continue item; false when there is nothing to continue.
bool ContinueCollection(ResumeKind kind, Controls& controls, std::string domain);

// The start button's routine, on the window thread: starts a run on a worker, clears the list
// and (full-time) shows the start text. `controls` must outlive the worker.
void StartCollection(ResumeKind kind, Controls& controls, std::string domain);

// Whether `url`'s host is the site's: `domain` itself or a city host of it. Only these are sent
// the run's cookies.
bool IsSiteUrl(std::string_view url, std::string_view domain);

// A redirect's target as an absolute address: `location` (trimmed) resolved against `base`.
std::string ResolveRedirect(std::string_view base, std::string_view location);

// Whether a page that listed no resume is the site asking for a login: its final address has
// login, passport or signin in its path, or its text says 请先登录 or 登录后查看.
bool IsLoginAnswer(std::string_view finalUrl, std::string_view page);

// Whether a page that listed no resume is the site asking for a verification instead of a
// listing: its final address (after redirects) has firewall, antibot or verifycode in its path,
// or its text says 请输入验证码, 访问验证 or 访问过于频繁. `page` is program text.
bool IsVerificationAnswer(std::string_view finalUrl, std::string_view page);

// Status texts, program text. The completion text names the pages that could not be fetched,
std::string CollectionStartText();
// and of repeated resumes left out, when there are any.
std::string CollectionDoneText(int rows, int failedPages = 0, int skipped = 0);
std::string CollectionBlockedText(std::int64_t page, int rows);
std::string CollectionLoginText(std::int64_t page, int rows);
std::string CollectionStoppedText(int rows);

} // namespace quillmarsh
