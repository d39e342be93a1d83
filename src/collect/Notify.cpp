#include "collect/Notify.h"

#include "text/TextEncoding.h"
#include "web/HttpRequest.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <thread>

namespace quillmarsh {

namespace {

using Json = nlohmann::ordered_json; // the fields in the order the robots' documents show them

std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string Count(std::int64_t n) { return " " + std::to_string(n) + " "; }

// "北京 会计 兼职": how a line names its search.
std::string Label(const SearchResult& s)
{
    std::string label = s.city;
    if (!s.keyword.empty())
        label += (label.empty() ? "" : " ") + s.keyword;
    if (s.partTime)
        label += " 兼职";
    return label;
}

// A run's text that ended early ("采集中断,网站要求验证(第2页),共采集60份简历！") as a phone shows it:
// "采集中断，网站要求验证（第 2 页）".
std::string EarlyEnd(const std::string& result)
{
    const std::size_t open = result.find("(第");
    const std::size_t close = open == std::string::npos ? open : result.find("页)", open);
    if (close == std::string::npos)
        return result;
    std::string reason = result.substr(0, open);
    for (std::size_t comma; (comma = reason.find(',')) != std::string::npos;)
        reason.replace(comma, 1, "，");
    const std::string page = result.substr(open + 4, close - open - 4);
    return reason + "（第 " + page + " 页）";
}

std::string SearchLine(const SearchResult& s)
{
    const std::string label = Label(s);
    if (label.empty()) // a command line that could not run its searches: why
        return s.result;
    std::string line = label + "：";
    if (s.status == 2)
        return line + EarlyEnd(s.result);
    std::string figures = "列出" + Count(s.listed) + "份";
    if (s.failed > 0)
        figures += "，" + std::to_string(s.failed) + " 页未能取回";
    if (s.notSaved > 0)
        figures += "，" + std::to_string(s.notSaved) + " 份未能保存";
    if (s.status == 130)
        return line + "被停止（" + figures + "）";
    return line + "新简历" + Count(s.fresh) + "份（" + figures + "）";
}

// The length of the longest start of `text` within `limit` bytes that ends at a character's end.
std::size_t Utf8Cut(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

std::string PercentEncoded(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '_'
            || c == '.' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[u >> 4];
            encoded += kHex[u & 15];
        }
    }
    return encoded;
}

std::string HmacBase64(std::string_view key, std::string_view message)
{
    if (sodium_init() < 0)
        return {};
    crypto_auth_hmacsha256_state state;
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    crypto_auth_hmacsha256_final(&state, mac);
    char base64[sodium_base64_ENCODED_LEN(crypto_auth_hmacsha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, mac, sizeof mac, sodium_base64_VARIANT_ORIGINAL);
    return base64;
}

// Codes with which a robot refuses the message for its key, secret, keyword or address: trying
// again changes nothing. WeCom: an invalid webhook key; DingTalk: a keyword, signature or address
// not allowed, a token that does not exist; Feishu: a signature that does not match, an invalid
// token, an address not allowed, a keyword not found.
bool RefusesTheTarget(RobotKind kind, std::int64_t code)
{
    switch (kind) {
    case RobotKind::WeCom:
        return code == 93000 || code == 93004 || code == 93008;
    case RobotKind::DingTalk:
        return code == 310000 || code == 300005 || code == 300001 || code == 300006;
    case RobotKind::Feishu:
        return code == 19021 || code == 19001 || code == 19022 || code == 19024;
    case RobotKind::Generic:
        break;
    }
    return false;
}

// Why an answer is no success (empty for a success), and whether it is a refusal that another try
// would not change.
struct AnswerCheck {
    std::string error;
    bool refused = false;
};

// Why an answer is no success, or nothing: a robot says so in its JSON (errcode, or Feishu's code,
// not 0), any other address by its status; a request that went wrong by curl's own words for it
// after the message ("711 发送请求失败!（Could not resolve host: oapi.dingtalk.com）"), never with the
// target's address.
AnswerCheck CheckAnswer(const NotifyTarget& target, const HttpResponse& response)
{
    if (!response.error.empty())
        return {Utf8FromGbk(response.error) + NetworkReason(response.detail, target.url)};
    const std::string code = response.status.substr(0, 3);
    if (code.size() != 3 || code[0] != '2')
        return {"HTTP " + response.status};
    if (target.kind == RobotKind::Generic)
        return {};
    const Json answer = Json::parse(response.text, nullptr, false);
    const char* field = target.kind == RobotKind::Feishu ? "code" : "errcode";
    if (!answer.is_object() || !answer.contains(field) || !answer[field].is_number_integer())
        return {std::string("回答中没有 ") + field};
    const std::int64_t number = answer[field].get<std::int64_t>();
    if (number == 0)
        return {};
    std::string error = std::string(field) + " " + std::to_string(number);
    const char* message = target.kind == RobotKind::Feishu ? "msg" : "errmsg";
    if (answer.contains(message) && answer[message].is_string()) {
        const std::string text = answer[message].get<std::string>();
        error += "：" + text.substr(0, Utf8Cut(text, 200));
    }
    return {error, RefusesTheTarget(target.kind, number)};
}

} // namespace

std::string NetworkReason(std::string_view detail, std::string_view url)
{
    std::string reason(detail);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    // "Failed to connect to 127.0.0.1 port 80 after 0 ms: Couldn't connect to server": the cause.
    if (reason.rfind("Failed to connect to ", 0) == 0 && reason.rfind(": ") != std::string::npos)
        reason.erase(0, reason.rfind(": ") + 2);
    // Never the address's path or query: a robot's key is in them.
    const std::size_t scheme = url.find("://");
    const std::size_t path = url.find_first_of("/?#", scheme == std::string_view::npos ? 0 : scheme + 3);
    const std::string_view rest = path == std::string_view::npos ? std::string_view() : url.substr(path);
    if (reason.empty() || (rest.size() > 1 && reason.find(rest.substr(1)) != std::string::npos))
        return {};
    reason = reason.substr(0, Utf8Cut(reason, 300));
    return "（" + reason + "）";
}

std::string ResultText(std::string_view title, int status, const std::vector<SearchResult>& searches, bool recovered)
{
    int fresh = 0;
    for (const SearchResult& s : searches)
        fresh += s.fresh;
    const char* overall = "全部完成";
    if (status == 0 && recovered)
        overall = "恢复正常";
    else if (status == 1)
        overall = "有页面未能取回或文件未能保存";
    else if (status == 2)
        overall = "采集中断";
    else if (status == 130)
        overall = "被停止";
    else if (status != 0)
        overall = "未完成";
    std::string text = "Quillmarsh " + std::string(title) + "：" + overall + "，新简历" + Count(fresh) + "份";
    for (const SearchResult& s : searches)
        text += "\n" + SearchLine(s);
    return text;
}

std::size_t TextLimit(RobotKind kind)
{
    switch (kind) {
    case RobotKind::WeCom:
        return 2048;
    case RobotKind::DingTalk:
        return 20000;
    case RobotKind::Feishu:
        return 19000; // the whole request may hold 20 KB: room for the rest of the body
    case RobotKind::Generic:
        break;
    }
    return 0;
}

std::string FitText(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return std::string(text);
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // As many lines as fit with the line that tells the rest.
    for (std::size_t kept = lines.size() - 1; kept > 0; --kept) {
        const std::string rest = "……另有 " + std::to_string(lines.size() - kept) + " 行未列出";
        std::string fitted;
        for (std::size_t i = 0; i < kept; ++i)
            fitted.append(lines[i]).append("\n");
        fitted += rest;
        if (fitted.size() <= limit)
            return fitted;
    }
    return std::string(text.substr(0, Utf8Cut(text, limit)));
}

std::string DingTalkSign(std::string_view timestamp, std::string_view secret)
{
    return HmacBase64(secret, std::string(timestamp) + "\n" + std::string(secret));
}

std::string FeishuSign(std::string_view timestamp, std::string_view secret)
{
    return HmacBase64(std::string(timestamp) + "\n" + std::string(secret), "");
}

NotifyPost MakeNotifyPost(const NotifyTarget& target, const RunResult& result, std::int64_t nowMillis)
{
    NotifyPost post {target.url, {}};
    const std::string text = FitText(result.text, TextLimit(target.kind));
    switch (target.kind) {
    case RobotKind::WeCom:
        post.body = Dump({{"msgtype", "text"}, {"text", {{"content", text}}}});
        break;
    case RobotKind::DingTalk:
        post.body = Dump({{"msgtype", "text"}, {"text", {{"content", text}}}});
        if (!target.secret.empty()) {
            const std::string timestamp = std::to_string(nowMillis);
            post.url += post.url.find('?') == std::string::npos ? '?' : '&';
            post.url += "timestamp=" + timestamp + "&sign=" + PercentEncoded(DingTalkSign(timestamp, target.secret));
        }
        break;
    case RobotKind::Feishu: {
        Json body = Json::object();
        if (!target.secret.empty()) {
            const std::string timestamp = std::to_string(nowMillis / 1000);
            body["timestamp"] = timestamp;
            body["sign"] = FeishuSign(timestamp, target.secret);
        }
        body["msg_type"] = "text";
        body["content"] = {{"text", text}};
        post.body = Dump(body);
        break;
    }
    case RobotKind::Generic: {
        Json searches = Json::array();
        for (const SearchResult& s : result.searches)
            searches.push_back({{"city", s.city}, {"keyword", s.keyword}, {"pages", s.pages}, {"fetched", s.fetched},
                {"failed", s.failed}, {"listed", s.listed}, {"new", s.fresh}, {"saved", s.saved},
                {"result", s.result}});
        post.body = Dump({{"status", result.status}, {"searches", std::move(searches)}});
        break;
    }
    }
    return post;
}

std::string SendNotification(const NotifyTarget& target, const RunResult& result, const NotifyNetwork& network)
{
    AnswerCheck check;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(network.retryWait);
        // Signed anew for each try: a robot refuses an old timestamp.
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        const NotifyPost post = MakeNotifyPost(target, result, now.count());
        HttpRequestOptions options;
        options.url = post.url;
        options.method = HttpMethod::Post;
        options.body = post.body;
        options.headers = "Content-Type: application/json; charset=utf-8";
        options.noRedirect = true;
        options.proxy = network.proxy;
        options.proxyUser = network.proxyUser;
        options.proxyPassword = network.proxyPassword;
        options.timeoutSeconds = network.timeoutSeconds;
        options.caFile = network.caFile;
        check = CheckAnswer(target, HttpRequest(options));
        if (check.error.empty() || check.refused)
            break;
    }
    return check.error;
}

std::string NotifyStateKey(const NotifyTarget& target, std::string_view searched)
{
    unsigned char hash[16];
    const std::string keyed = target.url + '\n' + std::string(searched);
    if (sodium_init() < 0)
        return {};
    crypto_generichash(
        hash, sizeof hash, reinterpret_cast<const unsigned char*>(keyed.data()), keyed.size(), nullptr, 0);
    char hex[2 * sizeof hash + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

std::string NotifyStateLine(std::string_view key, int status)
{
    return std::string(key) + ' ' + std::to_string(status) + "\r\n";
}

std::map<std::string, int> ReadNotifyState(std::string_view bytes)
{
    std::map<std::string, int> state;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t blank = line.find(' ');
        if (blank != 32 || line.substr(0, blank).find_first_not_of("0123456789abcdef") != std::string_view::npos)
            continue;
        const std::string_view status = line.substr(blank + 1);
        if (status.empty() || status.size() > 3 || status.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        state[std::string(line.substr(0, blank))] = std::stoi(std::string(status));
    }
    return state;
}

} // namespace quillmarsh
