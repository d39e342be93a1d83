#pragma once

#include "collect/CollectResumes.h"
#include "collect/CollectionState.h"
#include "support/Gbk.h"
#include "support/MemoryControls.h"

#include "SampleSite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace testing_support {

// The items of a Cookie header's value, in name order: curl's engine sends them in an order of its
// own.
inline std::vector<std::string> CookieItems(const std::string& cookie)
{
    std::vector<std::string> items;
    for (std::size_t at = 0; at < cookie.size();) {
        const std::size_t end = std::min(cookie.find("; ", at), cookie.size());
        items.push_back(cookie.substr(at, end - at));
        at = end + 2;
    }
    std::sort(items.begin(), items.end());
    return items;
}

// Full-time runs of a tab's controls, city 长沙 and keyword 会计, against the sample site on a
// free loopback port, with a state of their own.
class SiteRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.Start());
        controls.SetSelectedIndex("组合框_城市", 0);
        controls.SetText("编辑框_职位", G("会计"));
    }
    // One run of `pages` pages, on this thread.
    void Run(int pages)
    {
        controls.SetText("编辑框_采集页数", std::to_string(pages));
        quillmarsh::CollectResumes(quillmarsh::ResumeKind::FullTime, controls, state, site.Domain());
    }
    std::size_t Rows() { return controls.Rows("超级列表框_全职").size(); }

    quillmarsh::sample::Server site;
    MemoryControls controls;
    quillmarsh::CollectionState state;
};

} // namespace testing_support
