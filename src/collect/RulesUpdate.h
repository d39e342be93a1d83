#pragma once

#include "collect/ExportPlace.h"
#include "collect/ListingParser.h"
#include "collect/RunSettings.h"
#include "collect/SiteRules.h"

#include <functional>
#include <memory>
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
    std::shared_ptr<const SiteRules> rules; // the rules in use afterwards
};

// Asks the rules address and its signature (through `proxy`) and, when the file's minisign
// signature verifies against the key for `domain`, its revision is higher than the one in use,
// its tests pass and `fits` (when given) accepts it, writes it whole as site-rules.json where
// placed rules are looked for (the file it replaces kept as site-rules.previous.json) and puts it
// in use. `abandon` (when given) ends a request as no answer. One update runs at a time.
RulesUpdateResult UpdateRules(std::string_view domain, const ExportPlaces& places, const ProxySetting& proxy = {},
    const std::function<bool(const SiteRules&)>& fits = {}, const std::function<bool()>& abandon = {});

// The column (its title, UTF-8) that every row of the rules' own tests of the kind fills and that is
// empty in every one of `records`, the first such in column order; empty when there is none or the
// page has fewer than 3 rows. A label the site renamed: the pattern still matches, the field no more.
std::string EmptyColumn(const SiteRules& rules, ResumeKind kind, const std::vector<ResumeRecord>& records);

// What a collection run does when a page no longer fits the rules in use (no resume on a page that
// does not say nothing was found, or an empty column): it reads the page with the rules in use now
// (another run may have updated them), else asks the rules address once a run for newer rules that
// fit the page, installs them as the menu's update does, and reads the page with them.
class RulesRepair {
public:
    RulesRepair(std::string domain, ExportPlaces places, ProxySetting proxy);

    // True when `records` now hold the page's resumes read with rules that fit it.
    bool Mend(ResumeKind kind, std::string_view page, std::vector<ResumeRecord>& records);

    // What a completed run adds to its text, program text: "(解析规则已自动更新为第N版)", or empty.
    std::string DoneNote() const;

private:
    std::string domain_;
    ExportPlaces places_;
    ProxySetting proxy_;
    bool asked_ = false;
    int updatedTo_ = 0;
};

} // namespace quillmarsh
