#pragma once

#include "collect/ExportPlace.h"
#include "collect/ResumeKind.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

// What ties the program to the site's listing pages for one kind. Program text (GBK).
struct KindRules {
    std::string pattern;     // the listing pattern, as the matcher takes it
    std::vector<int> groups; // for each column of the kind's list, the group that fills it (0: none)
    // What the site shows for a search without result: a pattern of the listing pattern's kind,
    // matched against the text a browser shows (a plain word matches itself).
    std::string nothingFound;
};

// One of a rules file's own tests: a page and the rows the kind's pattern must give on it, in
// order, each as the cells of the kind's columns (the columns the groups name). Program text.
struct RulesTest {
    ResumeKind kind = ResumeKind::FullTime;
    std::string page;
    std::vector<std::vector<std::string>> rows;
};

// The site's rules: one file, `site-rules.json` (UTF-8 JSON), holding both kinds' patterns, their
// column groups, the "nothing found" text and test pages. No field names an address, host or path:
// a rules file changes what is read from a page, never where a request goes.
struct SiteRules {
    int revision = 0;
    KindRules kinds[2];
    std::vector<RulesTest> tests;
    std::filesystem::path file; // where they were read from; empty: built in

    const KindRules& Of(ResumeKind kind) const { return kinds[KindIndex(kind)]; }
};

// The name of a rules file, and of the one an update replaced, in the place downloads go.
inline constexpr std::string_view kRulesFileName = "site-rules.json";
inline constexpr std::string_view kPreviousRulesFileName = "site-rules.previous.json";

// A rules file read and checked: its rules, or why it cannot be used (UTF-8, e.g. the JSON error's
// line, or the test, kind and column that failed).
struct RulesReading {
    std::shared_ptr<const SiteRules> rules;
    std::string reason;
};

// Reads a rules file's text and checks its form: JSON without a key given twice, the format, a whole
// revision, both kinds with a pattern that compiles, groups that name columns of the kind's list
// and groups of the pattern, a "nothing found" pattern that compiles, for each kind a test with
// rows and one without, and no field it does not know. Whatever the JSON reader refuses (a number
// out of range included) is a reason, never an exception.
RulesReading ReadSiteRules(std::string_view json);

// Runs the tests of `rules`: each must give its rows exactly, in order, within the matcher's work
// limit (a pattern that would run away on a test page fails); a page with rows must not say nothing
// was found, and one without rows must say it. Empty when every test passes, else why not (UTF-8).
std::string SelfTestFailure(const SiteRules& rules);

// ReadSiteRules, then SelfTestFailure: rules only when both pass.
RulesReading CheckSiteRules(std::string_view json);

// The rules the program is built with (from rules/site-rules.json in the repository), and that
// file's text.
const std::shared_ptr<const SiteRules>& BuiltInRules();
std::string_view BuiltInRulesText();

// The rules in use: the built-in ones until a placed or updated file replaces them. Any thread.
std::shared_ptr<const SiteRules> RulesInUse();
void UseRules(std::shared_ptr<const SiteRules> rules);

// Where a rules file the user placed is looked for: beside the program's download folders, or,
// when nothing may go there, in the program's folder in Documents. The first that holds the file
// is the one; with none, the first place.
std::filesystem::path PlacedRulesFile(const ExportPlaces& places);

// Looks for a placed rules file and puts the rules it gives in use when it is valid, newer than the
// built-in ones and passes its tests; otherwise the built-in rules stand. Never makes a folder.
// Returns what the user must be told, program text: empty, or
// "   解析规则文件无效,使用内置规则：<reason>".
std::string LoadPlacedRules(const ExportPlaces& places);

// The revision in use and where it comes from, UTF-8: "第N版(内置)" or "第N版(<file>)".
std::string RulesInUseText();

} // namespace quillmarsh
