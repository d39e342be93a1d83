/*
 * Reads, checks and holds the site rules. JSON text is parsed, and any refusal is thrown as a
 * Refusal that ReadSiteRules turns into a RulesReading with a reason. CheckSiteRules then runs the
 * file's own tests through the listing parser and the nothing-found check. The built-in rules are
 * read once from text compiled into the program and must pass that reading. The rules in use sit
 * in one shared pointer behind a mutex, where empty means built-in. LoadPlacedRules finds a placed
 * file, checks it only when its text differs from the last one checked, and puts it in use only if
 * it is newer than the built-in revision.
 */
#include "collect/SiteRules.h"

#include "collect/ListingParser.h"
#include "collect/SiteSession.h"
#include "support/RegexMatcher.h"
#include "text/NativePath.h"
#include "text/TextEncoding.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>

namespace quillmarsh {

namespace {

using Json = nlohmann::json;

// BuiltInRulesText takes the whole size of this array as the text's length.
constexpr unsigned char kBuiltInRulesJson[] = {
#include "collect/BuiltInRules.inc"
};

// A rules file larger than this is refused unread: the program's own is far smaller.
constexpr std::uintmax_t kLargestRulesFile = 16u << 20;

// This array is indexed by KindIndex, and ReadTest maps entry 0 to FullTime and entry 1 to
// PartTime, so the order must follow KindIndex.
constexpr std::string_view kKindNames[] = {"fulltime", "parttime"};

std::string_view KindName(ResumeKind kind) { return kKindNames[KindIndex(kind)]; }

// The reason a rules file is refused, UTF-8.
struct Refusal {
    std::string reason;
};

// Refusal is caught only in ReadSiteRules, so every reader below may throw it from any depth.
[[noreturn]] void Refuse(std::string reason) { throw Refusal {std::move(reason)}; }

// Refuses an object with a member not in `known`: a field the program does not read could be one
// a later format gives a meaning, and a rules file never names more than this format knows.
void OnlyKnownFields(const Json& object, std::initializer_list<std::string_view> known, std::string_view where)
{
    for (const auto& item : object.items())
        if (std::find(known.begin(), known.end(), item.key()) == known.end())
            Refuse(std::string(where) + "有未知的字段“" + item.key() + "”");
}

// Returns a reference into `object`, so the result lives only as long as the parsed document.
const Json& Member(const Json& object, std::string_view name, std::string_view where)
{
    auto found = object.find(name);
    if (found == object.end())
        Refuse(std::string(where) + "缺少“" + std::string(name) + "”");
    return *found;
}

std::string Text(const Json& value, std::string_view what)
{
    if (!value.is_string())
        Refuse(std::string(what) + "不是文本");
    return value.get<std::string>();
}

// Every caller passes a `high` of at most INT32_MAX, so the cast to int cannot overflow.
int WholeNumber(const Json& value, std::string_view what, std::int64_t low, std::int64_t high)
{
    if (!value.is_number_integer())
        Refuse(std::string(what) + "不是整数");
    const auto n = value.get<std::int64_t>();
    if (n < low || n > high)
        Refuse(std::string(what) + "超出范围");
    return static_cast<int>(n);
}

// The column of the kind's list with the title (UTF-8) that a group may fill; -1 when none.
int FillableColumn(ResumeKind kind, std::string_view title)
{
    // Columns before kFirstFieldColumn are never matched, so no group can fill them.
    const auto columns = Traits(kind).columns;
    for (std::size_t c = kFirstFieldColumn; c < columns.size(); ++c)
        if (columns[c].title == title)
            return static_cast<int>(c);
    return -1;
}

KindRules ReadKind(const Json& object, ResumeKind kind)
{
    const std::string name(KindName(kind));
    if (!object.is_object())
        Refuse("“" + name + "”不是对象");
    OnlyKnownFields(object, {"pattern", "groups", "nothing_found"}, name);
    KindRules rules;
    // The pattern is checked in UTF-8 for emptiness but compiled as GBK, the form the listing
    // parser uses.
    const std::string pattern = Text(Member(object, "pattern", name), name + "的pattern");
    rules.pattern = GbkFromUtf8(pattern);
    // An empty pattern gets -1 and is refused like one that does not compile. For example,
    // "(a)(b)" gives 2, so each group number below must lie in 1..2.
    const int groups = pattern.empty() ? -1 : RegexMatcher::CaptureGroups(rules.pattern);
    if (groups < 0)
        Refuse(name + "的pattern不是有效的正则表达式");
    const Json& named = Member(object, "groups", name);
    if (!named.is_object() || named.empty())
        Refuse(name + "的groups不是非空的对象");
    // This check comes after the groups check, so a file missing both is told about groups first.
    if (groups == 0)
        Refuse(name + "的pattern没有组");
    // One entry per column of the kind's list. A 0 marks a column no group fills, and
    // SelfTestFailure and ReadTest skip those columns.
    rules.groups.assign(Traits(kind).columns.size(), 0);
    for (const auto& item : named.items()) {
        const int column = FillableColumn(kind, item.key());
        if (column < 0)
            Refuse(name + "的列表没有“" + item.key() + "”列");
        rules.groups[static_cast<std::size_t>(column)]
            = WholeNumber(item.value(), name + "的“" + item.key() + "”的组号", 1, groups);
    }
    // SaysNothingFound falls back to its own default words on an empty pattern, so refusing an
    // empty one here makes every file carry its own words.
    const std::string nothingFound = Text(Member(object, "nothing_found", name), name + "的nothing_found");
    if (nothingFound.empty())
        Refuse(name + "的nothing_found是空的");
    rules.nothingFound = GbkFromUtf8(nothingFound);
    if (RegexMatcher::CaptureGroups(rules.nothingFound) < 0)
        Refuse(name + "的nothing_found不是有效的正则表达式");
    return rules;
}

RulesTest ReadTest(const Json& object, const SiteRules& rules, std::size_t number)
{
    const std::string where = "测试" + std::to_string(number);
    if (!object.is_object())
        Refuse(where + "不是对象");
    OnlyKnownFields(object, {"kind", "page", "rows"}, where);
    RulesTest test;
    const std::string kind = Text(Member(object, "kind", where), where + "的kind");
    if (kind == kKindNames[0])
        test.kind = ResumeKind::FullTime;
    else if (kind == kKindNames[1])
        test.kind = ResumeKind::PartTime;
    else
        Refuse(where + "的kind不是fulltime或parttime");
    test.page = GbkFromUtf8(Text(Member(object, "page", where), where + "的page"));
    const Json& rows = Member(object, "rows", where);
    if (!rows.is_array())
        Refuse(where + "的rows不是数组");
    const auto columns = Traits(test.kind).columns;
    // This uses `rules.kinds`, which ReadOrRefuse fills before any test is read. The expected
    // cells are keyed by the groups of that kind.
    const std::vector<int>& groups = rules.Of(test.kind).groups;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string rowWhere = where + "第" + std::to_string(r + 1) + "行";
        const Json& row = rows[r];
        if (!row.is_object())
            Refuse(rowWhere + "不是对象");
        // Columns without a group stay empty strings, and SelfTestFailure never compares them.
        std::vector<std::string> cells(columns.size());
        std::size_t named = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (groups[c] == 0)
                continue;
            const std::string title(columns[c].title);
            cells[c] = GbkFromUtf8(Text(Member(row, title, rowWhere), rowWhere + "的“" + title + "”"));
            ++named;
        }
        // Every named column was already found through Member, and repeated keys are refused while
        // parsing. So the row has an extra key exactly when its size differs, and only then are
        // its keys scanned to name the stray one.
        if (row.size() != named)
            for (const auto& item : row.items())
                if (FillableColumn(test.kind, item.key()) < 0
                    || groups[static_cast<std::size_t>(FillableColumn(test.kind, item.key()))] == 0)
                    Refuse(rowWhere + "的“" + item.key() + "”不是groups中的列");
        test.rows.push_back(std::move(cells));
    }
    return test;
}

std::shared_ptr<SiteRules> ReadOrRefuse(std::string_view json)
{
    Json doc;
    // The keys of the objects open while parsing, innermost last: a key given twice is refused,
    // as the reader would otherwise keep one of the two values unsaid.
    std::vector<std::set<std::string>> keys;
    std::string duplicate;
    // Called for each parse event. Each object start pushes a fresh key set and each end pops it,
    // so keys are compared only within one object. Only the first repeat is kept: {"a":1,"a":2}
    // leaves "a". Returning true keeps every value, and the refusal waits until parsing ends.
    const auto noDuplicates = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start)
            keys.emplace_back();
        else if (event == Json::parse_event_t::object_end && !keys.empty())
            keys.pop_back();
        else if (event == Json::parse_event_t::key && !keys.empty() && duplicate.empty()
            && !keys.back().insert(parsed.get<std::string>()).second)
            duplicate = parsed.get<std::string>();
        return true;
    };
    try {
        doc = Json::parse(json.begin(), json.end(), noDuplicates);
    } catch (const Json::parse_error& e) {
        const auto upTo = std::min<std::size_t>(e.byte, json.size());
        const auto line = 1 + std::count(json.begin(), json.begin() + static_cast<std::ptrdiff_t>(upTo), '\n');
        Refuse("第" + std::to_string(line) + "行不是有效的JSON");
    } catch (const Json::out_of_range&) {
        Refuse("文件中有超出范围的数");
    } catch (const Json::exception&) {
        Refuse("文件不是有效的JSON");
    }
    if (!duplicate.empty())
        Refuse("文件中有重复的字段“" + duplicate + "”");
    if (!doc.is_object())
        Refuse("文件不是JSON对象");
    OnlyKnownFields(doc, {"format", "revision", "fulltime", "parttime", "tests"}, "文件");
    // The range starts at 0, so a negative format is refused as out of range, and any other whole
    // number is refused as not 1.
    if (WholeNumber(Member(doc, "format", "文件"), "format", 0, INT32_MAX) != 1)
        Refuse("format不是1");
    auto rules = std::make_shared<SiteRules>();
    rules->revision = WholeNumber(Member(doc, "revision", "文件"), "revision", 1, INT32_MAX);
    for (ResumeKind kind : kKinds)
        rules->kinds[KindIndex(kind)] = ReadKind(Member(doc, KindName(kind), "文件"), kind);
    const Json& tests = Member(doc, "tests", "文件");
    if (!tests.is_array())
        Refuse("tests不是数组");
    // The kinds are read first because ReadTest looks up each kind's groups in `*rules`.
    for (std::size_t i = 0; i < tests.size(); ++i)
        rules->tests.push_back(ReadTest(tests[i], *rules, i + 1));
    // Each kind is tested on a page with resumes and on one that says nothing was found: a run
    // ends where the second kind of page appears, so its words are as much the rules as the pattern.
    for (ResumeKind kind : kKinds)
        for (const bool withRows : {true, false})
            if (std::none_of(rules->tests.begin(), rules->tests.end(),
                    [&](const RulesTest& t) { return t.kind == kind && t.rows.empty() != withRows; }))
                Refuse("没有" + std::string(KindName(kind)) + (withRows ? "的有简历的测试" : "的没有简历的测试"));
    return rules;
}

// Cuts at 40 UTF-16 units: a 50-unit cell shows its first 40 followed by "…". Shorter cells come
// back whole, in UTF-8.
std::string CellForMessage(const std::string& gbk)
{
    constexpr std::size_t kShown = 40;
    std::string utf8 = Utf8FromGbk(gbk);
    std::u16string units = Utf16FromUtf8(utf8);
    if (units.size() > kShown)
        return Utf8FromUtf16(std::u16string_view(units).substr(0, kShown)) + "…";
    return utf8;
}

} // namespace

RulesReading ReadSiteRules(std::string_view json)
{
    try {
        return {ReadOrRefuse(json), {}};
    } catch (const Refusal& r) {
        // Refusals become a reason with no rules, so a bad file never leaves this function as an
        // exception.
        return {nullptr, r.reason};
    } catch (const Json::exception&) {
        // Whatever else the JSON reader refuses makes the file invalid too, never the program's end.
        return {nullptr, "文件不是有效的JSON"};
    }
}

std::string SelfTestFailure(const SiteRules& rules)
{
    for (std::size_t i = 0; i < rules.tests.size(); ++i) {
        const RulesTest& test = rules.tests[i];
        const std::string where = "测试" + std::to_string(i + 1) + "(" + std::string(KindName(test.kind)) + ")";
        const KindRules& kind = rules.Of(test.kind);
        bool runaway = false;
        // `runaway` is set by the parser when the matcher hits its work limit. That check comes
        // first, since rows from a run cut short say nothing.
        const std::vector<ResumeRecord> records = ParseListingPage(kind, test.kind, test.page, &runaway);
        if (runaway)
            return where + "的pattern在测试网页上超出匹配的工作限度";
        // The checks run in a fixed order and the first failure is returned: runaway,
        // nothing-found words, row count, then cells in row and column order.
        if (!test.rows.empty() && SaysNothingFound(test.page, kind.nothingFound))
            return where + "的网页有简历,却显示nothing_found的文字";
        if (test.rows.empty() && !SaysNothingFound(test.page, kind.nothingFound))
            return where + "的网页没有简历,也不显示nothing_found的文字";
        if (records.size() != test.rows.size())
            return where + "应有" + std::to_string(test.rows.size()) + "行,得到" + std::to_string(records.size())
                + "行";
        const auto columns = Traits(test.kind).columns;
        for (std::size_t r = 0; r < records.size(); ++r)
            for (std::size_t c = 0; c < columns.size(); ++c)
                if (kind.groups[c] > 0 && records[r].cells[c] != test.rows[r][c])
                    return where + "第" + std::to_string(r + 1) + "行的“" + std::string(columns[c].title) + "”应为“"
                        + CellForMessage(test.rows[r][c]) + "”,得到“" + CellForMessage(records[r].cells[c]) + "”";
    }
    return {};
}

RulesReading CheckSiteRules(std::string_view json)
{
    RulesReading reading = ReadSiteRules(json);
    // Rules are cleared when a self-test fails, so a reading never holds both rules and a reason.
    if (reading.rules) {
        reading.reason = SelfTestFailure(*reading.rules);
        if (!reading.reason.empty())
            reading.rules.reset();
    }
    return reading;
}

std::string_view BuiltInRulesText()
{
    return std::string_view(reinterpret_cast<const char*>(kBuiltInRulesJson), std::size(kBuiltInRulesJson));
}

const std::shared_ptr<const SiteRules>& BuiltInRules()
{
    // A local static is initialized once, even across threads. If it throws, it stays
    // uninitialized and the next call reads again.
    static const std::shared_ptr<const SiteRules> rules = [] {
        RulesReading reading = ReadSiteRules(BuiltInRulesText());
        if (!reading.rules)
            throw std::logic_error("built-in site rules: " + reading.reason);
        return reading.rules;
    }();
    return rules;
}

namespace {

std::mutex& RulesMutex()
{
    static auto* const mutex = new std::mutex; // never destroyed: workers may still read
    return *mutex;
}

std::shared_ptr<const SiteRules>& Current()
{
    static auto* const current = new std::shared_ptr<const SiteRules>;
    return *current;
}

} // namespace

std::shared_ptr<const SiteRules> RulesInUse()
{
    {
        // The lock covers only the read of Current. The fallback to the built-in rules, with their
        // first-time reading, happens after the lock is released.
        std::lock_guard lock(RulesMutex());
        if (Current())
            return Current();
    }
    return BuiltInRules();
}

void UseRules(std::shared_ptr<const SiteRules> rules)
{
    std::lock_guard lock(RulesMutex());
    Current() = std::move(rules);
}

std::filesystem::path PlacedRulesFile(const ExportPlaces& places)
{
    std::vector<std::filesystem::path> candidates;
    // With no Documents folder the program's folder is always added, so `candidates` is never
    // empty and front() is valid.
    if (places.besideProgram || places.documentsDir.empty())
        candidates.push_back(places.programDir / PathFromUtf8(kRulesFileName));
    if (!places.documentsDir.empty())
        candidates.push_back(places.documentsDir / PathFromUtf8(kDocumentsFolder) / PathFromUtf8(kRulesFileName));
    for (const std::filesystem::path& file : candidates) {
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error))
            return file;
    }
    return candidates.front();
}

std::string LoadPlacedRules(const ExportPlaces& places)
{
    // The last file read and what it gave: a file read again unchanged is not tested again.
    static auto* const mutex = new std::mutex;
    static auto* const lastText = new std::string;
    static auto* const lastReading = new RulesReading;

    const std::filesystem::path file = PlacedRulesFile(places);
    std::error_code error;
    // A failed check leaves `error` set and gives false, which counts as no file.
    const bool there = std::filesystem::is_regular_file(file, error);
    if (!there) {
        // A file that was in use and is gone: the built-in rules stand again. Updated rules
        // stay in use until the next look finds a file.
        std::shared_ptr<const SiteRules> inUse = RulesInUse();
        // The rules are cleared only when the ones in use came from this same path. Rules from
        // elsewhere, or the built-in ones whose file is empty, stay as they are.
        if (!inUse->file.empty() && inUse->file == file)
            UseRules(nullptr);
        return {};
    }
    RulesReading reading;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kLargestRulesFile) {
        reading.reason = error ? "文件不能读取" : "文件太大";
    } else {
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A read that stopped at the end of the file counts as read; any other failure does not.
        if (!in && !in.eof()) {
            reading.reason = "文件不能读取";
        } else {
            std::lock_guard lock(*mutex);
            // The caches start as an empty text with an empty reading. The second test makes sure
            // even an empty file is checked on the first call rather than matched against that
            // empty start. The check runs under the lock, so a concurrent caller waits for it.
            if (text != *lastText || (!lastReading->rules && lastReading->reason.empty())) {
                *lastReading = CheckSiteRules(text);
                *lastText = std::move(text);
            }
            reading = *lastReading;
        }
    }
    // Revisions must be strictly newer. With built-in revision 3, a file of revision 3 is refused
    // as "第3版不比内置的第3版新".
    if (reading.rules && reading.rules->revision <= BuiltInRules()->revision)
        reading = {nullptr,
            "第" + std::to_string(reading.rules->revision) + "版不比内置的第" + std::to_string(BuiltInRules()->revision)
                + "版新"};
    if (!reading.rules) {
        UseRules(nullptr);
        return GbkFromUtf8("   解析规则文件无效,使用内置规则：" + reading.reason);
    }
    // The copy takes the path, which leaves the cached reading without one. RulesInUseText and the
    // vanished-file check at the top then tell placed rules apart by this path.
    auto placed = std::make_shared<SiteRules>(*reading.rules);
    placed->file = file;
    UseRules(std::move(placed));
    return {};
}

std::string RulesInUseText()
{
    const std::shared_ptr<const SiteRules> rules = RulesInUse();
    // Built-in rules have an empty `file`, so they print as "内置" and placed ones print their path.
    return "第" + std::to_string(rules->revision) + "版("
        + (rules->file.empty() ? std::string("内置") : Utf8FromPath(rules->file)) + ")";
}

} // namespace quillmarsh
