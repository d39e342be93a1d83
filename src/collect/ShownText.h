#pragma once

#include <string>
#include <string_view>

namespace quillmarsh {

// The text a browser shows as a page's own message, joined in page order: the text of the
// elements of its body, without the text of links (<a>…</a>), of the head and its title, of
// scripts, styles, <noscript>, <template>, <textarea> and comments, without attributes, and
// without elements marked `hidden` or styled display:none in their own style attribute, together
// with everything inside them. Character references are left as written. `page` is program text
// (GBK): tags are read at character starts only, so no second byte of a character is taken for a
// '<' or a letter of a tag. One pass, linear in the page's length.
std::string ShownText(std::string_view page);

} // namespace quillmarsh
