#include "collect/ShownText.h"

#include "text/GbkTable.h"
#include "web/HeaderText.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillmarsh {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
    return lower;
}

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements whose content is text up to their own end tag, with no markup in it, and which a
// browser does not show as the page's message.
bool IsHiddenRawText(std::string_view name)
{
    return IsOneOf(name, {"script", "style", "title", "textarea", "noscript", "xmp", "iframe", "noembed", "noframes"});
}

// Elements that never hold anything: they have no end tag.
bool IsVoid(std::string_view name)
{
    return IsOneOf(name,
        {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr",
            "keygen", "basefont", "bgsound", "frame"});
}

// What a head holds; any other start tag ends an open head, as a browser ends it.
bool BelongsInHead(std::string_view name)
{
    return IsOneOf(
        name, {"meta", "link", "title", "script", "style", "base", "noscript", "template", "basefont", "bgsound"});
}

// Elements that end an open paragraph as they start.
bool EndsParagraph(std::string_view name)
{
    return IsOneOf(name,
        {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl", "dd", "dt",
            "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header",
            "hgroup", "hr", "li", "main", "menu", "nav", "ol", "p", "pre", "section", "table", "ul"});
}

// Elements that end an open element of their own name when it is the innermost one.
bool EndsItsOwnKind(std::string_view name)
{
    return IsOneOf(name, {"li", "dt", "dd", "option", "tr", "td", "th", "a"});
}

// Elements past which an open paragraph is out of reach of a new block.
bool BoundsParagraphs(std::string_view name)
{
    return IsOneOf(name, {"button", "table", "td", "th", "caption", "template", "applet", "marquee", "object", "html"});
}

// The text with its CSS comments (/* … */) left out. '/' and '*' are never a byte of a double-byte
// character, so the cuts fall between characters.
std::string WithoutComments(std::string_view css)
{
    std::string out;
    std::size_t at = 0;
    while (at < css.size()) {
        const std::size_t open = css.find("/*", at);
        out.append(css.substr(at, open == std::string_view::npos ? std::string_view::npos : open - at));
        if (open == std::string_view::npos)
            break;
        const std::size_t close = css.find("*/", open + 2);
        at = close == std::string_view::npos ? css.size() : close + 2;
        out += ' '; // a comment separates what stands either side of it
    }
    return out;
}

std::string_view TrimSpace(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool EqualsNoCase(std::string_view text, std::string_view word)
{
    return text.size() == word.size() && header::StartsWithNoCase(text, word);
}

// What CSS declarations (a style attribute's, or a rule's between its braces) say of showing what
// they style, read with any whitespace and comments; the last value of a property counts.
struct Showing {
    bool hides = false; // display:none or visibility:hidden, with !important or not
    bool shows = false; // display set to anything but none, and not hidden
};

Showing ReadDeclarations(std::string_view declarations)
{
    const std::string text = WithoutComments(declarations);
    std::string_view rest = text;
    std::optional<std::string_view> display;
    std::optional<std::string_view> visibility;
    // ';', ':' and '!' are never a byte of a double-byte character, so the cuts fall between characters.
    while (!rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view declaration = rest.substr(0, semicolon);
        rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view property = TrimSpace(declaration.substr(0, colon));
        std::string_view value = declaration.substr(colon + 1);
        value = TrimSpace(value.substr(0, value.find('!')));
        if (EqualsNoCase(property, "display"))
            display = value;
        else if (EqualsNoCase(property, "visibility"))
            visibility = value;
    }
    Showing showing;
    showing.hides = (display && EqualsNoCase(*display, "none")) || (visibility && EqualsNoCase(*visibility, "hidden"));
    showing.shows = !showing.hides && display.has_value();
    return showing;
}

// A byte that may stand in a class or id name: ASCII letters, digits, '-', '_', and the bytes of
// a double-byte character.
bool IsNameByte(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// The key of a simple selector (`tag`, `.class`, `#id`, `tag.class`, `tag#id`), tag names in lower
// case: "p", ".hide", "#x", "div.hide", "div#x"; empty for any other selector, which is not read.
std::string SimpleSelectorKey(std::string_view selector)
{
    selector = TrimSpace(selector);
    std::size_t i = 0;
    while (i < selector.size() && (IsAsciiLetter(selector[i]) || (i > 0 && selector[i] >= '0' && selector[i] <= '9')))
        ++i;
    std::string key = Lowered(selector.substr(0, i));
    if (i < selector.size()) {
        if (selector[i] != '.' && selector[i] != '#')
            return {};
        const std::string_view name = selector.substr(i + 1);
        if (name.empty() || !std::all_of(name.begin(), name.end(), IsNameByte))
            return {};
        key.append(selector.substr(i));
    }
    return key;
}

// The first '{' or '}' at a character start from `from` (either may be the second byte of a
// double-byte character); npos without one.
std::size_t FindBrace(std::string_view text, std::size_t from)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = from; i < text.size(); i += static_cast<std::size_t>(gbk::CharLength(bytes, i, text.size())))
        if (text[i] == '{' || text[i] == '}')
            return i;
    return std::string_view::npos;
}

// The element a selector styles, as far as this reader takes it: the last compound's tag, id and
// classes; pseudo-classes and attribute tests are passed over, so it may match more than the
// selector does.
struct Subject {
    std::string tag; // lower case; empty: any
    std::string id;
    std::vector<std::string> classes;
};

Subject SubjectOf(std::string_view selector)
{
    selector = TrimSpace(selector);
    // Combinators are single bytes that are never part of a double-byte character.
    const std::size_t last = selector.find_last_of(" \t\n\r\f>+~");
    std::string_view compound = last == std::string_view::npos ? selector : selector.substr(last + 1);
    Subject subject;
    std::size_t i = 0;
    while (i < compound.size() && (IsAsciiLetter(compound[i]) || (i > 0 && compound[i] >= '0' && compound[i] <= '9')))
        ++i;
    subject.tag = Lowered(compound.substr(0, i));
    while (i < compound.size() && (compound[i] == '.' || compound[i] == '#')) {
        const char mark = compound[i];
        const std::size_t from = ++i;
        while (i < compound.size() && IsNameByte(compound[i]))
            ++i;
        const std::string_view name = compound.substr(from, i - from);
        if (mark == '#')
            subject.id = name;
        else
            subject.classes.emplace_back(name);
    }
    return subject;
}

// Whether `test` holds for any of the classes `classes` (a class attribute's value) names.
template <typename Test> bool AnyClass(std::string_view classes, const Test& test)
{
    while (!classes.empty()) {
        classes = TrimSpace(classes);
        std::size_t end = 0;
        while (end < classes.size() && !IsSpace(classes[end]))
            ++end;
        if (end > 0 && test(classes.substr(0, end)))
            return true;
        classes.remove_prefix(end);
    }
    return false;
}

// Whether a stylesheet's `media` (a <style> element's attribute; empty without one) names the screen.
bool ForScreen(std::string_view media)
{
    media = TrimSpace(media);
    if (media.empty())
        return true;
    while (!media.empty()) {
        const std::size_t comma = media.find(',');
        const std::string_view medium = TrimSpace(media.substr(0, comma));
        if (EqualsNoCase(medium, "screen") || EqualsNoCase(medium, "all"))
            return true;
        media = comma == std::string_view::npos ? std::string_view() : media.substr(comma + 1);
    }
    return false;
}

// What the page's own stylesheets hide: the simple selectors of rules that set display:none or
// visibility:hidden. Rules inside at-rules (@media …) and hiding selectors of any other form are
// not read: this is no CSS engine. A rule that sets another display, whatever its selector, may
// show an element again: an element it may style is not counted hidden, unless the rule names
// only a tag while a class or id hides the element (a class or id outweighs a tag).
class HidingRules {
public:
    // Adds the rules of one stylesheet's text.
    void Read(std::string_view sheet)
    {
        const std::string text = WithoutComments(sheet);
        const std::string_view css = text;
        std::size_t at = 0;
        while (at < css.size()) {
            const std::size_t open = FindBrace(css, at);
            if (open == std::string_view::npos)
                return;
            if (css[open] == '}') { // a brace without its rule
                at = open + 1;
                continue;
            }
            const std::string_view prelude = TrimSpace(css.substr(at, open - at));
            // The rule's block, to its closing brace; an at-rule's nested blocks are skipped whole.
            std::size_t close = open;
            int depth = 1;
            while (depth > 0 && (close = FindBrace(css, close + 1)) != std::string_view::npos)
                depth += css[close] == '{' ? 1 : -1;
            const std::string_view block
                = css.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
            at = close == std::string_view::npos ? css.size() : close + 1;
            // Statements such as @import end at ';': what follows the last one is the prelude.
            const std::string_view selectors = prelude.substr(prelude.rfind(';') + 1);
            if (selectors.starts_with('@') || block.find('{') != std::string_view::npos)
                continue;
            const Showing showing = ReadDeclarations(block);
            if (!showing.hides && !showing.shows)
                continue;
            std::string_view rest = selectors;
            while (!rest.empty()) {
                const std::size_t comma = rest.find(',');
                const std::string_view selector = rest.substr(0, comma);
                if (!showing.hides)
                    AddShowing(SubjectOf(selector));
                else if (std::string key = SimpleSelectorKey(selector); !key.empty())
                    keys_.insert(std::move(key));
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            }
        }
    }

    // Whether the element of the tag `name` (lower case), with its class and id attributes' values,
    // is one a rule hides.
    bool Hides(const std::string& name, std::string_view classes, std::string_view id) const
    {
        if (keys_.empty())
            return false;
        id = TrimSpace(id);
        const bool byTag = keys_.count(name) != 0;
        std::string key;
        auto named = [&](char mark, std::string_view value) {
            key.assign(1, mark).append(value);
            if (keys_.count(key) != 0)
                return true;
            key.insert(0, name);
            return keys_.count(key) != 0;
        };
        const bool byName
            = (!id.empty() && named('#', id)) || AnyClass(classes, [&](std::string_view c) { return named('.', c); });
        return (byTag || byName) && !ShownAgain(name, classes, id, byName);
    }

private:
    // Showing rules are filed under their subject's id, else its first class, else its tag.
    void AddShowing(Subject subject)
    {
        const std::string file = !subject.id.empty() ? "#" + subject.id
            : !subject.classes.empty()               ? "." + subject.classes.front()
                                                     : subject.tag;
        showing_[file].push_back(std::move(subject));
    }

    // Whether a showing rule may style the element. The classes compared for one element are
    // bounded: past that many, the element counts as shown again, so no page of many rules alike
    // makes the reading slow.
    bool ShownAgain(const std::string& name, std::string_view classes, std::string_view id, bool byName) const
    {
        if (showing_.empty())
            return false;
        std::unordered_set<std::string_view> own;
        AnyClass(classes, [&own](std::string_view c) {
            own.insert(c);
            return false;
        });
        constexpr std::size_t kMostCompared = 1024;
        std::size_t compared = 0;
        auto shows = [&](const std::string& file) {
            const auto found = showing_.find(file);
            if (found == showing_.end())
                return false;
            for (const Subject& s : found->second) {
                compared += 1 + s.classes.size();
                if (compared > kMostCompared)
                    return true;
                if (byName && s.id.empty() && s.classes.empty())
                    continue;
                if ((s.tag.empty() || s.tag == name) && (s.id.empty() || s.id == id)
                    && std::all_of(
                        s.classes.begin(), s.classes.end(), [&own](const std::string& c) { return own.count(c) != 0; }))
                    return true;
            }
            return false;
        };
        return shows(name) || shows(std::string()) || (!id.empty() && shows("#" + std::string(id)))
            || std::any_of(own.begin(), own.end(), [&](std::string_view c) { return shows("." + std::string(c)); });
    }

    std::unordered_set<std::string> keys_;
    std::unordered_map<std::string, std::vector<Subject>> showing_;
};

// One tag as read from the page.
struct Tag {
    std::string name; // ASCII letters in lower case
    bool end = false;
    bool hides = false;                  // marked hidden, or hidden by its own style attribute
    bool shows = false;                  // its own style attribute sets a display other than none
    std::string_view classes, id, media; // its class, id and media attributes' values
    std::size_t after = 0;
};

// Reads the tag whose '<' is at `at`; its name starts at `nameAt`. Quoted attribute values may
// hold '>'; a tag the page ends in ends with the page.
Tag ReadTag(std::string_view page, std::size_t nameAt, bool end)
{
    Tag tag;
    tag.end = end;
    const std::size_t n = page.size();
    std::size_t i = nameAt;
    while (i < n && !IsSpace(page[i]) && page[i] != '/' && page[i] != '>')
        ++i;
    tag.name = Lowered(page.substr(nameAt, i - nameAt));
    while (true) {
        while (i < n && (IsSpace(page[i]) || page[i] == '/'))
            ++i;
        if (i >= n) {
            tag.after = n;
            return tag;
        }
        if (page[i] == '>') {
            tag.after = i + 1;
            return tag;
        }
        // An attribute's name runs to a blank, '/', '>' or '='; every one of them is a single byte
        // that is never part of a double-byte character.
        const std::size_t nameStart = i;
        ++i; // a name may begin with '='
        while (i < n && !IsSpace(page[i]) && page[i] != '/' && page[i] != '>' && page[i] != '=')
            ++i;
        const std::string_view attribute = page.substr(nameStart, i - nameStart);
        std::size_t j = i;
        while (j < n && IsSpace(page[j]))
            ++j;
        std::string_view value;
        if (j < n && page[j] == '=') {
            ++j;
            while (j < n && IsSpace(page[j]))
                ++j;
            if (j < n && (page[j] == '"' || page[j] == '\'')) {
                const std::size_t close = page.find(page[j], j + 1);
                const std::size_t stop = close == std::string_view::npos ? n : close;
                value = page.substr(j + 1, stop - j - 1);
                i = std::min(n, stop + 1);
            } else {
                const std::size_t start = j;
                while (j < n && !IsSpace(page[j]) && page[j] != '>')
                    ++j;
                value = page.substr(start, j - start);
                i = j;
            }
        }
        if (attribute.size() == 6 && header::StartsWithNoCase(attribute, "hidden"))
            tag.hides = true;
        else if (EqualsNoCase(attribute, "style")) {
            const Showing showing = ReadDeclarations(value);
            tag.hides = tag.hides || showing.hides;
            tag.shows = showing.shows;
        } else if (EqualsNoCase(attribute, "media"))
            tag.media = value;
        else if (EqualsNoCase(attribute, "class"))
            tag.classes = value;
        else if (EqualsNoCase(attribute, "id"))
            tag.id = value;
    }
}

// The elements open at a point of the page, innermost last, with what a browser would close for
// each tag read; text is shown while none of them hides what it holds.
class OpenElements {
public:
    bool Hiding() const { return hiding_ > 0; }
    bool HeadInnermost() const { return !open_.empty() && open_.back().name == "head"; }
    bool Inside(const std::string& name) const
    {
        const auto found = at_.find(name);
        return found != at_.end() && !found->second.empty();
    }

    void Push(std::string name, bool hides)
    {
        hiding_ += hides ? 1 : 0;
        if (BoundsParagraphs(name))
            bounds_.push_back(open_.size());
        at_[name].push_back(open_.size());
        open_.push_back({std::move(name), hides});
    }

    // Closes the innermost open element named `name` and every one inside it; nothing without one.
    void Close(const std::string& name)
    {
        const auto found = at_.find(name);
        if (found == at_.end() || found->second.empty())
            return;
        const std::size_t index = found->second.back();
        while (open_.size() > index)
            Pop();
    }

    // Closes an open paragraph a new block reaches.
    void CloseParagraphInReach()
    {
        const auto found = at_.find("p");
        if (found == at_.end() || found->second.empty())
            return;
        if (!bounds_.empty() && bounds_.back() > found->second.back())
            return;
        Close("p");
    }

    void CloseInnermostIf(const std::string& name)
    {
        if (!open_.empty() && open_.back().name == name)
            Pop();
    }

private:
    struct Element {
        std::string name;
        bool hides;
    };

    void Pop()
    {
        const Element& last = open_.back();
        hiding_ -= last.hides ? 1 : 0;
        at_[last.name].pop_back();
        if (!bounds_.empty() && bounds_.back() == open_.size() - 1)
            bounds_.pop_back();
        open_.pop_back();
    }

    std::vector<Element> open_;
    std::unordered_map<std::string, std::vector<std::size_t>> at_; // each name's open elements, by depth
    std::vector<std::size_t> bounds_; // the depths of the open elements that bound paragraphs
    int hiding_ = 0;
};

} // namespace

namespace {

// One pass over the page as a browser reads it: the text it shows, with what `sheet` hides left
// out; or, with `sheets`, only the stylesheets that apply to the screen (<style> elements outside
// scripts, comments, templates and text areas) read into `sheets`.
std::string Walk(std::string_view page, const HidingRules& sheet, HidingRules* sheets)
{
    const std::size_t n = page.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(page.data());
    std::string shown;
    OpenElements open;

    auto text = [&](std::size_t from, std::size_t to) {
        if (from >= to)
            return;
        const std::string_view part = page.substr(from, to - from);
        if (open.HeadInnermost() && part.find_first_not_of(" \t\n\r\f") != std::string_view::npos)
            open.Close("head"); // text ends the head: it belongs to the body
        if (open.Hiding() || sheets)
            return;
        shown.append(part);
        // A first byte that a tag cut off from its second stands alone: it must not pair with the
        // first byte of the next text.
        if (gbk::IsLead(bytes[to - 1])) {
            std::size_t last = from;
            for (std::size_t i = from; i < to; i += static_cast<std::size_t>(gbk::CharLength(bytes, i, to)))
                last = i;
            if (last == to - 1)
                shown += ' ';
        }
    };

    std::size_t textFrom = 0;
    std::size_t at = 0;
    while ((at = page.find('<', at)) != std::string_view::npos) {
        // '<' is never the second byte of a double-byte character: `at` starts a character.
        const std::size_t next = at + 1;
        std::size_t resume = 0; // where the text goes on after this markup; 0: the '<' is text
        if (page.substr(next).starts_with("!--")) {
            const std::size_t body = at + 4;
            if (page.substr(body).starts_with(">"))
                resume = body + 1;
            else if (page.substr(body).starts_with("->"))
                resume = body + 2;
            else {
                const std::size_t close = page.find("-->", body);
                resume = close == std::string_view::npos ? n : close + 3;
            }
            text(textFrom, at);
        } else if (next < n && (page[next] == '!' || page[next] == '?')) {
            const std::size_t close = page.find('>', next);
            resume = close == std::string_view::npos ? n : close + 1;
            text(textFrom, at);
        } else if (next < n && page[next] == '/') {
            if (next + 1 < n && IsAsciiLetter(page[next + 1])) {
                text(textFrom, at);
                const Tag tag = ReadTag(page, next + 1, true);
                open.Close(tag.name);
                resume = tag.after;
            } else {
                const std::size_t close = page.find('>', next);
                resume = close == std::string_view::npos ? n : close + 1;
                text(textFrom, at);
            }
        } else if (next < n && IsAsciiLetter(page[next])) {
            text(textFrom, at);
            Tag tag = ReadTag(page, next, false);
            resume = tag.after;
            if (open.HeadInnermost() && !BelongsInHead(tag.name))
                open.Close("head");
            if (tag.name == "body")
                open.Close("head");
            if (IsHiddenRawText(tag.name)) {
                // Its text runs to its own end tag; '<' starts a character, so the match does too.
                const std::size_t close = header::FindNoCase(page, "</" + tag.name, tag.after);
                if (sheets && tag.name == "style" && !open.Inside("template") && ForScreen(tag.media))
                    sheets->Read(page.substr(tag.after, close == std::string_view::npos ? close : close - tag.after));
                if (close == std::string_view::npos) {
                    resume = n;
                } else {
                    const std::size_t end = page.find('>', close);
                    resume = end == std::string_view::npos ? n : end + 1;
                }
            } else if (!IsVoid(tag.name)) {
                if (EndsParagraph(tag.name))
                    open.CloseParagraphInReach();
                if (EndsItsOwnKind(tag.name))
                    open.CloseInnermostIf(tag.name);
                const bool hides = tag.hides || tag.name == "head" || tag.name == "template" || tag.name == "a"
                    || (!tag.shows && sheet.Hides(tag.name, tag.classes, tag.id));
                open.Push(std::move(tag.name), hides);
            }
        }
        if (resume == 0) {
            at = next;
            continue;
        }
        textFrom = resume;
        at = resume;
    }
    text(textFrom, n);
    return shown;
}

} // namespace

std::string ShownText(std::string_view page)
{
    HidingRules sheet;
    if (header::FindNoCase(page, "<style") != std::string_view::npos)
        Walk(page, HidingRules(), &sheet);
    return Walk(page, sheet, nullptr);
}

} // namespace quillmarsh
