#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

// The chat robots a run's result can be sent to, told apart by the path of their address.
enum class RobotKind {
    WeCom,    // a WeCom group robot: /cgi-bin/webhook/send
    DingTalk, // a DingTalk custom robot: /robot/send, signed when it has a secret
    Feishu,   // a Feishu (Lark) custom robot: /open-apis/bot/v2/hook/…, signed when it has a secret
    Generic,  // any other address: the figures as JSON
};

// Where a result goes: the robot's address as the service gave it, with its key in it, and the
// secret of a robot that signs. Both are credentials: never shown, logged or kept.
struct NotifyTarget {
    std::string url;
    std::string secret;
    RobotKind kind = RobotKind::Generic;
    int line = 0; // the line of the file it was read from, to name it by
};

// The robot's name and the address's host ("钉钉 oapi.dingtalk.com"), UTF-8: how messages name a
// target without showing its key.
std::string TargetName(const NotifyTarget& target);

struct NotifyTargets {
    std::vector<NotifyTarget> targets;
    std::string error; // UTF-8; names the line, never what it holds. Empty when the file was read.
};

// A file of targets: one a line, an http:// or https:// address and, for a robot that signs, its
// secret as a second word; blank lines and lines starting with "#" are passed over. UTF-8 (its
// byte-order mark passed over), LF or CR LF. The first line that is no target makes the whole file
// an error, as does a file without any target.
NotifyTargets ReadNotifyTargets(std::string_view bytes);

} // namespace quillmarsh
