/*
 * Tests the sending of a run's result to chat robots and to plain web hooks. ReadNotifyTargets
 * turns a file into NotifyTargets, each with a kind taken from its address, and ResultText and
 * FitText build the message text. MakeNotifyPost turns a target and a RunResult into a URL and a
 * JSON body, signed for DingTalk and Feishu when a secret is given. SendNotification posts that
 * under a NotifyNetwork. Here it talks to a loopback Robot that checks each request as its service
 * would and answers with that service's codes, so retries, refusals, proxies and certificate
 * checks can be seen from both ends.
 */
#include "collect/Notify.h"
#include "collect/NotifyTargets.h"

#include "support/RawServer.h"
#include "support/TlsServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <string>

#ifndef _WIN32
#include "support/ChildProcess.h"
#include "support/Tinyproxy.h"
#endif

using namespace quillmarsh;
using testing_support::RawServer;
using Json = nlohmann::json;

TEST(ReadNotifyTargets, OneTargetALineAndTheKindByItsPath)
{
    // A leading UTF-8 byte order mark, '#' comment lines and blank lines are skipped, and
    // surrounding spaces and tabs are trimmed. A second word becomes the secret. Each target keeps
    // its line number, counted over all lines with comments and blanks included.
    const NotifyTargets read = ReadNotifyTargets("\xEF\xBB\xBF# 每日结果\r\n"
                                                 "\r\n"
                                                 "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=abc\r\n"
                                                 "  https://oapi.dingtalk.com/robot/send?access_token=t1\tSECd  \n"
                                                 "https://oapi.dingtalk.com/robot/send?access_token=t2\n"
                                                 "HTTPS://open.feishu.cn/open-apis/bot/v2/hook/uuid-1 fsecret\n"
                                                 "http://127.0.0.1:9000/hooks/quillmarsh\n"
                                                 "#http://commented.example/\n"
                                                 "http://example.com/robot/send/more");
    ASSERT_EQ(read.error, "");
    struct Expected {
        std::string url, secret;
        RobotKind kind;
        int line;
    } expected[] = {
        {"https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=abc", "", RobotKind::WeCom, 3},
        {"https://oapi.dingtalk.com/robot/send?access_token=t1", "SECd", RobotKind::DingTalk, 4},
        {"https://oapi.dingtalk.com/robot/send?access_token=t2", "", RobotKind::DingTalk, 5},
        {"HTTPS://open.feishu.cn/open-apis/bot/v2/hook/uuid-1", "fsecret", RobotKind::Feishu, 6},
        {"http://127.0.0.1:9000/hooks/quillmarsh", "", RobotKind::Generic, 7},
        {"http://example.com/robot/send/more", "", RobotKind::Generic, 9},
    };
    // The scheme's case is kept as written, and the kind goes by path: the last line's path only
    // starts with the DingTalk one and stays Generic, as does the loopback hook.
    ASSERT_EQ(read.targets.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(read.targets[i].url, expected[i].url);
        EXPECT_EQ(read.targets[i].secret, expected[i].secret);
        EXPECT_EQ(read.targets[i].kind, expected[i].kind) << i;
        EXPECT_EQ(read.targets[i].line, expected[i].line);
    }
    // TargetName gives the kind's label with host and port only, leaving out the path and query
    // that carry keys.
    EXPECT_EQ(TargetName(read.targets[1]), "钉钉 oapi.dingtalk.com");
    EXPECT_EQ(TargetName(read.targets[4]), "网址 127.0.0.1:9000");
}

// A file that is no list of targets is refused whole, and what it says never names the line's
// words: they hold the robots' keys.
TEST(ReadNotifyTargets, RefusesAFileThatIsNoListOfTargets)
{
    // The cases cover a file with no targets, a missing or non-http scheme, three words on a line,
    // a secret on an address that takes none, an address without a host, and a control byte. Each
    // message names only the line number.
    struct Case {
        std::string bytes, error;
    } cases[] = {
        {"", "文件里没有发送地址"},
        {"# only a comment\n\n", "文件里没有发送地址"},
        {"https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=k1\nqyapi.weixin.qq.com/key=k2\n",
            "第2行不是以 http:// 或 https:// 开头的地址"},
        {"ftp://example.com/k3", "第1行不是以 http:// 或 https:// 开头的地址"},
        {"https://oapi.dingtalk.com/robot/send?access_token=k4 SEC1 SEC2",
            "第1行多于两个词（应为：地址，或者 地址 密钥）"},
        {"https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=k5 SECk5",
            "第1行的地址不是钉钉或飞书机器人的地址，不用密钥"},
        {"http://x/k6 SEC", "第1行的地址不是钉钉或飞书机器人的地址，不用密钥"},
        {"http:// k7", "第1行不是完整的网址"},
        {"https://oapi.dingtalk.com/robot/send?access_token=k8\x01", "第1行有控制字符"},
    };
    // Each bad line holds a lowercase k in its key while none of the expected messages does, so
    // the find below proves the error quotes nothing from the line. A bad line also drops the
    // valid lines before it.
    for (const Case& c : cases) {
        const NotifyTargets read = ReadNotifyTargets(c.bytes);
        EXPECT_EQ(read.error, c.error) << c.bytes;
        EXPECT_TRUE(read.targets.empty());
        EXPECT_EQ(read.error.find("k"), std::string::npos) << read.error;
    }
}

// Computed apart from this program, with Python's hmac and base64.
TEST(RobotSignatures, KnownValues)
{
    // DingTalk's timestamp is in milliseconds and Feishu's is in seconds. The first pair of each
    // reappears in MakeNotifyPost's expected requests below.
    EXPECT_EQ(DingTalkSign("1700000000000", "SEC0123456789abcdef"), "TSZbRFUuvaSQaRKUpF970OPCb2/LcQAP3wOvwZIzBZk=");
    EXPECT_EQ(DingTalkSign("1765605600123", "SECc3f1e0a9b8d7"), "e8ugsAWnWIbeNHDChMT5NymMCbiIQD06NTQfjU5dn8M=");
    EXPECT_EQ(FeishuSign("1700000000", "qwerty"), "713v80U+iHhee2ocrVj+a48R0cezAu2E0KypibjkvrU=");
    EXPECT_EQ(FeishuSign("1765605600", "Zx9-secret_key"), "D5Chhr1Z80+Z88ZGVaqT1q5on5JHmDjAnfxtPzyONg1=");
}

namespace {

// Builds one search of five pages: fetched is what the failed pages leave, saved always equals
// listed, and the default result text is that of a finished search.
SearchResult Search(std::string city, std::string keyword, int listed, int fresh, int status = 0,
    std::string result = "采集简历完成共采集150份简历！", std::int64_t failed = 0)
{
    SearchResult s;
    s.city = std::move(city);
    s.keyword = std::move(keyword);
    s.pages = 5;
    s.fetched = 5 - failed;
    s.failed = failed;
    s.listed = listed;
    s.fresh = fresh;
    s.saved = listed;
    s.result = std::move(result);
    s.status = status;
    return s;
}

} // namespace

// The first line gives the run's state from status and the sum of new resumes, 5 + 7 = 12 in the
// first case. Status 0 means done, or recovered when flagged; 1 means pages or files missing; 2
// means interrupted; 130 means stopped. Each search follows on its own line. A finished one shows
// new and listed counts, with failed pages and unsaved files added. An interrupted or stopped one
// shows its state, with the interrupted page taken from its result text. A part-time search
// without a keyword gets the part-time label.
TEST(ResultText, TheOverallResultThenALineASearch)
{
    SearchResult partTime = Search("武汉", "", 30, 0, 1, "采集简历完成共采集30份简历！(2页未能取回)", 2);
    partTime.partTime = true;
    partTime.notSaved = 1;
    SearchResult stopped = Search("长沙", "文员", 20, 0, 130, "采集已停止,共采集20份简历！");
    struct Case {
        const char* name;
        int status;
        std::vector<SearchResult> searches;
        bool recovered;
        std::string text;
    } cases[] = {
        {"all done", 0, {Search("北京", "会计", 150, 5), Search("上海", "出纳", 60, 7)}, false,
            "Quillmarsh 每日搜索：全部完成，新简历 12 份\n北京 会计：新简历 5 份（列出 150 份）\n"
            "上海 出纳：新简历 7 份（列出 60 份）"},
        {"recovered", 0, {Search("北京", "会计", 150, 5)}, true,
            "Quillmarsh 每日搜索：恢复正常，新简历 5 份\n北京 会计：新简历 5 份（列出 150 份）"},
        {"ended early", 2,
            {Search("北京", "会计", 150, 5),
                Search("上海", "出纳", 30, 2, 2, "采集中断,网站要求验证(第2页),共采集30份简历！")},
            false,
            "Quillmarsh 每日搜索：采集中断，新简历 7 份\n北京 会计：新简历 5 份（列出 150 份）\n"
            "上海 出纳：采集中断，网站要求验证（第 2 页）"},
        {"pages and files missing, part-time, no keyword", 1, {partTime}, false,
            "Quillmarsh 每日搜索：有页面未能取回或文件未能保存，新简历 0 份\n"
            "武汉 兼职：新简历 0 份（列出 30 份，2 页未能取回，1 份未能保存）"},
        {"stopped", 130, {stopped}, false, "Quillmarsh 每日搜索：被停止，新简历 0 份\n长沙 文员：被停止（列出 20 份）"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResultText("每日搜索", c.status, c.searches, c.recovered), c.text) << c.name;
}

TEST(FitText, WholeLinesWithinTheLimit)
{
    const std::string line = "一二三四五六七八九十"; // 30 bytes; "……另有 1 行未列出" takes 27
    // The text is 7 + 30 + 1 + 30 + 1 + 30 = 99 bytes. At 98 the last line gives way to the note:
    // 69 + 27 = 96. At 95, two lines plus the note would be 96, so one line stays: 38 + 27 = 65.
    // At 64 that 65 no longer fits, so only the title remains, with the note for 3 lines, 34
    // bytes. At 33 even that is too long, so the text is cut to 31 bytes, ending on the last whole
    // character.
    const std::string text = "标题\n" + line + "\n" + line + "\n" + line;
    struct Case {
        std::size_t limit;
        std::string fitted;
    } cases[] = {
        {text.size(), text},
        {text.size() - 1, "标题\n" + line + "\n" + line + "\n……另有 1 行未列出"},
        {95, "标题\n" + line + "\n……另有 2 行未列出"},
        {64, "标题\n……另有 3 行未列出"},
        // not even the first line and the rest: cut at a character's end
        {33, "标题\n一二三四五六七八"},
        {5, "标"},
        {0, ""},
    };
    // Every result must stay within its limit, down to 0, which gives an empty text.
    for (const Case& c : cases) {
        const std::string fitted = FitText(text, c.limit);
        EXPECT_EQ(fitted, c.fitted) << c.limit;
        EXPECT_LE(fitted.size(), c.limit);
    }
    // WeCom's 2048 and DingTalk's 20000 match what the loopback robot checks on the text. Feishu's
    // limit only has to stay within 20000, since that robot caps the whole body at 20 KiB.
    EXPECT_EQ(TextLimit(RobotKind::WeCom), 2048u);
    EXPECT_EQ(TextLimit(RobotKind::DingTalk), 20000u);
    EXPECT_LE(TextLimit(RobotKind::Feishu), 20000u);
}

TEST(MakeNotifyPost, EachRobotsBody)
{
    // Status 2 and the given text. The searches matter only to the generic body, which sends
    // counts instead of the text.
    RunResult result {
        2, {Search("北京", "会计", 150, 5), Search("上海", "出纳", 30, 2, 2, "采集中断")}, "结果\n第二行"};
    struct Case {
        const char* name;
        NotifyTarget target;
        std::string url, body;
    } cases[] = {
        {"WeCom", {"http://h/cgi-bin/webhook/send?key=K", "", RobotKind::WeCom, 1},
            "http://h/cgi-bin/webhook/send?key=K", R"({"msgtype":"text","text":{"content":"结果\n第二行"}})"},
        {"DingTalk", {"http://h/robot/send?access_token=T", "", RobotKind::DingTalk, 1},
            "http://h/robot/send?access_token=T", R"({"msgtype":"text","text":{"content":"结果\n第二行"}})"},
        {"DingTalk signed", {"http://h/robot/send?access_token=T", "SEC0123456789abcdef", RobotKind::DingTalk, 1},
            "http://h/robot/send?access_token=T&timestamp=1700000000000&sign="
            "TSZbRFUuvaSQaRKUpF970OPCb2%2FLcQAP3wOvwZIzBZk%3D",
            R"({"msgtype":"text","text":{"content":"结果\n第二行"}})"},
        {"Feishu", {"http://h/open-apis/bot/v2/hook/u", "", RobotKind::Feishu, 1}, "http://h/open-apis/bot/v2/hook/u",
            R"({"msg_type":"text","content":{"text":"结果\n第二行"}})"},
        {"Feishu signed", {"http://h/open-apis/bot/v2/hook/u", "qwerty", RobotKind::Feishu, 1},
            "http://h/open-apis/bot/v2/hook/u",
            R"({"timestamp":"1700000000","sign":"713v80U+iHhee2ocrVj+a48R0cezAu2E0KypibjkvrU=","msg_type":"text",)"
            R"("content":{"text":"结果\n第二行"}})"},
        {"any other address", {"http://h/hook", "", RobotKind::Generic, 1}, "http://h/hook",
            R"({"status":2,"searches":[{"city":"北京","keyword":"会计","pages":5,"fetched":5,"failed":0,"listed":150,)"
            R"("new":5,"saved":150,"result":"采集简历完成共采集150份简历！"},{"city":"上海","keyword":"出纳","pages":5,)"
            R"("fetched":5,"failed":0,"listed":30,"new":2,"saved":30,"result":"采集中断"}]})"},
    };
    // With the fixed time 1700000000000 ms, signed DingTalk appends timestamp and sign to the
    // query with '/' and '=' percent-encoded. Signed Feishu puts the timestamp in seconds and the
    // sign ahead of the message in the body. WeCom and unsigned robots keep the URL as given.
    for (const Case& c : cases) {
        const NotifyPost post = MakeNotifyPost(c.target, result, 1700000000000);
        EXPECT_EQ(post.url, c.url) << c.name;
        EXPECT_EQ(post.body, c.body) << c.name;
    }
}

namespace {

// A robot on loopback that checks a message as its service does: the path, the body's shape, the
// size of the text and, with a secret, the signature (computed with Python's hmac) and its
// timestamp. It answers as the service answers; the first `refuse` messages are refused whatever
// they hold.
struct Robot {
    RobotKind kind;
    std::string secret;
    int refuse = 0;              // the first so many messages are answered with `refuseWith`
    std::int64_t refuseWith = 0; // 0: a code of a passing fault (a robot that is busy)
    std::string refuseText = "refused";
    // Counts every request the handler receives, refused or accepted; the tests read it to count
    // tries.
    std::atomic<int> seen {0};
};

#ifndef _WIN32
// Base64 of the HMAC-SHA256 of message under key, computed by a python3 child process, which gives
// a value worked out apart from the code under test. The trailing newline from print is stripped.
std::string PythonSign(const std::string& key, const std::string& message)
{
    const testing_support::ChildOutcome out = testing_support::RunChild("/usr/bin/python3",
        {"-c",
            "import base64,hashlib,hmac,sys;"
            "print(base64.b64encode(hmac.new(sys.argv[1].encode(),sys.argv[2].encode(),hashlib.sha256).digest())"
            ".decode())",
            key, message});
    std::string sign = out.output;
    while (!sign.empty() && (sign.back() == '\n' || sign.back() == '\r'))
        sign.pop_back();
    return sign;
}
#endif

// Finds the first "name=" in the request target and returns the value up to the next '&' or the
// end, percent-decoded, so sign=ab%2Fc gives ab/c. An absent name gives an empty string.
std::string QueryValue(const std::string& target, const std::string& name)
{
    const std::size_t at = target.find(name + "=");
    if (at == std::string::npos)
        return {};
    const std::size_t end = target.find('&', at);
    std::string value
        = target.substr(at + name.size() + 1, end == std::string::npos ? end : end - at - name.size() - 1);
    std::string decoded;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            decoded += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += value[i];
        }
    }
    return decoded;
}

// Why the robot refuses the message, or nothing.
std::string Check(Robot& robot, const std::string& request)
{
    // The method runs up to the first space and the target up to the next; the body is everything
    // after the first blank line.
    const std::size_t space = request.find(' ');
    const std::string method = request.substr(0, space);
    const std::string target = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
    const std::string path = target.substr(0, target.find('?'));
    const std::size_t headEnd = request.find("\r\n\r\n");
    const std::string body = request.substr(headEnd + 4);
    if (method != "POST")
        return "not a POST";
    if (request.find("Content-Type: application/json") == std::string::npos)
        return "not JSON";
    // Parsing without exceptions yields a discarded value on bad JSON, which is no object and so
    // is refused here.
    const Json json = Json::parse(body, nullptr, false);
    if (!json.is_object())
        return "body is no JSON object";
    const long long now
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    switch (robot.kind) {
    case RobotKind::WeCom:
    case RobotKind::DingTalk: {
        if (path != (robot.kind == RobotKind::WeCom ? "/cgi-bin/webhook/send" : "/robot/send"))
            return "path";
        // WeCom and DingTalk bodies must hold exactly the two keys msgtype and text.
        if (json.size() != 2 || json.value("msgtype", "") != "text" || !json["text"].is_object()
            || !json["text"]["content"].is_string())
            return "shape";
        const std::size_t size = json["text"]["content"].get<std::string>().size();
        if (size > (robot.kind == RobotKind::WeCom ? 2048u : 20000u))
            return "content too long";
        // DingTalk's signature puts a timestamp in milliseconds in the query, within an hour of
        // now. The sign is the HMAC, under the secret, of timestamp, newline and secret. Without
        // python3, only the timestamp is checked.
        if (robot.kind == RobotKind::DingTalk && !robot.secret.empty()) {
            const std::string timestamp = QueryValue(target, "timestamp");
            if (timestamp.empty() || std::llabs(std::stoll(timestamp) / 1000 - now) > 3600)
                return "timestamp";
#ifndef _WIN32
            if (QueryValue(target, "sign") != PythonSign(robot.secret, timestamp + "\n" + robot.secret))
                return "sign not match";
#endif
        }
        return {};
    }
    case RobotKind::Feishu: {
        if (path.rfind("/open-apis/bot/v2/hook/", 0) != 0)
            return "path";
        if (body.size() > 20 * 1024)
            return "body too large";
        if (json.value("msg_type", "") != "text" || !json["content"].is_object()
            || !json["content"]["text"].is_string())
            return "shape";
        // Feishu carries timestamp (seconds, as a string) and sign in the body. Unlike DingTalk's,
        // its HMAC is keyed with timestamp, newline and secret over an empty message.
        if (!robot.secret.empty()) {
            if (!json.contains("timestamp") || !json["timestamp"].is_string() || !json.contains("sign"))
                return "no signature";
            const std::string timestamp = json["timestamp"];
            if (std::llabs(std::stoll(timestamp) - now) > 3600)
                return "timestamp";
#ifndef _WIN32
            if (json["sign"] != PythonSign(timestamp + "\n" + robot.secret, ""))
                return "sign not match";
#endif
        }
        return {};
    }
    // Any other address gets the counts, not the text: status and every search's six counts must
    // be integers.
    case RobotKind::Generic:
        if (!json["status"].is_number_integer() || !json["searches"].is_array())
            return "shape";
        for (const Json& s : json["searches"])
            for (const char* number : {"pages", "fetched", "failed", "listed", "new", "saved"})
                if (!s[number].is_number_integer())
                    return "shape";
        return {};
    }
    return "?";
}

RawServer::Handler RobotHandler(Robot& robot)
{
    // The check runs on every request even when the request is then refused, and seen counts each
    // one. The first `refuse` requests get refuseText and refuseWith, or, when that is 0, 11232
    // for Feishu and -1 for the others.
    return [&robot](RawServer::Socket socket, const std::string& request) {
        std::string why = Check(robot, request);
        // A message the robot cannot check is refused as a signature that does not match.
        std::int64_t code = robot.kind == RobotKind::Feishu ? 19021 : 310000;
        if (robot.seen++ < robot.refuse) {
            why = robot.refuseText;
            code = robot.refuseWith != 0 ? robot.refuseWith : robot.kind == RobotKind::Feishu ? 11232 : -1;
        }
        std::string answer;
        // Feishu answers with code and msg, and WeCom and DingTalk with errcode and errmsg, all
        // under 200 OK. Only the generic hook signals refusal with 400 and plain text.
        if (robot.kind == RobotKind::Feishu)
            answer = why.empty() ? R"({"code":0,"msg":"success"})" : Json {{"code", code}, {"msg", why}}.dump();
        else if (robot.kind == RobotKind::Generic)
            answer = why.empty() ? "ok" : why;
        else
            answer = why.empty() ? R"({"errcode":0,"errmsg":"ok"})" : Json {{"errcode", code}, {"errmsg", why}}.dump();
        const std::string status = why.empty() || robot.kind != RobotKind::Generic ? "200 OK" : "400 Bad Request";
        RawServer::Send(socket,
            "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: "
                + std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
    };
}

// Each search gets its own keyword, so lines differ. 2000 searches make a text longer than any
// robot's limit, so it must be cut to the robot's size.
RunResult LongResult(int searches)
{
    RunResult result;
    for (int i = 0; i < searches; ++i)
        result.searches.push_back(Search("北京", "会计" + std::to_string(i), 150, 5));
    result.text = ResultText("每日搜索", 0, result.searches, false);
    return result;
}

NotifyNetwork Quick()
{
    NotifyNetwork network;
    // A 50 ms wait between tries keeps the retry tests short; the test of an unreachable robot
    // checks that at least this much time passes.
    network.retryWait = std::chrono::milliseconds(50);
    network.timeoutSeconds = 10;
    return network;
}

} // namespace

// Each robot takes the message it checks: its body, its signature, a text cut to its size.
TEST(SendNotification, EachRobotTakesItsMessage)
{
    struct Case {
        const char* name;
        RobotKind kind;
        std::string path, secret;
    } cases[] = {
        {"WeCom", RobotKind::WeCom, "/cgi-bin/webhook/send?key=k", ""},
        {"DingTalk", RobotKind::DingTalk, "/robot/send?access_token=t", ""},
        {"DingTalk signed", RobotKind::DingTalk, "/robot/send?access_token=t", "SECabc/+=def"},
        {"Feishu", RobotKind::Feishu, "/open-apis/bot/v2/hook/u-1", ""},
        {"Feishu signed", RobotKind::Feishu, "/open-apis/bot/v2/hook/u-1", "fs+/=secret"},
        {"any other address", RobotKind::Generic, "/hooks/q", ""},
    };
    for (const Case& c : cases) {
        for (int searches : {2, 2000}) { // a long run's text goes cut to the robot's size
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(searches));
            Robot robot {c.kind, c.secret};
            RawServer server(RobotHandler(robot));
            // Secrets with '/', '+' and '=' must survive the file's second word and the query's
            // percent-encoding. With one try expected, each message must pass the robot's checks
            // the first time.
            const NotifyTargets read = ReadNotifyTargets(server.Url(c.path) + " " + c.secret);
            ASSERT_EQ(read.error, "");
            ASSERT_EQ(read.targets.front().kind, c.kind);
            EXPECT_EQ(SendNotification(read.targets.front(), LongResult(searches), Quick()), "");
            EXPECT_EQ(robot.seen, 1);
        }
    }
}

// A robot that is busy, a robot that is busy once, and one that is down: tried once more, then
// the reason.
TEST(SendNotification, TriedOnceMoreThenTheReason)
{
    struct Case {
        const char* name;
        RobotKind kind;
        std::string path;
        int refuse;
        std::string error;
    } cases[] = {
        {"WeCom is busy", RobotKind::WeCom, "/cgi-bin/webhook/send?key=k", 5, "errcode -1：refused"},
        {"DingTalk is busy once", RobotKind::DingTalk, "/robot/send?access_token=t", 1, ""},
        {"Feishu is busy", RobotKind::Feishu, "/open-apis/bot/v2/hook/u", 5, "code 11232：refused"},
        {"another address refuses", RobotKind::Generic, "/hook", 5, "HTTP 400 Bad Request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // refuse 5 with refuseWith 0 answers with the passing-fault code, so each target is tried
        // twice. The busy robots give their code and words, the one busy once succeeds, and the
        // generic hook gives the HTTP status line.
        Robot robot {c.kind, "", c.refuse};
        RawServer server(RobotHandler(robot));
        NotifyTarget target {server.Url(c.path), "", c.kind, 1};
        EXPECT_EQ(SendNotification(target, LongResult(1), Quick()), c.error);
        EXPECT_EQ(robot.seen, 2);
    }
    // Nobody listens: curl's reason, never the address's path.
    NotifyTarget down {
        "http://127.0.0.1:" + std::to_string(RawServer::ClosedPort()) + "/hook/KEY-1", "", RobotKind::Generic, 1};
    // The closed port makes the connection fail. The elapsed time shows the retry wait was taken,
    // and the error begins with its fixed prefix and carries curl's cause in full-width brackets,
    // never the KEY-1 from the path.
    const auto before = std::chrono::steady_clock::now();
    const std::string error = SendNotification(down, LongResult(1), Quick());
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
    EXPECT_EQ(error.rfind("711 ", 0), 0u) << error;
    EXPECT_NE(error.find("（Couldn't connect to server）"), std::string::npos) << error;
    EXPECT_EQ(error.find("KEY-1"), std::string::npos) << error;
}

// A robot that refuses the key, the secret or the keyword is not asked again: another try would be
// refused alike. Its words are cut to a length on a character's end.
TEST(SendNotification, ARefusedKeyIsNotTriedAgain)
{
    struct Case {
        const char* name;
        RobotKind kind;
        std::string path;
        std::int64_t code;
        std::string error;
    } cases[] = {
        {"WeCom, a wrong key", RobotKind::WeCom, "/cgi-bin/webhook/send?key=k", 93000, "errcode 93000：refused"},
        {"DingTalk, no keyword", RobotKind::DingTalk, "/robot/send?access_token=t", 310000, "errcode 310000：refused"},
        {"DingTalk, a token that is gone", RobotKind::DingTalk, "/robot/send?access_token=t", 300005,
            "errcode 300005：refused"},
        {"Feishu, a wrong secret", RobotKind::Feishu, "/open-apis/bot/v2/hook/u", 19021, "code 19021：refused"},
        {"Feishu, a wrong token", RobotKind::Feishu, "/open-apis/bot/v2/hook/u", 19001, "code 19001：refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A nonzero refuseWith answers each try with that service code, which SendNotification
        // takes as final: one request, and the error quotes the code and words.
        Robot robot {c.kind, "", 5, c.code};
        RawServer server(RobotHandler(robot));
        EXPECT_EQ(SendNotification({server.Url(c.path), "", c.kind, 1}, LongResult(1), Quick()), c.error);
        EXPECT_EQ(robot.seen, 1);
    }
    // A signature the robot cannot match.
    Robot strict {RobotKind::DingTalk, "SECright"};
    RawServer server(RobotHandler(strict));
    const std::string error = SendNotification(
        {server.Url("/robot/send?access_token=t"), "SECwrong", RobotKind::DingTalk, 1}, LongResult(1), Quick());
#ifndef _WIN32
    EXPECT_EQ(error, "errcode 310000：sign not match");
#endif
    EXPECT_EQ(strict.seen, 1);
    // Long words of the robot, cut within 200 bytes on a character's end (each 中 is three).
    Robot wordy {RobotKind::WeCom, "", 5, 93000, std::string(1, 'x') + std::string(3 * 100, '\0')};
    for (std::size_t i = 1; i < wordy.refuseText.size(); i += 3)
        wordy.refuseText.replace(i, 3, "中");
    RawServer wordyServer(RobotHandler(wordy));
    EXPECT_EQ(SendNotification(
                  {wordyServer.Url("/cgi-bin/webhook/send?key=k"), "", RobotKind::WeCom, 1}, LongResult(1), Quick()),
        "errcode 93000：x" + std::string(wordy.refuseText, 1, 198));
}

// curl's words for a request that went wrong, as a message adds them: the cause, never the
// address's path or query.
TEST(NetworkReason, CurlsWordsWithoutTheKey)
{
    // A connect failure is cut to its cause, and other details are kept whole in full-width
    // brackets. An empty detail, or one that quotes the URL's path and query, gives nothing.
    const std::string url = "https://oapi.dingtalk.com/robot/send?access_token=TOKEN";
    struct Case {
        std::string detail, reason;
    } cases[] = {
        {"Failed to connect to 127.0.0.1 port 80 after 0 ms: Couldn't connect to server",
            "（Couldn't connect to server）"},
        {"Could not resolve host: oapi.dingtalk.com", "（Could not resolve host: oapi.dingtalk.com）"},
        {"SSL certificate problem: self-signed certificate", "（SSL certificate problem: self-signed certificate）"},
        {"Operation timed out after 15001 milliseconds with 0 bytes received",
            "（Operation timed out after 15001 milliseconds with 0 bytes received）"},
        {"", ""},
        {"Malformed: robot/send?access_token=TOKEN", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetworkReason(c.detail, url), c.reason) << c.detail;
}

// With a proxy, the message goes through it.
TEST(SendNotification, ThroughTheRunsProxy)
{
#ifdef _WIN32
    GTEST_SKIP() << "the proxy server of the test is a Linux program";
#else
    Robot robot {RobotKind::Generic, ""};
    std::string seen;
    // Records the request as the robot got it, then answers through a fresh handler for the same
    // robot.
    RawServer server([&](RawServer::Socket socket, const std::string& request) {
        seen = request;
        RobotHandler(robot)(socket, request);
    });
    // A proxy demanding basic authentication. A Via header on the request shows it passed through,
    // and a wrong password makes the send fail.
    testing_support::Tinyproxy proxy("BasicAuth user secret");
    ASSERT_TRUE(proxy.Started());
    NotifyNetwork network = Quick();
    network.proxy = proxy.Address();
    network.proxyUser = "user";
    network.proxyPassword = "secret";
    EXPECT_EQ(SendNotification({server.Url("/hook"), "", RobotKind::Generic, 1}, LongResult(1), network), "");
    EXPECT_NE(seen.find("Via: "), std::string::npos) << seen;
    network.proxyPassword = "wrong";
    EXPECT_NE(SendNotification({server.Url("/hook"), "", RobotKind::Generic, 1}, LongResult(1), network), "");
#endif
}

// An https:// address is sent to with the site's certificate checked: an authority the request
// does not trust is refused.
TEST(SendNotification, HttpsWithTheCertificateChecked)
{
#ifdef _WIN32
    GTEST_SKIP() << "under Wine the https servers are started around the suite and answer with a body of their own";
#endif
    // The test server's certificate comes from its own authority. Naming that CA file lets the
    // send succeed, while the system's authorities refuse it.
    testing_support::TlsServer server(R"({"ok":true})");
    ASSERT_TRUE(server.Start()) << server.Error();
    const NotifyTarget target {server.Url("/hooks/q"), "", RobotKind::Generic, 1};
    NotifyNetwork trusting = Quick();
    trusting.caFile = server.CaFile().string();
    EXPECT_EQ(SendNotification(target, LongResult(1), trusting), "");
    EXPECT_NE(SendNotification(target, LongResult(1), Quick()), "") << "the system's authorities do not know it";
}
