#pragma once

#include "collect/NotifyTargets.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

// What one search of a run brought, for a message. Texts UTF-8.
struct SearchResult {
    std::string city;
    std::string keyword;
    bool partTime = false;
    std::int64_t pages = 0;
    std::int64_t fetched = 0;
    std::int64_t failed = 0; // pages not got
    int listed = 0;
    int fresh = 0; // resumes the download folder did not hold before
    int saved = 0;
    int notSaved = 0;
    std::string result; // the search's last status text, without its leading blanks
    int status = 0;     // what the search alone would end the command line with
};

// The day's result: the run's exit status, its searches, and the text a person reads on a phone.
struct RunResult {
    int status = 0;
    std::vector<SearchResult> searches;
    std::string text;
};

// The text: the overall result first ("Quillmarsh 每日搜索：全部完成，新简历 12 份"), then one line a
// search ("北京 会计：新简历 5 份（列出 150 份）", "上海 出纳：采集中断，网站要求验证（第 2 页）"). `title`
// names the searches (a searches file's name); `recovered` says the run ended well after failures.
std::string ResultText(std::string_view title, int status, const std::vector<SearchResult>& searches, bool recovered);

// The most bytes of text each robot takes in one message (WeCom 2,048; DingTalk 20,000; Feishu's
// whole request 20 KB); 0 for no text.
std::size_t TextLimit(RobotKind kind);
// The text within `limit` bytes: whole lines from the top, and a last line that tells how many
// were left out; a single line too long is cut at a character's end.
std::string FitText(std::string_view text, std::size_t limit);

// A message as it goes to a target: the address (a DingTalk robot's with its signature added) and
// the JSON body.
struct NotifyPost {
    std::string url;
    std::string body;
};
// `nowMillis`: the time of sending, milliseconds since 1970, for the signatures.
NotifyPost MakeNotifyPost(const NotifyTarget& target, const RunResult& result, std::int64_t nowMillis);

// The signatures, Base64: DingTalk's HMAC-SHA256 keyed with the secret over "timestamp\nsecret"
// (milliseconds), Feishu's keyed with "timestamp\nsecret" (seconds) over nothing.
std::string DingTalkSign(std::string_view timestamp, std::string_view secret);
std::string FeishuSign(std::string_view timestamp, std::string_view secret);

// curl's own words for a request that went wrong (HttpResponse::detail) as a message adds them:
// "（Could not resolve host: oapi.dingtalk.com）", the cause alone of a connection that failed;
// nothing when there are none, or when they would show the address `url`'s path or query (where a
// robot's key is).
std::string NetworkReason(std::string_view detail, std::string_view url = {});

// How a send goes over the network: the run's proxy, and, for tests, the certificate authorities
// and the wait before the one more try.
struct NotifyNetwork {
    std::string proxy;
    std::string proxyUser;
    std::string proxyPassword;
    std::string caFile;
    std::chrono::milliseconds retryWait {3000};
    int timeoutSeconds = 15;
};

// Sends the result to the target; a target that cannot be reached or answers with an error
// (errcode or code not 0, a status that is no success) is tried once more after
// `network.retryWait`, unless the robot refused the key, secret or keyword (another try would be
// refused alike). Empty when it was taken, else why not (UTF-8, without the address; curl's reason
// for a request that went wrong).
std::string SendNotification(const NotifyTarget& target, const RunResult& result, const NotifyNetwork& network);

// What each target was last told, kept beside the history (never in it: a history held by another
// program or edited by hand changes nothing of it) so that --notify-on failure tells each group of
// its own failures and recoveries, whoever else shares the folder. One line a message that changed
// what its target knows: "<key> <status>", the key a hash of the target's address and what was
// searched, never the address or the secret; a later line of a key holds over an earlier one.
inline constexpr std::string_view kNotifyStateFileName = "通知状态.txt"; // UTF-8
inline constexpr std::string_view kNotifyStateHead = "# Quillmarsh：每个通知地址最后一次收到的退出状态\r\n";

// The key of `target` for what was `searched` (a searches file's path, a search): 32 hexadecimal
// digits.
std::string NotifyStateKey(const NotifyTarget& target, std::string_view searched);
std::string NotifyStateLine(std::string_view key, int status);
// The last status of each key in the file's bytes; lines that are no state are passed over.
std::map<std::string, int> ReadNotifyState(std::string_view bytes);

} // namespace quillmarsh
