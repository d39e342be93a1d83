/*
 * Builds a GBK listing page of `blocks` resumes for the benchmarks. The resumes come from the
 * sample site's pages. Around them go a head full of stylesheet links, a navigation bar and
 * trailing scripts. Each block is laid out by resume kind, with decoration markup spliced between
 * its fields. The line ending `n` is the caller's, so the same content comes out with CRLF or with
 * LF only.
 */
#include "BenchPages.h"

#include "SampleSite.h"
#include "text/TextEncoding.h"

namespace bench {

using quillmarsh::ResumeKind;

namespace {

// Markup with no resume data, keyed by the block index. For i = 3 it carries data-id 100003 and a
// report link with id=3.
std::string Decoration(int i, const std::string& n)
{
    return "<div class=\"tags\"><span class=\"tag\">沟通能力强</span><span class=\"tag\">有驾照</span>"
           "<span class=\"tag\">可出差</span></div>"
        + n + "<div class=\"ops\"><a class=\"fav\" data-id=\"" + std::to_string(100000 + i)
        + "\" href=\"javascript:void(0)\">收藏</a><a class=\"report\" href=\"/report?id=" + std::to_string(i)
        + "\">举报</a></div>" + n;
}

} // namespace

std::string RealisticPage(ResumeKind kind, int blocks, const std::string& n)
{
    // Full-time resumes are written as li blocks with a dl of short fields; any other kind as dl
    // blocks with tab-indented dd lines.
    const bool full = kind == ResumeKind::FullTime;
    std::string html = "<!DOCTYPE html>" + n + "<html>" + n + "<head>" + n
        + "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />" + n + "<title>武汉求职简历</title>"
        + n;
    for (int i = 0; i < 40; ++i)
        html += "<link rel=\"stylesheet\" href=\"/static/css/part" + std::to_string(i) + ".css?v=20261201\" />" + n;
    html += "<script type=\"text/javascript\">var pageConfig = {city: 'wh', cate: 'qiuzhi', ver: 3};"
            "function track(e){ if (!e) return; (new Image()).src = '/t?e=' + e; }</script>"
        + n;
    html += "</head>" + n + "<body>" + n + "<div class=\"nav\">";
    for (int i = 0; i < 60; ++i)
        html += "<a href=\"/cate/" + std::to_string(i) + "/\">分类" + std::to_string(i) + "</a>";
    html += "</div>" + n;
    int i = 0;
    // Pages cycle through 1..pages. With pages = 4, page 0..3 asks for pages 1..4 and page 4 asks
    // for page 1 again, so any count of blocks can be filled.
    const int pages = quillmarsh::sample::LastPage(kind, "wh", "") - 1; // the full pages of the search
    for (int page = 0; i < blocks; ++page) {
        for (const auto& r : quillmarsh::sample::PageResumes(kind, "wh", page % pages + 1, "", "wh.example.com")) {
            // Stops partway through a page once the count is reached; the outer condition then
            // ends the loop. For blocks of 0 or less, no entry is written.
            if (i == blocks)
                break;
            // The intro appears twice in each block. Decoration appears three times in a full-time
            // block and twice in a part-time one.
            if (full) {
                html += "<li class=\"resume-item\">" + n + "<div class=\"resume-info\">" + n + "<a class=\"name\">"
                    + r.name + "</a>" + n + Decoration(i, n) + "<p class=\"hope-job\">期望职位：<span>" + r.position
                    + "</span></p>" + n + "<p class=\"hope-salary\">期望月薪：<span>" + r.salary + "</span></p>" + n
                    + "<p class=\"intr-con\">" + r.intro + r.intro + "</p>" + n + "<span class=\"xw-summ\">" + r.summary
                    + "</span>" + n + "</div>" + n + Decoration(i, n) + "<dl class=\"resume-tab\">" + n
                    + "<dd class=\"w50\">" + r.sex + "</dd>" + n + "<dd class=\"w70\">" + r.age + "</dd>" + n
                    + "<dd class=\"w100\">" + r.education + "</dd>" + n + "<dd class=\"w190\" title=\"" + r.area + "\">"
                    + r.area + "</dd>" + n + "<dd class=\"w90\">" + r.updated + "</dd>" + n + "</dl>" + n
                    + Decoration(i, n) + "<a class=\"view\" href='" + r.link + "' target=\"_blank\">查看简历</a>" + n
                    + "</li>" + n;
            } else {
                html += "<dl class=\"jz-item\">" + n + "\t<dt><a class=\"name\">" + r.name
                    + "</a><span class=\"sex-age\">（" + r.sex + "，" + r.education + "，" + r.age + "）</span></dt>"
                    + n + Decoration(i, n) + "\t<dd class=\"hope-job\">期望职位：<span>" + r.position + "</span></dd>"
                    + n + "\t<dd class=\"hope-salary\">期望月薪：<span>" + r.salary + "</span></dd>" + n
                    + "\t<dd class=\"hope-address\">求职地区：<span>" + r.area + "</span></dd>" + n
                    + "\t<dd><p class=\"intr-con\">" + r.intro + r.intro + "</p></dd>" + n + Decoration(i, n)
                    + "\t<dd class=\"w140\">" + r.talentType + "</dd>" + n + "\t<dd class=\"w140\">" + r.period
                    + "</dd>" + n + "\t<dd class=\"w140\">" + r.updated + "</dd>" + n + "\t    \t\t\t\t</dl>" + n;
            }
            ++i;
        }
    }
    html += "<div class=\"pager\"><a href=\"/pn2/\">下一页</a></div>" + n;
    for (int k = 0; k < 20; ++k)
        html += "<script src=\"/static/js/mod" + std::to_string(k) + ".js\"></script>" + n;
    html += "</body>" + n + "</html>" + n;
    // The page is built as UTF-8 and converted whole, so its bytes match the gbk charset the meta
    // tag declares.
    return quillmarsh::GbkFromUtf8(html);
}

} // namespace bench
