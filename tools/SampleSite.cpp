/*
 * Simulates a resume listing site on loopback for tests and benchmarks. Pages are generated, not
 * stored: kind, city, page and keyword seed Hash and Pick, so the same request always yields the
 * same resumes, and IsUtf8Page decides whether a page goes out as UTF-8 or GBK. Server runs Serve
 * on one thread that handles clients one at a time. Handle parses the request head, logs it and
 * lets an override answer, then applies the Behaviour's page faults, mixed faults, blocks and
 * cookie gates before rendering PageBytes. mutex_ guards the request and fault logs and the
 * per-page memory that SetBehaviour clears, and Stop wakes slow answers before joining.
 */
#include "SampleSite.h"

#include "Loopback.h"

#include "text/TextEncoding.h"
#include "web/HeaderText.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace quillmarsh::sample {

namespace {

// Each byte is xored in and then multiplied, wrapping modulo 2^64. The closing shift folds high
// bits into the low ones that callers keep through small modulos. `seed` lets calls chain, as in
// Hash(keyword, Hash(city, ...)).
std::uint64_t Hash(std::string_view text, std::uint64_t seed = 1469598103934665603ull)
{
    std::uint64_t h = seed;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h ^ (h >> 29);
}

// Advances the caller's 64-bit linear congruential state in place and indexes with bits 33 and up.
// One state is threaded through every Pick in PageResumes, so the order of those calls fixes every
// field: adding, removing or reordering a call changes all later resumes.
template <std::size_t N> const char* Pick(const char* const (&items)[N], std::uint64_t& state)
{
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return items[(state >> 33) % N];
}

// The tables' sizes and order are part of the output. PageResumes indexes them through Pick, so
// editing one changes every generated page and any expectations built from them.
const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "周", "吴", "徐", "孙", "胡", "朱",
    "高", "林", "何", "郭", "马", "罗"};
const char* const kGivenNames[]
    = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "洋", "艳", "勇", "军", "杰", "娟", "涛"};
const char* const kPositions[] = {"会计", "出纳", "行政助理", "销售代表", "客服专员", "前台接待", "仓库管理员", "司机",
    "厨师", "平面设计", "软件工程师", "电工"};
const char* const kSalaries[] = {"面议", "2000-3000元", "3000-5000元", "5000-8000元", "8000-12000元", "1000-2000元"};
const char* const kEducations[] = {"初中", "高中", "中专", "大专", "本科", "硕士"};
const char* const kUpdated[] = {"今天", "昨天", "2天前", "3天前", "1周前", "12-01"};
const char* const kIntros[]
    = {"工作认真负责，有团队精神。", "三年相关工作经验，能吃苦耐劳。", "性格开朗，善于沟通，学习能力强。",
        "熟悉办公软件，打字速度快。", "持有相关证书，可立即到岗。", "希望找一份稳定的工作，长期发展。"};
const char* const kExperience[] = {"1年经验", "2年经验", "3-5年经验", "5年以上经验", "应届生", "无经验"};
const char* const kAreas[] = {"市区", "开发区", "高新区", "老城区", "火车站附近", "大学城"};
const char* const kPartPositions[] = {"促销员", "传单派发", "家教", "服务员", "临时工", "模特", "礼仪"};
const char* const kPay[] = {"100元/天", "150元/天", "20元/小时", "面议", "3000元/月"};
const char* const kTalentTypes[] = {"学生", "社会人士", "自由职业"};
const char* const kPeriods[] = {"周末", "寒暑假", "工作日晚上", "随时"};
// Characters GBK cannot hold; UTF-8 pages carry some of them in names and introductions.
const char* const kOutsideGbk[] = {"😀", "₩", "鿏", "ㆍ"};

// Maps the first label of the request's host to a city name. Any other code gets the nationwide
// name, so every host still yields a page.
const char* CityName(const std::string& city)
{
    if (city == "cs")
        return "长沙";
    if (city == "wh")
        return "武汉";
    if (city == "bj")
        return "北京";
    if (city == "sh")
        return "上海";
    return "全国";
}

// Pages are built in UTF-8 and converted only at the end. PageResumes adds kOutsideGbk characters
// only on pages that IsUtf8Page marks UTF-8, and those are the pages returned unconverted here.
std::string Encode(const std::string& utf8, bool utf8Page) { return utf8Page ? utf8 : GbkFromUtf8(utf8); }

// Fields go in as they are, without HTML escaping. The area is written twice, in the title
// attribute and as text, and the link sits in single quotes.
std::string FullTimeBlock(const Resume& r)
{
    return "<li class=\"resume-item\">\r\n"
           "<div class=\"resume-info\">\r\n"
           "<a class=\"name\">"
        + r.name
        + "</a>\r\n"
          "<p class=\"hope-job\">期望职位：<span>"
        + r.position
        + "</span></p>\r\n"
          "<p class=\"hope-salary\">期望月薪：<span>"
        + r.salary
        + "</span></p>\r\n"
          "<p class=\"intr-con\">"
        + r.intro
        + "</p>\r\n"
          "<span class=\"xw-summ\">"
        + r.summary
        + "</span>\r\n"
          "</div>\r\n"
          "<dl class=\"resume-tab\">\r\n"
          "<dd class=\"w50\">"
        + r.sex
        + "</dd>\r\n"
          "<dd class=\"w70\">"
        + r.age
        + "</dd>\r\n"
          "<dd class=\"w100\">"
        + r.education
        + "</dd>\r\n"
          "<dd class=\"w190\" title=\""
        + r.area + "\">" + r.area
        + "</dd>\r\n"
          "<dd class=\"w90\">"
        + r.updated
        + "</dd>\r\n"
          "</dl>\r\n"
          "<a class=\"view\" href='"
        + r.link
        + "' target=\"_blank\">查看简历</a>\r\n"
          "</li>\r\n";
}

// Sex, education and age share one parenthesized span joined by full-width commas. This block has
// no link and no experience summary.
std::string PartTimeBlock(const Resume& r)
{
    return "<dl class=\"jz-item\">\r\n"
           "\t<dt><a class=\"name\">"
        + r.name + "</a><span class=\"sex-age\">（" + r.sex + "，" + r.education + "，" + r.age
        + "）</span></dt>\r\n"
          "\t<dd class=\"hope-job\">期望职位：<span>"
        + r.position
        + "</span></dd>\r\n"
          "\t<dd class=\"hope-salary\">期望月薪：<span>"
        + r.salary
        + "</span></dd>\r\n"
          "\t<dd class=\"hope-address\">求职地区：<span>"
        + r.area
        + "</span></dd>\r\n"
          "\t<dd><p class=\"intr-con\">"
        + r.intro
        + "</p></dd>\r\n"
          "\t<dd class=\"w140\">"
        + r.talentType
        + "</dd>\r\n"
          "\t<dd class=\"w140\">"
        + r.period
        + "</dd>\r\n"
          "\t<dd class=\"w140\">"
        + r.updated
        + "</dd>\r\n"
          "\t    \t\t\t\t</dl>\r\n";
}

// The same resumes after a redesign of the site: other elements and class names throughout, so
// that neither listing pattern finds a resume on the page, though every field is still shown.
std::string ChangedBlock(ResumeKind kind, const Resume& r)
{
    std::string block = "<div class=\"cv-card\">\r\n"
                        "<h3 class=\"cv-title\"><a href='"
        + r.link + "' target=\"_blank\">" + r.name
        + "</a></h3>\r\n"
          "<div class=\"cv-meta\"><span>"
        + r.sex + "</span><span>" + r.age + "</span><span>" + r.education + "</span><span>" + r.area
        + "</span></div>\r\n"
          "<div class=\"cv-want\">职位：<em>"
        + r.position + "</em> 薪资：<em>" + r.salary + "</em></div>\r\n";
    // Part-time cards carry the talent type and period as tags, while full-time cards carry the
    // experience summary.
    if (kind == ResumeKind::PartTime)
        block += "<div class=\"cv-tags\"><i>" + r.talentType + "</i><i>" + r.period + "</i></div>\r\n";
    else
        block += "<div class=\"cv-tags\"><i>" + r.summary + "</i></div>\r\n";
    return block + "<p class=\"cv-desc\">" + r.intro + "</p>\r\n<time>" + r.updated + "</time>\r\n</div>\r\n";
}

// -1 marks a character that is not a hex digit, which PercentDecode uses to keep a malformed
// escape as literal text.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Form-style decoding: %XX becomes the byte with that value and '+' becomes a space, so "a%2Bb+c"
// gives "a+b c". A '%' not followed by two hex digits, as in "50%" or "%zz", is copied unchanged.
// The result is raw bytes, which ParseSearchTarget reads as GBK.
std::string PercentDecode(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else if (s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

// A 64-bit mix of all the bits of `x` (splitmix64), the same on every platform.
std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Mixing the sequence before combining it with the seed keeps neighbouring request numbers from
// giving related hashes. Equal seed and sequence always give the same value, so a run's faults
// repeat.
std::uint64_t FaultHash(std::uint64_t seed, std::uint64_t sequence) { return Mix(seed ^ Mix(sequence)); }

// How long the mix's slow answer pauses for the request numbered `sequence`: 1 to 2 seconds.
std::chrono::milliseconds SlowPause(std::uint64_t seed, std::uint64_t sequence)
{
    // The remainder lies in 0..1000, so pauses run from 1000 to 2000 ms inclusive; a remainder of
    // 250 gives 1250 ms. Xoring the hash with a constant before Mix keeps this value apart from
    // the Mix(h) that FaultFor uses to choose the fault.
    return std::chrono::milliseconds(1000 + Mix(FaultHash(seed, sequence) ^ 0x5107) % 1001);
}

// Bytes a client cannot read as HTTP: a TLS handshake's start, then noise.
std::string GarbageBytes()
{
    // The length is given explicitly because the bytes contain a zero, where construction from a
    // plain C string would stop.
    return std::string("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03\xfe\xff\x00\x7f<<<?>>>\r\n\r\n", 26);
}

// Codes missing from the table still get a line, so 418 gives "418 Error".
std::string StatusLine(int code)
{
    struct Reason {
        int code;
        const char* text;
    };
    static constexpr Reason kReasons[] = {{400, "Bad Request"}, {403, "Forbidden"}, {404, "Not Found"},
        {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {429, "Too Many Requests"},
        {500, "Internal Server Error"}, {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"}};
    for (const Reason& r : kReasons)
        if (r.code == code)
            return std::to_string(code) + " " + r.text;
    return std::to_string(code) + " Error";
}

} // namespace

// Ten faults, each equally likely once FaultFor decides to fault; None is not among them.
std::span<const Fault> MixedFaults()
{
    static constexpr Fault kMix[] = {Fault::Close, Fault::Reset, Fault::Garbage, Fault::Cut, Fault::HeadCut,
        Fault::Status429, Fault::Status500, Fault::Status502, Fault::Status503, Fault::Slow};
    return kMix;
}

// The top 53 bits of the hash become a chance in [0, 1) that is compared with `rate`. Rate 0 never
// faults, rate 1 or more always does, and 0.25 faults on about a quarter of sequences. The fault
// itself comes from Mix(h), not h, so the choice does not follow the chance.
Fault FaultFor(std::uint64_t seed, double rate, std::uint64_t sequence)
{
    const std::uint64_t h = FaultHash(seed, sequence);
    const double chance = static_cast<double>(h >> 11) * 0x1.0p-53; // 0 <= chance < 1
    // Written as a negation so that a NaN rate also gives None.
    if (!(chance < rate))
        return Fault::None;
    const std::span<const Fault> mix = MixedFaults();
    return mix[Mix(h) % mix.size()];
}

// Fixed labels for logs; "?" is reached only by a value outside the enumerators.
const char* FaultName(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return "none";
    case Fault::Close:
        return "close";
    case Fault::Reset:
        return "reset";
    case Fault::Garbage:
        return "garbage";
    case Fault::Cut:
        return "cut";
    case Fault::HeadCut:
        return "head-cut";
    case Fault::Status429:
        return "429";
    case Fault::Status500:
        return "500";
    case Fault::Status502:
        return "502";
    case Fault::Status503:
        return "503";
    case Fault::Slow:
        return "slow";
    }
    return "?";
}

// Returns 5 plus a remainder of 6, so between 5 and 10 inclusive. Separate seeds for the two kinds
// give each kind its own page count for the same city and keyword.
int LastPage(ResumeKind kind, const std::string& city, const std::string& keyword)
{
    return 5 + static_cast<int>(Hash(keyword, Hash(city, kind == ResumeKind::FullTime ? 11 : 17)) % 6);
}

// One page in three is UTF-8, shifted by the city's hash and by one for part-time. A full-time
// city whose hash leaves 0 gets UTF-8 on pages 3, 6 and 9. The same test applies to pages past the
// last.
bool IsUtf8Page(ResumeKind kind, const std::string& city, int page)
{
    return (page + static_cast<int>(Hash(city) % 3) + (kind == ResumeKind::PartTime ? 1 : 0)) % 3 == 0;
}

// Empty outside 1..LastPage. The state is seeded from kind, city, page and keyword, so a page's
// resumes never depend on which pages were asked for before. Every page holds 30 resumes except
// the last, which holds 12.
std::vector<Resume> PageResumes(
    ResumeKind kind, const std::string& city, int page, const std::string& keyword, const std::string& host)
{
    std::vector<Resume> resumes;
    if (page < 1 || page > LastPage(kind, city, keyword))
        return resumes;
    const bool utf8 = IsUtf8Page(kind, city, page);
    std::uint64_t state
        = Hash(keyword, Hash(city, static_cast<std::uint64_t>(page) * 7919 + (kind == ResumeKind::FullTime ? 1 : 2)));
    const int count = page == LastPage(kind, city, keyword) ? 12 : 30;
    for (int i = 0; i < count; ++i) {
        Resume r;
        // Sex comes from hashing the index with the current state, and the name style from state
        // bits 40 and up; both are read before this resume's first Pick. 7 of 10 styles mask the
        // name with a title.
        const bool female = (Hash(std::to_string(i), state) & 1) != 0;
        const std::uint64_t nameStyle = (state >> 40) % 10;
        r.name = Pick(kSurnames, state);
        if (nameStyle < 7)
            r.name += female ? "女士" : "先生"; // the site masks most names
        else
            r.name += Pick(kGivenNames, state);
        // Only UTF-8 pages add these characters: names at index 3, 10, 17 and 24, and
        // introductions at 1, 6, 11 and so on. The extra Picks advance the state too.
        if (utf8 && i % 7 == 3)
            r.name += Pick(kOutsideGbk, state);
        r.sex = female ? "女" : "男";
        // Ages run from 18 to 47.
        r.age = std::to_string(18 + (state >> 20) % 30) + "岁";
        r.education = Pick(kEducations, state);
        r.updated = Pick(kUpdated, state);
        r.intro = Pick(kIntros, state);
        if (utf8 && i % 5 == 1)
            r.intro += std::string("喜欢") + Pick(kOutsideGbk, state);
        r.area = std::string(CityName(city)) + "-" + Pick(kAreas, state);
        if (kind == ResumeKind::FullTime) {
            // A search keyword replaces the drawn position, so every resume on a keyword search
            // shows the keyword as its wanted job.
            r.position = keyword.empty() ? Pick(kPositions, state) : keyword;
            r.salary = Pick(kSalaries, state);
            r.summary = Pick(kExperience, state);
            r.link = "http://" + host + "/resume/" + std::to_string(page) + "-" + std::to_string(i + 1) + ".html";
        } else {
            r.position = keyword.empty() ? Pick(kPartPositions, state) : keyword;
            r.salary = Pick(kPay, state);
            r.talentType = Pick(kTalentTypes, state);
            r.period = Pick(kPeriods, state);
            r.link = "http://" + host + "/jianzhi/" + std::to_string(page) + "-" + std::to_string(i + 1) + ".html";
        }
        resumes.push_back(std::move(r));
    }
    return resumes;
}

// Simulates a listing that shifts between requests. With `drift` above 0 and page above 1, the
// last `drift` resumes of the previous page are shown again before the page's own, capped at that
// page's size. Drift 3 on page 2 shows page 1's resumes 28 to 30, then page 2's 30. On the page
// just past the last, drift still repeats the last page's tail, so that page is not empty.
std::vector<Resume> ShownResumes(
    ResumeKind kind, const std::string& city, int page, const std::string& keyword, const std::string& host, int drift)
{
    std::vector<Resume> shown;
    if (drift > 0 && page > 1) {
        const std::vector<Resume> before = PageResumes(kind, city, page - 1, keyword, host);
        shown.assign(
            before.end() - std::min<std::ptrdiff_t>(drift, static_cast<std::ptrdiff_t>(before.size())), before.end());
    }
    const std::vector<Resume> own = PageResumes(kind, city, page, keyword, host);
    shown.insert(shown.end(), own.begin(), own.end());
    return shown;
}

std::string PageBytes(ResumeKind kind, const std::string& city, int page, const std::string& keyword,
    const std::string& host, int drift, bool changed, bool relativeLinks)
{
    // The charset the page declares and the encoding Encode applies come from the same IsUtf8Page
    // result, so they always agree.
    const bool utf8 = IsUtf8Page(kind, city, page);
    const bool full = kind == ResumeKind::FullTime;
    std::string html;
    html += "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n";
    html += utf8 ? "<meta charset=\"utf-8\">\r\n"
                 : "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\r\n";
    html += "<title>" + std::string(CityName(city)) + (full ? "求职简历" : "兼职简历") + " " + keyword + " - 第"
        + std::to_string(page) + "页</title>\r\n";
    html += "<link rel=\"stylesheet\" href=\"/css/list.css\" />\r\n</head>\r\n<body>\r\n";
    html += "<div class=\"header\"><a href=\"/\">" + std::string(CityName(city)) + "分类信息</a></div>\r\n";
    std::vector<Resume> shown = ShownResumes(kind, city, page, keyword, host, drift);
    if (relativeLinks)
        for (Resume& r : shown)
            r.link.erase(0, r.link.find('/', r.link.find("//") + 2));
    const std::string noResult = "抱歉,没有找到与“" + keyword + "”相关的简历";
    // Without resumes, both designs show only the visible no-result block. The list container is
    // still written, with no items.
    if (shown.empty()) {
        html += "<div class=\"no-result\">" + noResult + "</div>\r\n";
    } else if (changed) {
        // The redesign keeps its empty-result block on every page, hidden by its own stylesheet's
        // class or by a style attribute written over two lines; and a sidebar asks recruiters who
        // found no one to post a job.
        html += "<style>\r\n.cv-list{margin:0}\r\n.hide { display: none !important }\r\n</style>\r\n";
        html += "<div class=\"no-result hide\">" + noResult + "</div>\r\n";
        html += "<div class=\"no-result\" style=\"color:#999;\r\n\tdisplay:none\">" + noResult + "</div>\r\n";
        html += "<p class=\"side\">没有找到合适的简历？<a href=\"/post\">发布职位</a></p>\r\n";
    }
    // Each design and kind has its own container, matching the block function used for its items
    // below.
    html += changed ? "<section class=\"cv-list\">\r\n"
        : full      ? "<ul class=\"resume-list\">\r\n"
                    : "<div class=\"jz-list\">\r\n";
    for (const Resume& r : shown)
        html += changed ? ChangedBlock(kind, r) : full ? FullTimeBlock(r) : PartTimeBlock(r);
    html += changed ? "</section>\r\n" : full ? "</ul>\r\n" : "</div>\r\n";
    // The next-page link is written on every page, including the last and those past it, so the
    // end of a listing shows only in the page's content.
    html += "<div class=\"pager\"><a href=\"?page=" + std::to_string(page + 1) + "\">下一页</a></div>\r\n";
    html += "</body>\r\n</html>\r\n";
    return Encode(html, utf8);
}

// Builds rows in the column order a scrape is checked against, with each cell converted to GBK.
// Full-time rows hold 10 cells and part-time rows 11, with empty strings for columns the page does
// not carry. Full-time rows omit the area and summary, and part-time rows omit the link.
std::vector<std::vector<std::string>> ExpectedCells(ResumeKind kind, const std::vector<Resume>& resumes)
{
    std::vector<std::vector<std::string>> rows;
    for (const Resume& r : resumes) {
        std::vector<std::string> cells;
        if (kind == ResumeKind::FullTime)
            cells = {r.name, r.sex, r.age, r.position, r.education, r.salary, r.updated, r.intro, "", r.link};
        else
            cells = {r.name, r.sex, r.age, r.position, r.salary, r.talentType, r.area, r.updated, r.intro, "", ""};
        for (std::string& c : cells)
            c = GbkFromUtf8(c);
        rows.push_back(std::move(cells));
    }
    return rows;
}

namespace {

// The rules file and its signature compiled in as bytes. ServedRules and ServedRulesSignature copy
// them by array size, so no terminator is read.
constexpr unsigned char kServedRules[] = {
#include "SampleSiteRules.inc"
};
constexpr unsigned char kServedRulesSignature[] = {
#include "SampleSiteRulesSignature.inc"
};

} // namespace

std::string ServedRules(bool tampered)
{
    std::string rules(reinterpret_cast<const char*>(kServedRules), std::size(kServedRules));
    if (tampered) { // the last row of a test expects another name: the signature no longer holds
        const std::string name = "\"姓名\": \"";
        // rfind finds the last occurrence of `name`, and the X goes at the start of its value.
        rules.insert(rules.rfind(name) + name.size(), "X");
    }
    return rules;
}

std::string ServedRulesSignature()
{
    return std::string(reinterpret_cast<const char*>(kServedRulesSignature), std::size(kServedRulesSignature));
}

// Tries the cities in a fixed order and uses the first whose last page is GBK, then converts that
// page to UTF-8 for storing. Returns an empty page and no resumes when every city's last page is
// UTF-8.
RulesTestPage MakeRulesTestPage(ResumeKind kind, bool changed)
{
    constexpr const char* kCityCodes[] = {"cs", "wh", "bj", "sh"};
    for (const char* city : kCityCodes) {
        const int last = LastPage(kind, city, "");
        if (IsUtf8Page(kind, city, last))
            continue;
        const std::string host = std::string(city) + ".localhost:8058";
        RulesTestPage made {
            Utf8FromGbk(PageBytes(kind, city, last, "", host, 0, changed)), PageResumes(kind, city, last, "", host)};
        // The site shows resumes without an introduction too: the first one here has none.
        const std::string intro = ">" + made.resumes.front().intro + "</p>";
        // The search includes the surrounding '>' and "</p>" so it hits an introduction paragraph,
        // and the first match is the first resume's, since its block comes first. The expected
        // resume is blanked too, so page and rows stay matched.
        made.page.replace(made.page.find(intro), intro.size(), "></p>");
        made.resumes.front().intro.clear();
        return made;
    }
    return {};
}

// Uses the first city whose page just past the last is GBK. PageResumes returns nothing for that
// page, so it shows the no-result block.
std::string MakeRulesEmptyPage(ResumeKind kind, bool changed)
{
    constexpr const char* kCityCodes[] = {"cs", "wh", "bj", "sh"};
    for (const char* city : kCityCodes) {
        const int past = LastPage(kind, city, "") + 1;
        if (!IsUtf8Page(kind, city, past))
            return Utf8FromGbk(PageBytes(kind, city, past, "", std::string(city) + ".localhost:8058", 0, changed));
    }
    return {};
}

// Cell i is paired with column kFirstFieldColumn + i of the kind's traits and converted back to
// UTF-8. Empty cells keep their titles.
std::vector<std::pair<std::string, std::string>> FieldsByTitle(ResumeKind kind, const Resume& resume)
{
    const std::vector<std::string> cells = ExpectedCells(kind, {resume}).front();
    const auto columns = Traits(kind).columns;
    std::vector<std::pair<std::string, std::string>> fields;
    for (std::size_t i = 0; i < cells.size(); ++i)
        fields.emplace_back(std::string(columns[kFirstFieldColumn + i].title), Utf8FromGbk(cells[i]));
    return fields;
}

// Accepts /searchjob/pnN/?complex=0&key=K for full-time and /zhaojianzhi/pnN?key=K for part-time;
// "/searchjob/pn3/?complex=0&key=" gives page 3 and an empty keyword. `kind` and `page` may
// already be written when it returns false.
bool ParseSearchTarget(const std::string& target, ResumeKind& kind, int& page, std::string& keyword)
{
    std::string_view t = target;
    std::string_view rest;
    if (t.substr(0, 13) == "/searchjob/pn") {
        kind = ResumeKind::FullTime;
        rest = t.substr(13);
    } else if (t.substr(0, 15) == "/zhaojianzhi/pn") {
        kind = ResumeKind::PartTime;
        rest = t.substr(15);
    } else {
        return false;
    }
    std::size_t digits = 0;
    // At most nine digits are read, so stoi cannot overflow an int, and a tenth digit then fails
    // the query check. Page 0 parses, and PageResumes gives it no resumes.
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 9)
        ++digits;
    if (digits == 0)
        return false;
    page = std::stoi(std::string(rest.substr(0, digits)));
    rest.remove_prefix(digits);
    std::string_view query = kind == ResumeKind::FullTime ? "/?complex=0&key=" : "?key=";
    if (rest.substr(0, query.size()) != query)
        return false;
    keyword = Utf8FromGbk(PercentDecode(rest.substr(query.size())));
    return true;
}

Server::Server(std::uint16_t port) : port_(port) { }

Server::~Server() { Stop(); }

// ListenOnLoopback writes the bound port back into port_, so a server built with port 0 reports
// the port it got. running_ is set before the thread starts so that Serve enters its loop.
bool Server::Start()
{
    listener_ = ListenOnLoopback(port_, &port_);
    if (listener_ == kNoSocket)
        return false;
    running_ = true;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void Server::Stop()
{
    // The exchange makes a second call return at once, so the destructor may follow an explicit
    // Stop.
    if (!running_.exchange(false))
        return;
    {
        std::lock_guard lock(mutex_); // a slow answer between its look at running_ and its wait
    }
    // Wakes a Slow answer waiting in Handle so the join does not wait out its pause. The listener
    // is closed only after the join, so Serve never uses a closed handle.
    stopping_.notify_all();
    Shutdown(listener_);
    if (thread_.joinable())
        thread_.join();
    CloseSocket(listener_);
    listener_ = kNoSocket;
}

// Copies under the lock, so callers get a snapshot while the server thread keeps appending.
std::vector<Request> Server::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<Fault> Server::Faults() const
{
    std::lock_guard lock(mutex_);
    return faults_;
}

std::string VerificationPage()
{
    return GbkFromUtf8(
        "<!DOCTYPE html>\r\n<html><head><meta charset=\"gbk\"><title>请输入验证码</title></head>\r\n"
        "<body><div class=\"verify\"><h2>访问过于频繁</h2><p>您的访问过于频繁，请输入验证码后继续访问。</p>\r\n"
        "<img src=\"/firewall/code.png\"><input name=\"code\"><button>确定</button></div></body></html>\r\n");
}

std::string BusyPage()
{
    return GbkFromUtf8(
        "<!DOCTYPE html>\r\n<html><head><meta charset=\"gbk\"><title>服务器繁忙</title></head>\r\n"
        "<body><div class=\"busy\"><h2>服务器繁忙</h2><p>服务器繁忙，请稍后再试。</p></div></body></html>\r\n");
}

std::string HeadCutBytes() { return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Len"; }

std::string LoginPage()
{
    return GbkFromUtf8("<!DOCTYPE html>\r\n<html><head><meta charset=\"gbk\"><title>用户登录</title></head>\r\n"
                       "<body><div class=\"login\"><h2>请先登录</h2><p>登录后查看更多简历。</p>\r\n"
                       "<input name=\"user\"><input name=\"password\" "
                       "type=\"password\"><button>登录</button></div></body></html>\r\n");
}

namespace {

// Whether a Cookie header's value holds the item `wanted` ("name=value").
bool HasCookie(std::string_view cookie, std::string_view wanted)
{
    // Splits at ';', trims each item and compares it whole: with "a=1; b=2", "b=2" matches but
    // "b=20" and "b" do not.
    while (!cookie.empty()) {
        const std::size_t end = cookie.find(';');
        const std::string_view item = header::Trim(cookie.substr(0, end));
        cookie = end == std::string_view::npos ? std::string_view() : cookie.substr(end + 1);
        if (item == wanted)
            return true;
    }
    return false;
}

} // namespace

// Compares only at line starts, so a value that contains `name` is never taken for the header. A
// name without its colon also matches longer names: "Host" matches a "Hostname:" line. Returns the
// offset of the matching line.
std::size_t FindHeader(const std::string& headers, std::string_view name)
{
    for (std::size_t at = 0; at < headers.size();) {
        if (header::StartsWithNoCase(std::string_view(headers).substr(at), name))
            return at;
        const std::size_t end = headers.find("\r\n", at);
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    return std::string::npos;
}

// Clearing the per-page memory lets one-time drops, statuses, cuts and empty pages fire again.
// Clearing the fault log restarts fault sequences at 0 under the new behaviour, while the request
// log is kept.
void Server::SetBehaviour(const Behaviour& behaviour)
{
    std::lock_guard lock(mutex_);
    behaviour_ = behaviour;
    dropped_.clear();
    nothingOnce_.clear();
    statusAnswers_.clear();
    cut_.clear();
    headCut_.clear();
    faults_.clear();
}

void Server::SetOverride(std::function<std::optional<std::string>(const Request&)> override)
{
    std::lock_guard lock(mutex_);
    override_ = std::move(override);
}

// Handles one client at a time. While idle, the loop sees running_ turn false within 200 ms. The
// 5-second timeouts keep a silent client from holding the thread longer than that per read or
// write.
void Server::Serve()
{
    while (running_) {
        if (!WaitReadable(listener_, 200))
            continue;
        const Socket client = AcceptClient(listener_, 5);
        if (client == kNoSocket)
            continue;
        Handle(client);
        CloseSocket(client);
    }
}

void Server::Handle(Socket client)
{
    std::string head;
    char buffer[4096];
    // Reads until the blank line ending the head arrives or 64 KiB have arrived. Any body is
    // ignored, and a head over the limit is parsed from what arrived.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024) {
        const long n = Receive(client, buffer, sizeof buffer);
        // A peer that closes or fails before the head is complete is not recorded.
        if (n <= 0)
            return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    Request request;
    std::size_t lineEnd = head.find("\r\n");
    std::string line = head.substr(0, lineEnd);
    // The request line is split at its first and last spaces, so "GET /x HTTP/1.1" gives method
    // GET and target /x. A line with a single space is dropped.
    std::size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1)
        return;
    request.method = line.substr(0, sp1);
    request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    // Header lines run to the first empty line, and request.headers keeps each one raw with its
    // CRLF.
    for (std::size_t at = lineEnd + 2; at < head.size();) {
        std::size_t end = head.find("\r\n", at);
        if (end == std::string::npos || end == at)
            break;
        std::string header = head.substr(at, end - at);
        if (header.size() > 5 && header::StartsWithNoCase(header, "host:"))
            request.host = header.substr(header.find_first_not_of(' ', 5));
        if (header.size() > 7 && header::StartsWithNoCase(header, "cookie:"))
            request.cookie = header.substr(header.find_first_not_of(' ', 7));
        request.headers += header + "\r\n";
        at = end + 2;
    }
    // A request through a proxy may name the whole address (absolute form): its host is the one.
    if (header::StartsWithNoCase(request.target, "http://")) {
        const std::size_t path = request.target.find('/', 7);
        request.host = request.target.substr(7, path == std::string::npos ? std::string::npos : path - 7);
        request.target = path == std::string::npos ? "/" : request.target.substr(path);
    }
    std::function<std::optional<std::string>(const Request&)> override;
    Behaviour behaviour;
    {
        // The override and behaviour are copied under the lock and used without it, so a
        // SetBehaviour or SetOverride during this request applies from the next one.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        override = override_;
        behaviour = behaviour_;
    }

    std::string status = "200 OK";
    std::string extraHeaders;
    std::string body;
    // A request the override answers is never treated as a search, so none of the faults, blocks
    // or gates below apply to it.
    std::optional<std::string> replaced = override ? override(request) : std::nullopt;
    ResumeKind kind;
    int page = 0;
    std::string keyword;
    const bool search = !replaced && ParseSearchTarget(request.target, kind, page, keyword);
    // A search may meet a fault: first the page's own (drop, error status, cut), else the mix's.
    bool drop = false;
    bool cut = false;
    bool headCut = false;
    int errorCode = 0;
    int retryAfter = behaviour.retryAfter;
    Fault fault = Fault::None;
    std::uint64_t sequence = 0;
    bool nothingOnce = false;
    if (search) {
        std::lock_guard lock(mutex_);
        // Every search appends exactly one fault entry, None when the mix adds nothing. The log's
        // size therefore numbers searches consecutively since the last SetBehaviour.
        sequence = faults_.size();
        const auto listed = std::find_if(behaviour.statusPages.begin(), behaviour.statusPages.end(),
            [page](const StatusPage& s) { return s.page == page; });
        // Only the first request for that page since SetBehaviour gets the empty page, and this is
        // decided apart from the faults below.
        if (behaviour.nothingOncePage == page
            && std::find(nothingOnce_.begin(), nothingOnce_.end(), page) == nothingOnce_.end()) {
            nothingOnce_.push_back(page);
            nothingOnce = true;
        }
        if (behaviour.dropPage == page) {
            const bool first = std::find(dropped_.begin(), dropped_.end(), page) == dropped_.end();
            if (first)
                dropped_.push_back(page);
            // The first request for the page is always dropped; later ones are dropped only with
            // dropAlways.
            drop = first || behaviour.dropAlways;
        }
        if (drop) {
            // nothing else to decide: the connection is closed
        } else if (listed != behaviour.statusPages.end()
            && (behaviour.statusTimes == 0 || statusAnswers_[page] < behaviour.statusTimes)) {
            ++statusAnswers_[page];
            errorCode = listed->code;
        } else if (behaviour.cutPage == page
            && (behaviour.cutAlways || std::find(cut_.begin(), cut_.end(), page) == cut_.end())) {
            cut_.push_back(page);
            cut = true;
        } else if (behaviour.headCutPage == page
            && (behaviour.headCutAlways || std::find(headCut_.begin(), headCut_.end(), page) == headCut_.end())) {
            headCut_.push_back(page);
            headCut = true;
        } else {
            fault = FaultFor(behaviour.faultSeed, behaviour.faultRate, sequence);
        }
        faults_.push_back(fault);
    }
    if (drop)
        return; // closed without a word
    switch (fault) {
    case Fault::None:
        break;
    case Fault::Close:
        return;
    case Fault::Reset:
        ResetOnClose(client);
        return;
    case Fault::Garbage:
        SendAll(client, GarbageBytes());
        return;
    case Fault::Cut:
        cut = true;
        break;
    case Fault::HeadCut:
        headCut = true;
        break;
    case Fault::Status429:
    case Fault::Status503:
        // Mixed 429 and 503 always announce Retry-After: 1, while 500 and 502 set -1 so no header
        // is sent. A page's own status uses behaviour.retryAfter.
        errorCode = fault == Fault::Status429 ? 429 : 503;
        retryAfter = 1;
        break;
    case Fault::Status500:
    case Fault::Status502:
        errorCode = fault == Fault::Status500 ? 500 : 502;
        retryAfter = -1;
        break;
    case Fault::Slow: {
        // Waits on the stop signal rather than sleeping, so that Stop ends the answer at once.
        std::unique_lock lock(mutex_);
        // wait_for returns true only when Stop cleared running_, and then no answer is sent. After
        // a full pause, the request is answered as usual.
        if (stopping_.wait_for(lock, SlowPause(behaviour.faultSeed, sequence), [this] { return !running_.load(); }))
            return;
        break;
    }
    }
    // The cut head goes out even on HEAD requests and ends the answer.
    if (headCut) {
        SendAll(client, HeadCutBytes());
        return;
    }
    // An override result that starts with a status line is sent as the whole response. Any other
    // result becomes the body of a 200 answer.
    if (replaced && replaced->rfind("HTTP/1.1 ", 0) == 0) {
        SendAll(client, *replaced);
        return;
    }
    if (replaced) {
        body = std::move(*replaced);
    } else if (errorCode != 0) {
        status = StatusLine(errorCode);
        if (retryAfter >= 0)
            extraHeaders = "Retry-After: " + std::to_string(retryAfter) + "\r\n";
        body = BusyPage();
    } else if (search && behaviour.blockFrom > 0 && page >= behaviour.blockFrom) {
        if (behaviour.blockByRedirect) {
            status = "302 Found";
            extraHeaders
                = "Location: /firewall/verifycode?url=" + UrlEncode("http://" + request.host + request.target) + "\r\n";
            body = "<html><body>moved</body></html>";
        } else {
            body = VerificationPage();
        }
    } else if (search && behaviour.cookieGate && !HasCookie(request.cookie, kGateCookie)) {
        status = "302 Found";
        extraHeaders = "Location: http://" + request.host + request.target + "\r\nSet-Cookie: " + kGateCookie
            + "; Path=/; HttpOnly\r\n";
        body = "<html><body>moved</body></html>";
    } else if (search && !behaviour.loginCookie.empty() && !HasCookie(request.cookie, behaviour.loginCookie)) {
        // When a login cookie is configured, searches without it go to the login path with the
        // original address encoded, and that path then gets LoginPage.
        status = "302 Found";
        extraHeaders = "Location: /passport/login?url=" + UrlEncode("http://" + request.host + request.target) + "\r\n";
        body = "<html><body>moved</body></html>";
    } else if (request.target == kRulesPath || request.target == std::string(kRulesPath) + ".minisig") {
        if (!behaviour.servesRules) {
            status = "404 Not Found";
            body = "<html><body>404</body></html>";
        } else {
            body = request.target == kRulesPath ? ServedRules(behaviour.tamperedRules) : ServedRulesSignature();
        }
    } else if (request.target.rfind("/firewall/", 0) == 0) {
        body = VerificationPage();
    } else if (request.target.rfind("/passport/", 0) == 0) {
        body = LoginPage();
    } else if (search) {
        // The city code is the host's first label, as "cs" from cs.localhost:8058. A host without
        // a dot is used whole.
        std::string city = request.host.substr(0, request.host.find('.'));
        // A page past the last: what the site shows for this page the one time it has a hiccup.
        const int shownPage = nothingOnce ? LastPage(kind, city, keyword) + 1 : page;
        body = PageBytes(kind, city, shownPage, keyword, request.host, behaviour.drift,
            behaviour.changedFrom > 0 && page >= behaviour.changedFrom, behaviour.relativeLinks);
    } else {
        status = "404 Not Found";
        body = "<html><body>404</body></html>";
    }
    // Content-Length always states the full body, so a cut answer sends 2/5 of it, 4000 of 10000
    // bytes, under a header promising all. HEAD gets the same headers and no body.
    std::string response = "HTTP/1.1 " + status + "\r\n" + extraHeaders
        + "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    if (request.method != "HEAD")
        response.append(body, 0, cut ? body.size() * 2 / 5 : body.size()); // a cut answer then closes
    SendAll(client, response);
}

} // namespace quillmarsh::sample
