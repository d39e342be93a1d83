#pragma once

#include <string>
#include <string_view>

namespace quillmarsh {

// The text a browser shows as a page's own message, joined in page order: the text of the
// elements of its body, without the text of links (<a>…</a>), of the head and its title, of
// scripts, styles, <noscript>, <template>, <textarea> and comments, without attributes, and
// without elements marked `hidden`, styled display:none or visibility:hidden in their own style
// attribute (read with any whitespace and comments), or hidden so by a rule of the page's own
// <style> elements with simple selectors (`tag`, `.class`, `#id`, `tag.class`, `tag#id`, lists of
// them), together with everything inside them. Character references are left as written. `page` is program text
// (GBK): tags are read at character starts only, so no second byte of a character is taken for a
// '<' or a letter of a tag. Linear in the page's length.
std::string ShownText(std::string_view page);

} // namespace quillmarsh
