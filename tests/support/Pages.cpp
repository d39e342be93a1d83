/*
 * Builds search-page fixtures in the site's markup as UTF-8 strings from the resume structs'
 * fields. Page wraps the blocks and converts the result to GBK, and WholeAnswer frames a page as a
 * 200 response. WithoutAges wraps the sample site's own page bytes and blanks the chosen 年龄 cells.
 * PageTwoWithoutAges restricts that to page 2.
 */
#include "support/Pages.h"

#include "text/TextEncoding.h"

namespace fixture {

std::string FullTimeBlock(const FullTimeResume& r, const std::string& n)
{
    // `n` follows each element so the caller picks the line ends; field values are inserted
    // without escaping.
    return "<li>" + n + "<a class=\"name\">" + r.name + "</a>" + n + "<p class=\"hope-job\">期望职位：<span>"
        + r.position + "</span></p>" + n + "<p class=\"hope-salary\">期望月薪：<span>" + r.salary + "</span></p>" + n
        + "<p class=\"intr-con\">" + r.intro + "</p>" + n + "<span class=\"xw-summ\">" + r.summary + "</span>" + n
        + "<dd class=\"w50\">" + r.sex + "</dd>" + n + "<dd class=\"w70\">" + r.age + "</dd>" + n
        + "<dd class=\"w100\">" + r.education + "</dd>" + n + "<dd class=\"w190\" title=\"" + r.area + "\">" + r.area
        + "</dd>" + n + "<dd class=\"w90\">" + r.updated + "</dd>" + n + "<a href='" + r.link + "'>查看</a>" + n
        + "</li>" + n;
}

std::string PartTimeBlock(const PartTimeResume& r, const std::string& n)
{
    // Sex, education and age share one span, separated by full-width commas inside full-width
    // parentheses.
    return "<dl>" + n + "\t<dt><a class=\"name\">" + r.name + "</a><span class=\"sex-age\">（" + r.sex + "，"
        + r.education + "，" + r.age + "）</span></dt>" + n + "\t<dd class=\"hope-job\">期望职位：<span>" + r.position
        + "</span></dd>" + n + "\t<dd class=\"hope-salary\">期望月薪：<span>" + r.pay + "</span></dd>" + n
        + "\t<dd class=\"hope-address\">求职地区：<span>" + r.area + "</span></dd>" + n + "\t<dd><p class=\"intr-con\">"
        + r.intro + "</p></dd>" + n + "\t<dd class=\"w140\">" + r.type + "</dd>" + n + "\t<dd class=\"w140\">"
        + r.period + "</dd>" + n + "\t<dd class=\"w140\">" + r.updated + "</dd>" + n + "\t    \t\t\t\t</dl>" + n;
}

std::string Page(const std::string& blocks)
{
    // The frame and blocks are joined first and converted together, so the whole page is GBK, as
    // its meta charset declares.
    return quillmarsh::GbkFromUtf8("<html>\r\n<head><meta charset=\"gbk\"><title>简历</title></head>\r\n<body>\r\n"
        + blocks + "</body>\r\n</html>\r\n");
}

std::string NothingFoundPage() { return Page("<div class=\"empty\">抱歉,没有找到与“会计”相关的简历</div>\r\n"); }

namespace {

std::string WholeAnswer(const std::string& body, const std::string& headers)
{
    // Content-Length counts the body's bytes, which are already GBK here. Each line in `headers`
    // must end in CR LF, since the text is inserted as is.
    return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

std::string NothingFoundAnswer(const std::string& headers) { return WholeAnswer(NothingFoundPage(), headers); }

std::string OneResumeAnswer(const std::string& headers)
{
    return WholeAnswer(Page(FullTimeBlock(FullTimeResume {})), headers);
}

std::function<std::optional<std::string>(const quillmarsh::sample::Request&)> WithoutAges(
    std::function<bool(int page, int resume)> lacks)
{
    return [lacks = std::move(lacks)](const quillmarsh::sample::Request& request) -> std::optional<std::string> {
        quillmarsh::ResumeKind kind;
        int page = 0;
        std::string keyword;
        // Any target that is not a search gives nullopt.
        if (!quillmarsh::sample::ParseSearchTarget(request.target, kind, page, keyword))
            return std::nullopt;
        // The city is the host's first label: "wh.example" gives "wh"; a host without a dot is
        // taken whole.
        const std::string city = request.host.substr(0, request.host.find('.'));
        std::string bytes = quillmarsh::sample::PageBytes(kind, city, page, keyword, request.host);
        const std::string age = "<dd class=\"w70\">";
        int resume = 0;
        // Each opening tag of an age cell is one resume, counted from 0 in page order by the
        // loop's increment.
        for (std::size_t at = 0; (at = bytes.find(age, at)) != std::string::npos; ++resume) {
            at += age.size();
            if (lacks(page, resume))
                bytes.erase(at, bytes.find("</dd>", at) - at);
        }
        return bytes;
    };
}

std::optional<std::string> PageTwoWithoutAges(const quillmarsh::sample::Request& request)
{
    // Built once on first call, with a predicate that blanks every resume on page 2.
    static const auto pageTwo = WithoutAges([](int page, int) { return page == 2; });
    quillmarsh::ResumeKind kind;
    int page = 0;
    std::string keyword;
    // Pages other than 2 are refused here, because WithoutAges would return the site's unaltered
    // bytes for them.
    if (!quillmarsh::sample::ParseSearchTarget(request.target, kind, page, keyword) || page != 2)
        return std::nullopt;
    return pageTwo(request);
}

} // namespace fixture
