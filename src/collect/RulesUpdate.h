#pragma once

#include "collect/ExportPlace.h"
#include "collect/ListingParser.h"
#include "collect/RunSettings.h"
#include "collect/SiteRules.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

// Where the maintainer's rules are asked for: the build's rules address, by default
// http://www.<domain>/quillmarsh/site-rules.json, with the signature beside it as
// site-rules.json.minisig. No rules file can change it.
std::string RulesAddress(std::string_view domain);

// The public key that signed rules must verify against, as minisign writes it: the build's key
// for the domain it was built for, the repository's test key for any localhost domain; empty when
// the build has none for `domain` (no update then).
std::string RulesPublicKey(std::string_view domain);

// How an update ended, and the exit status of `--update-rules` for it.
enum class UpdateOutcome {
    Updated = 0,     // newer rules verified, passed their tests and are in use
    Newest = 0x100,  // the rules in use are as new as those offered (exit 0 too)
    Unreachable = 1, // the rules address or the signature could not be read
    Refused = 2,     // the offered file was refused (signature, form, a test), or there is no key
};
int UpdateExitStatus(UpdateOutcome outcome);

struct RulesUpdateResult {
    UpdateOutcome outcome = UpdateOutcome::Refused;
    std::string text; // what the user is told, program text: "   解析规则已更新为第N版,自检k项全部通过！", ...
    std::string reason; // UTF-8, why the rules were not updated ("签名无效,…", "文件太大"); empty when updated
    std::shared_ptr<const SiteRules> rules; // the rules in use afterwards
};

// Asks the rules address and its signature (through `proxy`; redirects to the same host only; at
// most 16 MiB of rules and 4 KiB of signature, else "文件太大") and, when the file's minisign
// signature verifies against the key for `domain`, its revision is higher than the one in use,
// its tests pass and `fits` (when given) accepts it, writes it whole as site-rules.json where
// placed rules are looked for (the file it replaces kept as site-rules.previous.json) and puts it
// in use. `abandon` (when given) ends a request, or the wait for another update, within about a
// second, and nothing is installed once it says so. One update runs at a time.
RulesUpdateResult UpdateRules(std::string_view domain, const ExportPlaces& places, const ProxySetting& proxy = {},
    const std::function<bool(const SiteRules&)>& fits = {}, const std::function<bool()>& abandon = {});

// For each column of the kind's list, whether every row of the rules' own tests of the kind fills it.
std::vector<bool> ColumnsTestsFill(const SiteRules& rules, ResumeKind kind);

// How a page that the rules in use no longer fit reads after a repair.
enum class Mended {
    Unfit,        // no rules at hand read it
    Rows,         // rules now in use read its resumes
    NothingFound, // rules now in use say it is a page that found nothing
    Stopped,      // the run was stopped meanwhile: nothing was installed
};

// What a collection run does when a page no longer fits the rules in use (no resume on a page that
// does not say nothing was found, or a column gone empty): it reads the page with the rules in use
// now (another run may have updated them), else asks the rules address for newer rules that fit
// the page (once a run, and, within one process, once an hour whatever it got), after the run's
// pace, installs them as the menu's update does, and reads the page with the rules then in use.
class RulesRepair {
public:
    // `stopped` tells that the run was stopped; `takeTurn` waits the run's pace before the rules
    // are asked and is false when the run was stopped meanwhile.
    RulesRepair(std::string domain, ExportPlaces places, ProxySetting proxy, std::function<bool()> stopped,
        std::function<bool()> takeTurn);

    // Reads again the page whose `records` the rules `readWith` gave: a page of rows whose `column`
    // (UTF-8) is empty, or, without one, a page without resumes that does not say nothing was
    // found. With Rows, `records` hold the page's resumes as the rules now in use read them.
    Mended Mend(ResumeKind kind, std::string_view page, std::vector<ResumeRecord>& records,
        const std::shared_ptr<const SiteRules>& readWith, std::string_view column = {});

    // The rules that read `records` at the last Mend that gave Rows: those in use then, whatever
    // another run has put in use since.
    const std::shared_ptr<const SiteRules>& ReadBy() const { return readBy_; }

    // What every ending text of a run that tried a repair adds, program text:
    // "(解析规则已自动更新为第N版)" or "(解析规则未能自动更新：<reason>)"; empty when none was tried.
    std::string Note() const;

private:
    std::string domain_;
    ExportPlaces places_;
    ProxySetting proxy_;
    std::function<bool()> stopped_;
    std::function<bool()> takeTurn_;
    bool asked_ = false;
    int updatedTo_ = 0;
    std::string reason_;
    std::shared_ptr<const SiteRules> readBy_;
};

// The next repair of any run may ask the rules address at once, however recently one asked.
void ForgetRulesAsked();

// A column that the rules' tests always fill, seen empty row after row across one run's pages.
struct GoneColumn {
    std::string column;    // its title, UTF-8
    std::int64_t from = 0; // the page of the first of the empty rows
};

// Watches the rows of a run's pages for a column the rules' tests always fill that stays empty in
// 20 rows in a row (across pages): a label the site renamed. Fewer rows never raise it, and it is
// raised once, until Reset (new rules).
class EmptyColumnWatch {
public:
    static constexpr int kRowsInARow = 20;

    // Counts the rows of `page`; the column once it has been empty in 20 rows in a row.
    std::optional<GoneColumn> See(
        const SiteRules& rules, ResumeKind kind, const std::vector<ResumeRecord>& records, std::int64_t page);
    void Reset();

private:
    std::vector<int> emptyInARow_;
    std::vector<std::int64_t> emptyFrom_;
    bool raised_ = false;
};

} // namespace quillmarsh
