/*
 * Reads a file of notification targets into NotifyTarget records and names a target for messages
 * without its key. ReadNotifyTargets strips a leading byte-order mark, splits each line into
 * words, passes over blank and "#" lines, checks each remaining line for control characters, word
 * count, scheme and a full address, then sorts it into a RobotKind by the exact path of its
 * address. The first bad line empties the whole result and leaves an error that names only the
 * line's number.
 */
#include "collect/NotifyTargets.h"

#include "web/WebAddress.h"

#include <algorithm>

namespace quillmarsh {

namespace {

// CR counts as blank, so the CR of a CR LF line just ends the last word and never fails the
// control-character check.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && IsBlank(line[at]))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && !IsBlank(line[at]))
            ++at;
        if (at > start)
            words.push_back(line.substr(start, at - start));
    }
    return words;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
    });
}

RobotKind KindOf(std::string_view path)
{
    if (path == "/cgi-bin/webhook/send")
        return RobotKind::WeCom;
    if (path == "/robot/send")
        return RobotKind::DingTalk;
    // The prefix is 23 characters; a path that is the bare prefix, with nothing after it, stays
    // Generic.
    if (path.substr(0, 23) == "/open-apis/bot/v2/hook/" && path.size() > 23)
        return RobotKind::Feishu;
    return RobotKind::Generic;
}

} // namespace

std::string TargetName(const NotifyTarget& target)
{
    const char* robot = "";
    switch (target.kind) {
    case RobotKind::WeCom:
        robot = "企业微信";
        break;
    case RobotKind::DingTalk:
        robot = "钉钉";
        break;
    case RobotKind::Feishu:
        robot = "飞书";
        break;
    case RobotKind::Generic:
        robot = "网址";
        break;
    }
    return std::string(robot) + " " + AddressAuthority(target.url);
}

NotifyTargets ReadNotifyTargets(std::string_view bytes)
{
    NotifyTargets read;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    // Clears what earlier lines added, so a caller gets either every target or none, with the
    // error.
    auto bad = [&read](int line, std::string_view why) {
        read.targets.clear();
        read.error = "第" + std::to_string(line) + "行" + std::string(why);
        return read;
    };
    int number = 0;
    // `<=` reads a last line without '\n'; after a final '\n' one empty line follows and is
    // skipped, so "a\n" gives line "a" and then an empty line, with `at` ending at 3.
    for (std::size_t at = 0; at <= bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string_view line = bytes.substr(at, end - at);
        at = end + 1;
        ++number;
        const std::vector<std::string_view> words = Words(line);
        // Comment lines are skipped before the control-character check, so only target lines are
        // held to it.
        if (words.empty() || words.front().front() == '#')
            continue;
        if (std::any_of(line.begin(), line.end(),
                [](char c) { return (static_cast<unsigned char>(c) < 0x20 && !IsBlank(c)) || c == 0x7F; }))
            return bad(number, "有控制字符");
        if (words.size() > 2)
            return bad(number, "多于两个词（应为：地址，或者 地址 密钥）");
        NotifyTarget target {std::string(words[0]), words.size() == 2 ? std::string(words[1]) : std::string(),
            RobotKind::Generic, number};
        if (!StartsWithNoCase(target.url, "http://") && !StartsWithNoCase(target.url, "https://"))
            return bad(number, "不是以 http:// 或 https:// 开头的地址");
        const std::string path = AddressPath(target.url);
        if (path.empty() || AddressAuthority(target.url).empty())
            return bad(number, "不是完整的网址");
        target.kind = KindOf(path);
        // A secret is only taken by the robots that sign; any other address with a second word is
        // an error.
        if (!target.secret.empty() && target.kind != RobotKind::DingTalk && target.kind != RobotKind::Feishu)
            return bad(number, "的地址不是钉钉或飞书机器人的地址，不用密钥");
        read.targets.push_back(std::move(target));
    }
    // A file of only blanks and comments is an error too.
    if (read.targets.empty())
        read.error = "文件里没有发送地址";
    return read;
}

} // namespace quillmarsh
