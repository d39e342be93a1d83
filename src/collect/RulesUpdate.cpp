#include "collect/RulesUpdate.h"

#include "collect/RulesSignature.h"
#include "collect/SiteDomain.h"
#include "text/NativePath.h"
#include "text/TextEncoding.h"
#include "web/HttpRequest.h"

#include <algorithm>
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

// Reads one address byte for byte: the body, or nothing when no whole 200 answer came.
bool Fetch(const std::string& url, const ProxySetting& proxy, const std::function<bool()>& abandon, std::string& body)
{
    HttpRequestOptions request;
    request.url = url;
    request.keepBytes = true;
    request.proxy = proxy.proxy;
    request.proxyUser = proxy.user;
    request.proxyPassword = proxy.password;
    request.abandon = abandon;
    HttpResponse response = HttpRequest(request);
    if (!response.error.empty() || response.status.substr(0, 3) != "200")
        return false;
    body = std::move(response.text);
    return true;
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
    static auto* const mutex = new std::mutex; // never destroyed: workers may still update
    std::lock_guard lock(*mutex);
    RulesUpdateResult result;
    result.rules = RulesInUse();
    const std::string key = RulesPublicKey(domain);
    if (key.empty()) {
        result.text = NotUpdated("本程序没有" + std::string(domain) + "的解析规则公钥,不能更新");
        return result;
    }
    const std::string address = RulesAddress(domain);
    std::string file, signature;
    if (!Fetch(address, proxy, abandon, file) || !Fetch(address + ".minisig", proxy, abandon, signature)) {
        result.outcome = UpdateOutcome::Unreachable;
        result.text = NotUpdated("无法读取" + address);
        return result;
    }
    const SignatureCheck check = VerifyMinisign(file, signature, key);
    if (!check.valid) {
        result.text = NotUpdated("签名无效," + check.reason);
        return result;
    }
    RulesReading reading = ReadSiteRules(file);
    if (!reading.rules) {
        result.text = NotUpdated("文件无效," + reading.reason);
        return result;
    }
    if (reading.rules->revision <= result.rules->revision) {
        result.outcome = UpdateOutcome::Newest;
        result.text = GbkFromUtf8("   解析规则已是最新的第" + std::to_string(result.rules->revision) + "版！");
        return result;
    }
    if (std::string failure = SelfTestFailure(*reading.rules); !failure.empty()) {
        result.text = NotUpdated("自检不通过," + failure);
        return result;
    }
    if (fits && !fits(*reading.rules)) {
        result.text = NotUpdated("第" + std::to_string(reading.rules->revision) + "版也读不出这一页的简历");
        return result;
    }
    // Where the file in use lies, else where placed rules are looked for first that takes files.
    std::filesystem::path target = PlacedRulesFile(places);
    std::error_code error;
    if (!std::filesystem::is_regular_file(target, error))
        target = ChooseExportBase(ResumeKind::FullTime, places).dir / PathFromUtf8(kRulesFileName);
    std::filesystem::create_directories(target.parent_path(), error);
    if (!WriteWhole(target, target.parent_path() / PathFromUtf8(kPreviousRulesFileName), file)) {
        result.text = NotUpdated("不能保存" + Utf8FromPath(target));
        return result;
    }
    auto installed = std::make_shared<SiteRules>(*reading.rules);
    installed->file = target;
    UseRules(installed);
    result.rules = installed;
    result.outcome = UpdateOutcome::Updated;
    result.text = GbkFromUtf8("   解析规则已更新为第" + std::to_string(installed->revision) + "版,自检"
        + std::to_string(installed->tests.size()) + "项全部通过！");
    return result;
}

std::string EmptyColumn(const SiteRules& rules, ResumeKind kind, const std::vector<ResumeRecord>& records)
{
    constexpr std::size_t kFewestRows = 3;
    if (records.size() < kFewestRows)
        return {};
    const auto columns = Traits(kind).columns;
    const KindRules& kindRules = rules.Of(kind);
    for (std::size_t c = 0; c < columns.size() && c < kindRules.groups.size(); ++c) {
        if (kindRules.groups[c] == 0)
            continue;
        bool testsFill = false;
        bool testsLeaveEmpty = false;
        for (const RulesTest& test : rules.tests)
            if (test.kind == kind)
                for (const std::vector<std::string>& row : test.rows)
                    (row[c].empty() ? testsLeaveEmpty : testsFill) = true;
        if (!testsFill || testsLeaveEmpty)
            continue;
        if (std::all_of(records.begin(), records.end(), [c](const ResumeRecord& r) { return r.cells[c].empty(); }))
            return std::string(columns[c].title);
    }
    return {};
}

RulesRepair::RulesRepair(std::string domain, ExportPlaces places, ProxySetting proxy)
    : domain_(std::move(domain)), places_(std::move(places)), proxy_(std::move(proxy))
{
}

bool RulesRepair::Mend(ResumeKind kind, std::string_view page, std::vector<ResumeRecord>& records)
{
    auto read = [kind, page](const SiteRules& rules, std::vector<ResumeRecord>& out) {
        out = ParseListingPage(rules.Of(kind), kind, page);
        return !out.empty() && EmptyColumn(rules, kind, out).empty();
    };
    std::vector<ResumeRecord> again;
    if (read(*RulesInUse(), again)) {
        records = std::move(again);
        return true;
    }
    // A run without a place for downloads (no program folder) has none for rules either.
    if (asked_ || places_.programDir.empty())
        return false;
    asked_ = true;
    const RulesUpdateResult result
        = UpdateRules(domain_, places_, proxy_, [&](const SiteRules& rules) { return read(rules, again); });
    if (result.outcome != UpdateOutcome::Updated)
        return false;
    records = ParseListingPage(result.rules->Of(kind), kind, page);
    updatedTo_ = result.rules->revision;
    return true;
}

std::string RulesRepair::DoneNote() const
{
    if (updatedTo_ == 0)
        return {};
    return GbkFromUtf8("(解析规则已自动更新为第" + std::to_string(updatedTo_) + "版)");
}

} // namespace quillmarsh
