// The file of notification targets, on any bytes. It holds the robots' keys, so what the reader
// says of a bad file is one of its own texts and never a part of the file; what it accepts is an
// http:// or https:// address without blanks or control characters, with a secret only for a
// robot that signs, and each target's message is a JSON body.
#include "collect/Notify.h"
#include "collect/NotifyTargets.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <string_view>

using namespace quillmarsh;

namespace {

constexpr std::string_view kReasons[] = {"有控制字符", "多于两个词（应为：地址，或者 地址 密钥）",
    "不是以 http:// 或 https:// 开头的地址", "不是完整的网址", "的地址不是钉钉或飞书机器人的地址，不用密钥"};

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

bool OwnText(std::string_view error)
{
    if (error == "文件里没有发送地址")
        return true;
    constexpr std::string_view first = "第", line = "行";
    if (error.substr(0, first.size()) != first)
        return false;
    error.remove_prefix(first.size());
    std::size_t digits = 0;
    while (digits < error.size() && error[digits] >= '0' && error[digits] <= '9')
        ++digits;
    if (digits == 0 || error.substr(digits, line.size()) != line)
        return false;
    error.remove_prefix(digits + line.size());
    for (std::string_view reason : kReasons)
        if (error == reason)
            return true;
    return false;
}

bool Clean(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return false;
    return !text.empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const NotifyTargets read = ReadNotifyTargets(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read.error.empty()) {
        Require(read.targets.empty());
        Require(OwnText(read.error));
        return 0;
    }
    Require(!read.targets.empty());
    RunResult result {1, {SearchResult {"北京", "会计", false, 3, 2, 1, 90, 5, 90, 0, "完成", 1}}, "Quillmarsh 搜索"};
    for (const NotifyTarget& target : read.targets) {
        Require(Clean(target.url));
        std::string scheme = target.url.substr(0, 8);
        for (char& c : scheme)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        Require(scheme.rfind("http://", 0) == 0 || scheme == "https://");
        Require(target.secret.empty() || Clean(target.secret));
        Require(target.secret.empty() || target.kind == RobotKind::DingTalk || target.kind == RobotKind::Feishu);
        const NotifyPost post = MakeNotifyPost(target, result, 1700000000000);
        Require(post.url.rfind(target.url, 0) == 0);
        Require(nlohmann::json::accept(post.body));
    }
    return 0;
}
