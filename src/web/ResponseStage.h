#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the web client does with a response once it has arrived: cookies, redirect target and the
// body as program text.
namespace quillmarsh {

// "name=value; ..." of every Set-Cookie line of a header block, attributes dropped, in order.
std::string CollectSetCookies(std::string_view headerBlock);

// The value of the first line that begins "Location:" (any letter case), after the blanks or tabs
// that may follow the colon, otherwise unchanged; or empty.
std::string ReadLocation(std::string_view headerBlock);

// How long the answer asks the client to wait before asking again: its Retry-After header in
// seconds, or as an HTTP date less `now` (seconds since 1970; a date passed gives 0). Nothing when
// there is no such header or its value is neither.
std::optional<std::int64_t> ReadRetryAfter(std::string_view headerBlock, std::int64_t now);

// The text before the first "=" of a cookie item, without blanks at either end.
std::string CookieName(std::string_view item);

// The sent cookie text with the received one merged in: sent items survive unless empty, a
// deletion ("=deleted"), or replaced by a received item of the same name; received items follow.
std::string MergeCookies(std::string_view sent, std::string_view received);

// A page's zero characters are no text, as a browser drops them: they are left out, and what
// follows them is read as the rest of the page.

// The charset named by the page's first <meta ... charset=...>, or empty.
std::string DetectCharset(std::string_view body);

// The body in `charset` as program text; characters GBK cannot hold become "?". A charset that
// the converter does not know gives the body byte for byte.
std::string DecodeText(std::string_view body, std::string_view charset);

// The body as program text: byte for byte for pages that name no charset, "gbk" or "gb2312";
// decoded for any other. Consumes `body`.
std::string BodyText(std::string&& body);

} // namespace quillmarsh
