#include "collect/RulesUpdate.h"

#include "collect/RulesSignature.h"
#include "collect/SiteDomain.h"
#include "collect/SiteSession.h"
#include "text/NativePath.h"
#include "text/TextEncoding.h"
#include "web/HeaderText.h"
#include "web/HttpRequest.h"
#include "web/WebAddress.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

namespace quillmarsh {

namespace {

// The host part of a domain, without its port.
std::string_view HostOf(std::string_view domain) { return domain.substr(0, domain.find(':')); }

std::string NotUpdated(std::string_view reason)
{
    return GbkFromUtf8("   解析规则未更新：" + std::string(reason) + "！");
}

// The most bytes a fetched rules file and its signature may have: the program's own rules are far
// smaller, and a server that sends more must not fill the program's memory.
constexpr std::size_t kLargestRulesBytes = 16u << 20;
constexpr std::size_t kLargestSignatureBytes = 4u << 10;
// Redirects followed for the rules address, each to the same host.
constexpr int kMostRulesRedirects = 5;

enum class Fetched { Whole, TooLarge, Failed };

// Reads one address byte for byte, at most `largest` bytes: the body of a whole 200 answer. A
// redirect is followed only to the same host (and port): the rules come from where the build says.
Fetched Fetch(std::string url, std::size_t largest, const ProxySetting& proxy, const std::function<bool()>& abandon,
    std::string& body)
{
    for (int redirects = 0; redirects <= kMostRulesRedirects; ++redirects) {
        HttpRequestOptions request;
        request.url = url;
        request.keepBytes = true;
        request.noRedirect = true;
        request.largestBody = largest;
        request.proxy = proxy.proxy;
        request.proxyUser = proxy.user;
        request.proxyPassword = proxy.password;
        request.abandon = abandon;
        HttpResponse response = HttpRequest(request);
        if (response.tooLarge)
            return Fetched::TooLarge;
        if (!response.error.empty())
            return Fetched::Failed;
        const std::string_view code = std::string_view(response.status).substr(0, 3);
        if (code == "200") {
            body = std::move(response.text);
            return Fetched::Whole;
        }
        if (response.location.empty()
            || (code != "301" && code != "302" && code != "303" && code != "307" && code != "308"))
            return Fetched::Failed;
        std::string next = LinkAddress(url, response.location);
        if (!header::EqualsNoCase(AddressAuthority(next), AddressAuthority(url)))
            return Fetched::Failed;
        url = std::move(next);
    }
    return Fetched::Failed;
}

// Writes `bytes` whole as `file`: into a temporary file beside it first, then, with the file it
// replaces kept as `previous`, under its name. False, with nothing replaced, when that fails.
bool WriteWhole(const std::filesystem::path& file, const std::filesystem::path& previous, const std::string& bytes)
{
    std::error_code error;
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    if (std::filesystem::exists(file, error)) {
        std::filesystem::rename(file, previous, error);
        if (error) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::rename(previous, file, ignored);
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

// One update at a time.
std::timed_mutex& UpdateMutex()
{
    static auto* const mutex = new std::timed_mutex; // never destroyed: workers may still update
    return *mutex;
}

// Waits for the update going on, if any, to end, and takes the turn; false, without it, once
// `abandon` says so (asked every tenth of a second).
bool TakeUpdateTurn(std::unique_lock<std::timed_mutex>& lock, const std::function<bool()>& abandon)
{
    while (!lock.try_lock_for(std::chrono::milliseconds(100)))
        if (abandon && abandon())
            return false;
    return true;
}

} // namespace

std::string RulesAddress(std::string_view domain)
{
    if (kRulesAddress[0] != '\0' && domain == kSiteDomain)
        return kRulesAddress;
    return "http://www." + std::string(domain) + "/quillmarsh/site-rules.json";
}

std::string RulesPublicKey(std::string_view domain)
{
    if (HostOf(domain) == "localhost")
        return kRulesTestKey;
    if (domain == kSiteDomain)
        return kRulesPublicKey;
    return {};
}

int UpdateExitStatus(UpdateOutcome outcome) { return outcome == UpdateOutcome::Newest ? 0 : static_cast<int>(outcome); }

RulesUpdateResult UpdateRules(std::string_view domain, const ExportPlaces& places, const ProxySetting& proxy,
    const std::function<bool(const SiteRules&)>& fits, const std::function<bool()>& abandon)
{
    std::unique_lock lock(UpdateMutex(), std::defer_lock);
    RulesUpdateResult result;
    auto notUpdated = [&result](UpdateOutcome outcome, std::string reason) {
        result.outcome = outcome;
        result.text = NotUpdated(reason);
        result.reason = std::move(reason);
        return result;
    };
    if (!TakeUpdateTurn(lock, abandon))
        return notUpdated(UpdateOutcome::Unreachable, "已停止");
    result.rules = RulesInUse();
    const std::string key = RulesPublicKey(domain);
    if (key.empty())
        return notUpdated(UpdateOutcome::Refused, "本程序没有" + std::string(domain) + "的解析规则公钥,不能更新");
    const std::string address = RulesAddress(domain);
    std::string file, signature;
    Fetched fetched = Fetch(address, kLargestRulesBytes, proxy, abandon, file);
    if (fetched == Fetched::Whole)
        fetched = Fetch(address + ".minisig", kLargestSignatureBytes, proxy, abandon, signature);
    if (abandon && abandon())
        return notUpdated(UpdateOutcome::Unreachable, "已停止");
    if (fetched == Fetched::TooLarge)
        return notUpdated(UpdateOutcome::Refused, "文件太大");
    if (fetched == Fetched::Failed)
        return notUpdated(UpdateOutcome::Unreachable, "无法读取" + address);
    const SignatureCheck check = VerifyMinisign(file, signature, key);
    if (!check.valid)
        return notUpdated(UpdateOutcome::Refused, "签名无效," + check.reason);
    RulesReading reading = ReadSiteRules(file);
    if (!reading.rules)
        return notUpdated(UpdateOutcome::Refused, "文件无效," + reading.reason);
    const int inUse = result.rules->revision;
    const int offered = reading.rules->revision;
    if (offered <= inUse) {
        const std::string newest = "已是最新的第" + std::to_string(inUse) + "版"
            + (offered < inUse ? "(网站提供的是第" + std::to_string(offered) + "版)" : std::string());
        notUpdated(UpdateOutcome::Newest, newest);
        result.text = GbkFromUtf8("   解析规则" + newest + "！");
        return result;
    }
    if (std::string failure = SelfTestFailure(*reading.rules); !failure.empty())
        return notUpdated(UpdateOutcome::Refused, "自检不通过," + failure);
    if (fits && !fits(*reading.rules))
        return notUpdated(UpdateOutcome::Refused, "第" + std::to_string(offered) + "版也读不出这一页的简历");
    // A stop that came while the rules were checked: nothing is installed.
    if (abandon && abandon())
        return notUpdated(UpdateOutcome::Unreachable, "已停止");
    // Where the file in use lies, else where placed rules are looked for first that takes files.
    std::filesystem::path target = PlacedRulesFile(places);
    std::error_code error;
    if (!std::filesystem::is_regular_file(target, error))
        target = ChooseExportBase(ResumeKind::FullTime, places).dir / PathFromUtf8(kRulesFileName);
    std::filesystem::create_directories(target.parent_path(), error);
    if (!WriteWhole(target, target.parent_path() / PathFromUtf8(kPreviousRulesFileName), file))
        return notUpdated(UpdateOutcome::Refused, "不能保存" + Utf8FromPath(target));
    auto installed = std::make_shared<SiteRules>(*reading.rules);
    installed->file = target;
    UseRules(installed);
    result.rules = installed;
    result.outcome = UpdateOutcome::Updated;
    result.text = GbkFromUtf8("   解析规则已更新为第" + std::to_string(installed->revision) + "版,自检"
        + std::to_string(installed->tests.size()) + "项全部通过！");
    return result;
}

std::vector<bool> ColumnsTestsFill(const SiteRules& rules, ResumeKind kind)
{
    const auto columns = Traits(kind).columns;
    const KindRules& kindRules = rules.Of(kind);
    std::vector<bool> filled(columns.size(), false);
    for (std::size_t c = 0; c < columns.size() && c < kindRules.groups.size(); ++c) {
        if (kindRules.groups[c] == 0)
            continue;
        bool testsFill = false;
        bool testsLeaveEmpty = false;
        for (const RulesTest& test : rules.tests)
            if (test.kind == kind)
                for (const std::vector<std::string>& row : test.rows)
                    (row[c].empty() ? testsLeaveEmpty : testsFill) = true;
        filled[c] = testsFill && !testsLeaveEmpty;
    }
    return filled;
}

namespace {

// When a run of this process last asked the rules address, and why that gave no rules (UTF-8).
struct RulesAsked {
    std::mutex mutex;
    std::condition_variable done; // a run's asking has ended
    std::optional<std::chrono::steady_clock::time_point> at;
    std::string reason;
    bool asking = false; // a run is asking now (its pace, the update)
};

RulesAsked& LastRulesAsk()
{
    static auto* const asked = new RulesAsked; // never destroyed: workers may still repair
    return *asked;
}

// A run asks the rules address at most once in this time, whatever it got.
constexpr std::chrono::hours kRulesAskPause {1};

// Whether the hour since the last ask is over: then this run asks, and others wait for it.
// `before` keeps the time of the ask before, for an ask a stop cuts short.
bool TakeAskTurn(RulesAsked& last, std::optional<std::chrono::steady_clock::time_point>& before)
{
    std::lock_guard lock(last.mutex);
    const auto now = std::chrono::steady_clock::now();
    if (last.at && now - *last.at < kRulesAskPause)
        return false;
    before = last.at;
    last.at = now;
    last.reason.clear();
    last.asking = true;
    return true;
}

// Waits while another run is asking; `reason` (UTF-8) then says why no run may ask now, with what
// the last ask came to when it gave no rules. False when `stopped` says so first.
bool AwaitOthersAsk(RulesAsked& last, const std::function<bool()>& stopped, std::string& reason)
{
    std::unique_lock lock(last.mutex);
    while (last.asking)
        if (!last.done.wait_for(lock, std::chrono::milliseconds(100), [&] { return !last.asking; }) && stopped())
            return false;
    reason = "一小时内已询问过" + (last.reason.empty() ? std::string() : "," + last.reason);
    return true;
}

// The index of the kind's column titled `title` (UTF-8); -1 when none.
int ColumnIndex(ResumeKind kind, std::string_view title)
{
    const auto columns = Traits(kind).columns;
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c].title == title)
            return static_cast<int>(c);
    return -1;
}

} // namespace

void ForgetRulesAsked()
{
    RulesAsked& asked = LastRulesAsk();
    std::lock_guard lock(asked.mutex);
    asked.at.reset();
    asked.reason.clear();
}

RulesRepair::RulesRepair(std::string domain, ExportPlaces places, ProxySetting proxy, std::function<bool()> stopped,
    std::function<bool()> takeTurn)
    : domain_(std::move(domain)),
      places_(std::move(places)),
      proxy_(std::move(proxy)),
      stopped_(std::move(stopped)),
      takeTurn_(std::move(takeTurn))
{
}

Mended RulesRepair::Mend(ResumeKind kind, std::string_view page, std::vector<ResumeRecord>& records,
    const std::shared_ptr<const SiteRules>& readWith, std::string_view column)
{
    const int columnIndex = column.empty() ? -1 : ColumnIndex(kind, column);
    auto read = [&](const SiteRules& rules, std::vector<ResumeRecord>& out) {
        out = ParseListingPage(rules.Of(kind), kind, page);
        if (out.empty())
            return columnIndex < 0 && SaysNothingFound(page, rules.Of(kind).nothingFound) ? Mended::NothingFound
                                                                                          : Mended::Unfit;
        // Without a column, any row is a reading: a column these rows lack is the watch's to judge
        // over 20 rows, never a reason to refuse the page.
        if (columnIndex < 0)
            return Mended::Rows;
        // Rules that fill the column but read fewer of the page's resumes would drop some.
        if (out.size() < records.size())
            return Mended::Unfit;
        return std::any_of(out.begin(), out.end(),
                   [columnIndex](
                       const ResumeRecord& r) { return !r.cells[static_cast<std::size_t>(columnIndex)].empty(); })
            ? Mended::Rows
            : Mended::Unfit;
    };
    std::vector<ResumeRecord> again;
    std::shared_ptr<const SiteRules> newer; // the rules `again` was read with
    auto took = [&](Mended mended) {
        if (mended == Mended::Rows) {
            records = std::move(again);
            readBy_ = newer;
        }
        return mended;
    };
    // Rules another run put in use since the page was read.
    auto readWithNewer = [&] {
        newer = RulesInUse();
        return newer == readWith ? Mended::Unfit : read(*newer, again);
    };
    if (const Mended now = readWithNewer(); now != Mended::Unfit)
        return took(now);
    // After an ask, this run's or another's: rules that fit now came from the rules address.
    auto tookNewer = [&] {
        const Mended now = readWithNewer();
        if (now != Mended::Unfit)
            updatedTo_ = newer->revision;
        return took(now);
    };
    auto stop = [this] {
        reason_ = "已停止";
        return Mended::Stopped;
    };
    // A run without a place for downloads (no program folder) has none for rules either.
    if (asked_ || places_.programDir.empty())
        return Mended::Unfit;
    asked_ = true;
    RulesAsked& last = LastRulesAsk();
    std::optional<std::chrono::steady_clock::time_point> before;
    if (!TakeAskTurn(last, before)) {
        // Within the hour: another run may be asking right now, and its rules may fit once it is done.
        return AwaitOthersAsk(last, stopped_, reason_) ? tookNewer() : stop();
    }
    struct Asked { // whatever comes of it, the asking ends with this call
        RulesAsked& last;
        ~Asked()
        {
            {
                std::lock_guard lock(last.mutex);
                last.asking = false;
            }
            last.done.notify_all();
        }
    } asked {last};
    // A stop in the pace or during the fetch asked nothing that counts: the hour is not used up.
    auto stopBeforeAsking = [&] {
        std::lock_guard lock(last.mutex);
        last.at = before;
        return stop();
    };
    if (!takeTurn_())
        return stopBeforeAsking();
    std::vector<ResumeRecord> offered;
    const RulesUpdateResult result = UpdateRules(
        domain_, places_, proxy_, [&](const SiteRules& rules) { return read(rules, offered) != Mended::Unfit; },
        stopped_);
    if (stopped_()) {
        // A stop that came after the rules were checked: they are installed, and the run says so.
        if (result.outcome != UpdateOutcome::Updated)
            return stopBeforeAsking();
        updatedTo_ = result.rules->revision;
        return Mended::Stopped;
    }
    // Whatever this update got, the rules now in use may fit: another run may have installed them.
    if (const Mended now = tookNewer(); now != Mended::Unfit)
        return now;
    reason_ = result.reason.empty() ? "第" + std::to_string(newer->revision) + "版也读不出这一页的简历" : result.reason;
    std::lock_guard lock(last.mutex);
    last.reason = reason_; // before the asking ends: a run waiting for it says the same
    return Mended::Unfit;
}

std::string RulesRepair::Note() const
{
    if (updatedTo_ > 0)
        return GbkFromUtf8("(解析规则已自动更新为第" + std::to_string(updatedTo_) + "版)");
    if (!asked_)
        return {};
    return GbkFromUtf8("(解析规则未能自动更新：" + reason_ + ")");
}

std::optional<GoneColumn> EmptyColumnWatch::See(
    const SiteRules& rules, ResumeKind kind, const std::vector<ResumeRecord>& records, std::int64_t page)
{
    if (raised_)
        return std::nullopt;
    const auto columns = Traits(kind).columns;
    emptyInARow_.resize(columns.size());
    emptyFrom_.resize(columns.size());
    const std::vector<bool> alwaysFilled = ColumnsTestsFill(rules, kind);
    for (const ResumeRecord& record : records)
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (!alwaysFilled[c])
                continue;
            if (!record.cells[c].empty()) {
                emptyInARow_[c] = 0;
                continue;
            }
            if (emptyInARow_[c]++ == 0)
                emptyFrom_[c] = page;
            if (emptyInARow_[c] >= kRowsInARow) {
                raised_ = true;
                return GoneColumn {std::string(columns[c].title), emptyFrom_[c]};
            }
        }
    return std::nullopt;
}

void EmptyColumnWatch::Reset()
{
    emptyInARow_.clear();
    emptyFrom_.clear();
    raised_ = false;
}

} // namespace quillmarsh
