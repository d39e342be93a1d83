#pragma once

#include "collect/ExportPlace.h"
#include "collect/ResumeKind.h"
#include "collect/RunBoard.h"
#include "collect/RunSettings.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quillmarsh {

struct HttpResponse;

// What the collection runs of both tabs share while the program runs: what the user chose for
// every run through the lists' menu (a login cookie, a proxy, leaving out repeats, the pace) and
// each tab's board. The program makes one and hands it to the window and to every run; nothing of
// it is stored. A run reads the cookie, the proxy and the repeats choice once, as it starts, and
// the pace before each request.
class CollectionState {
public:
    // The cookie text every run starts with ("name=value; name=value"); empty for none. Where it was
    // made from the rows of a cookies.txt, `rows` holds them (Netscape lines), and runs take the
    // cookies with each row's own domain, path, Secure flag and expiry; else each item goes to
    // every host of the site, on every path, for the run.
    void SetUserCookies(std::string cookies, std::vector<std::string> rows = {});
    std::string UserCookies() const;
    std::vector<std::string> UserCookieRows() const;

    // The proxy of every request; an empty `proxy` for none.
    void SetProxy(ProxySetting proxy);
    ProxySetting Proxy() const;

    // Whether a matched resume already in its tab's list is left out.
    void SetSkipRepeats(bool skip);
    bool SkipRepeats() const;

    // Whether a run leaves out every resume already downloaded into the folder its tab's download
    // would write to for the run's keyword.
    void SetOnlyNew(bool onlyNew);
    bool OnlyNew() const;

    // Where the tabs' downloads go, for the runs that list only what is not downloaded yet.
    void SetDownloadPlaces(ExportPlaces places);
    ExportPlaces DownloadPlaces() const;

    // The pause between two requests of a run, in seconds: one of kPaceChoices.
    void SetPace(int seconds);
    int Pace() const;
    // The wait before a run's next request: the pace, varied a little.
    std::chrono::milliseconds NextPause() const;

    RunBoard& Board(ResumeKind kind) { return boards_[KindIndex(kind)]; }

    // Told, on the run's own thread, of every collection run as it ends (the run history); set
    // before any run starts.
    void SetRunEnded(std::function<void(ResumeKind, const RunRecord&)> told) { runEnded_ = std::move(told); }
    void RunEnded(ResumeKind kind, const RunRecord& record) const
    {
        if (runEnded_)
            runEnded_(kind, record);
    }

    // Told, on the run's own thread, of every page a run could not get, with the answer it had
    // (the command line names each on standard error); set before any run starts.
    void SetPageFailed(std::function<void(ResumeKind, std::int64_t page, const HttpResponse&)> told)
    {
        pageFailed_ = std::move(told);
    }
    void PageFailed(ResumeKind kind, std::int64_t page, const HttpResponse& response) const
    {
        if (pageFailed_)
            pageFailed_(kind, page, response);
    }

private:
    // Every choice is read and set under the state's lock: the window sets them while runs read.
    template <typename T> T Read(const T& field) const
    {
        std::lock_guard lock(mutex_);
        return field;
    }
    template <typename T> void Write(T& field, T value)
    {
        std::lock_guard lock(mutex_);
        field = std::move(value);
    }

    mutable std::mutex mutex_;
    std::string cookies_;
    std::vector<std::string> cookieRows_;
    ProxySetting proxy_;
    bool skipRepeats_ = false;
    bool onlyNew_ = false;
    ExportPlaces places_;
    int pace_ = 0;
    RunBoard boards_[std::size(kKinds)];
    std::function<void(ResumeKind, const RunRecord&)> runEnded_;
    std::function<void(ResumeKind, std::int64_t, const HttpResponse&)> pageFailed_;
};

} // namespace quillmarsh
