#pragma once

#include "collect/ListingParser.h"
#include "collect/ResumeKind.h"
#include "collect/SearchInputs.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

class Controls;

// "http://" + city + "." + domain + the kind's path + page + the kind's query + encoded keyword.
std::string SearchUrl(
    ResumeKind kind, std::string_view cityCode, std::string_view domain, std::int64_t page, std::string_view keyword);

// Lists the records of one page after the rows the kind's list holds: for each, a new row, its
// serial number (the list's row count) and every cell a capture group fills, in column order.
void ListResumes(ResumeKind kind, const std::vector<ResumeRecord>& records, Controls& controls);

// One collection run: reads city, page count and (for every page) keyword from the kind's
// controls, fetches the pages one after the other and lists their resumes. A page that got no
// answer at all is asked once more after a second. A full-time run ends by showing the number of
// collected resumes (and of pages that could not be fetched). When the site answers with a
// verification page, the run stops there and says so, on either tab.
void CollectResumes(ResumeKind kind, Controls& controls, std::string_view domain);
// The same for a run that the tab's RunBoard counts: it stops before its next request once the
// board's stop count is no longer `startedWith`, and keeps the chosen pace between any two of its
// requests, a page's second try included.
void CollectResumes(ResumeKind kind, Controls& controls, std::string_view domain, std::uint64_t startedWith);

// The start button's routine, on the window thread: starts a run on a worker, clears the list
// and (full-time) shows the start text. `controls` must outlive the worker.
void StartCollection(ResumeKind kind, Controls& controls, std::string domain);

// Whether a page that listed no resume is the site asking for a verification instead of a
// listing: its final address (after redirects) has firewall, antibot or verifycode in its path,
// or its text says 请输入验证码, 访问验证 or 访问过于频繁. `page` is program text.
bool IsVerificationAnswer(std::string_view finalUrl, std::string_view page);

// Status texts, program text. The completion text names the pages that could not be fetched,
// when there are any.
std::string CollectionStartText();
std::string CollectionDoneText(int rows, int failedPages = 0);
std::string CollectionBlockedText(std::int64_t page, int rows);
std::string CollectionStoppedText(int rows);

} // namespace quillmarsh
