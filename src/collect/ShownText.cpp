#include "collect/ShownText.h"

#include "text/GbkTable.h"
#include "web/HeaderText.h"

#include <algorithm>
#include <unordered_map>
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

// Whether a style attribute's declarations set display to none.
bool StyleHidesElement(std::string_view style)
{
    // ';' and ':' are never a byte of a double-byte character, so the cuts fall between characters.
    while (!style.empty()) {
        const std::size_t semicolon = style.find(';');
        const std::string_view declaration = style.substr(0, semicolon);
        style = semicolon == std::string_view::npos ? std::string_view() : style.substr(semicolon + 1);
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view property = header::Trim(declaration.substr(0, colon));
        const std::string_view value = header::Trim(declaration.substr(colon + 1));
        if (property.size() == 7 && header::StartsWithNoCase(property, "display")
            && header::StartsWithNoCase(value, "none") && (value.size() == 4 || IsSpace(value[4]) || value[4] == '!'))
            return true;
    }
    return false;
}

// One tag as read from the page.
struct Tag {
    std::string name; // ASCII letters in lower case
    bool end = false;
    bool hides = false; // marked hidden, or styled display:none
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
        else if (attribute.size() == 5 && header::StartsWithNoCase(attribute, "style") && StyleHidesElement(value))
            tag.hides = true;
    }
}

// The elements open at a point of the page, innermost last, with what a browser would close for
// each tag read; text is shown while none of them hides what it holds.
class OpenElements {
public:
    bool Hiding() const { return hiding_ > 0; }
    bool HeadInnermost() const { return !open_.empty() && open_.back().name == "head"; }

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

std::string ShownText(std::string_view page)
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
        if (open.Hiding())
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
                const bool hides = tag.hides || tag.name == "head" || tag.name == "template" || tag.name == "a";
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

} // namespace quillmarsh
