#pragma once

#include "collect/ResumeKind.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace quillmarsh {

// A page a run asks again, with the keyword (program text) it was first asked with.
struct PageToAsk {
    std::int64_t page = 0;
    std::string keyword;

    bool operator==(const PageToAsk&) const = default;
};

// The pages a run asks, in order: the listed ones, then `from` to `to`.
struct PageSpan {
    std::vector<PageToAsk> listed;
    std::int64_t from = 1;
    std::int64_t to = 0;

    bool Empty() const { return listed.empty() && from > to; }
};

// How a run ended.
enum class RunEnd {
    Whole,        // it got every page it asked
    PagesMissing, // it asked every page, and some could not be got
    EndedEarly,   // the site or the proxy would not let it go on: the rest was never asked
    Stopped,      // the user stopped it
};

// What a run of the tab left to ask: its city code and the pages it did not get (after a stop or a
// block, and those that failed), each with its keyword; the pages it never asked go with the
// keyword it asked its last page with. Empty pages when it got them all.
struct RunRecord {
    std::string city;
    std::string keyword; // program text: for missing.from to missing.to
    PageSpan missing;
    RunEnd end = RunEnd::Whole;
    bool onlyNew = false; // it left out the resumes downloaded before, and so does its continue
    // Program text: what the run ended with, its completion text included where its tab does not
    // show one.
    std::string endText {};
    // For the run history: when it started and ended, the pages it was to ask and those it got,
    // the rows its list held at its end, and what it left out as repeats or as downloaded before.
    std::chrono::system_clock::time_point started {};
    std::chrono::system_clock::time_point ended {};
    std::int64_t pagesAsked = 0;
    std::int64_t pagesFetched = 0;
    std::int64_t pagesFailed = 0; // asked and not got: failed, or the page the run ended at
    // A column the rules always fill came empty row after row and no repair mended it: the pages
    // no longer fit the rules, though every row was listed.
    bool pagesUnfit = false;
    int listed = 0;
    int repeats = 0;
    int downloadedBefore = 0;
};

// A run as the board knows it: the stop count it started with and its place among the tab's runs.
struct RunTicket {
    std::uint64_t startedWith = 0;
    std::uint64_t serial = 0;
};

// What the list menu can tell the collection runs of one tab while they go: whether any is
// going, and to stop every one of them. A run keeps the stop count it started with and stops at
// its next check once the count has moved, so a stop never touches a run started after it.
class RunBoard {
public:
    // When a run starts (window thread, or the run's own thread): one more run going.
    RunTicket Begin();
    // Whether no run of the tab has started since the one with `serial`: only the latest run may
    // list and say anything.
    bool Latest(std::uint64_t serial) const;
    // When that run has ended (its worker).
    void End();
    bool Going() const;

    // Every run of the tab stops before its next request; a wait between pages ends at once.
    void StopAll();
    std::uint64_t StopCount() const;
    bool Stopped(std::uint64_t startedWith) const;
    // Waits `pause`, or until the runs are stopped. True when stopped.
    bool Wait(std::chrono::milliseconds pause, std::uint64_t startedWith);

    // What the run with `serial` left to ask, kept only when it is the tab's latest run: an older
    // run that ends later says nothing of the list the latest one made. A run may continue it
    // when no run is going.
    void RecordRun(std::uint64_t serial, RunRecord record);
    // Nothing is left to continue: the list the record spoke of is gone.
    void ForgetLastRun();
    RunRecord LastRun() const;
    bool CanContinue() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    int going_ = 0;
    std::uint64_t stops_ = 0;
    std::uint64_t started_ = 0;
    RunRecord lastRun_;
};

} // namespace quillmarsh
