#pragma once

#include "SampleSite.h"

#include <functional>
#include <optional>
#include <string>

// Small search-page fixtures in the site's markup, as program text (GBK), CR LF line ends.
namespace fixture {

struct FullTimeResume {
    std::string name = "王女士", position = "会计", salary = "3000-5000元", intro = "工作认真负责。",
                summary = "3年经验", sex = "女", age = "28岁", education = "本科", area = "武汉-洪山", updated = "今天",
                link = "http://wh.example/resume/1.html";
};

struct PartTimeResume {
    std::string name = "李先生", sex = "男", education = "大专", age = "22岁", position = "促销员", pay = "100元/天",
                area = "洪山", intro = "周末有空。", type = "学生", period = "周末", updated = "3天前";
};

// One block each, UTF-8; `lineEnd` lets a fixture use bare line feeds.
std::string FullTimeBlock(const FullTimeResume& r, const std::string& lineEnd = "\r\n");
std::string PartTimeBlock(const PartTimeResume& r, const std::string& lineEnd = "\r\n");
// A whole page around the blocks, converted to GBK.
std::string Page(const std::string& blocksUtf8);

// A search page without a resume that says so, as the site's pages past the last one (GBK).
std::string NothingFoundPage();
// The same as a whole 200 answer, with `headers` (lines ended by CR LF) among its header lines.
std::string NothingFoundAnswer(const std::string& headers = {});
// A search page with one full-time resume (the fixture's own) as a whole 200 answer, with `headers`:
// a page of a search that goes on.
std::string OneResumeAnswer(const std::string& headers = {});

// For a sample site's override: page 2 of any search as the site shows it, but with every resume's
// 年龄 cell empty (a label renamed: the listing pattern still fits); nothing for other requests.
std::optional<std::string> PageTwoWithoutAges(const quillmarsh::sample::Request& request);

// For a sample site's override: every search page as the site shows it, but with the 年龄 cell
// empty in the resumes (numbered from 0 on their page) for which `lacks(page, resume)` holds.
std::function<std::optional<std::string>(const quillmarsh::sample::Request&)> WithoutAges(
    std::function<bool(int page, int resume)> lacks);

} // namespace fixture
