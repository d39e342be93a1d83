#pragma once

// The real window, wired as the program wires it, against the sample site on a free port, with
// a folder of its own beside the "program" for the test.
#include "Window.h"

#include "SampleSite.h"
#include "collect/RulesUpdate.h"
#include "support/Gbk.h"
#include "support/Worker.h"
#include "text/NativePath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace quillmarsh;

// A folder as the status bar names it.
inline QString Shown(fs::path folder) { return QString::fromStdU16String(Utf16FromPath(folder.make_preferred())); }

class SiteWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test is a program of its own as far as the rules address goes: a run may ask it at
        // once, whatever an earlier test in the same process asked (on Windows all of a test
        // program's tests share one process).
        ForgetRulesAsked();
        ASSERT_TRUE(site.Start());
        dir = fs::temp_directory_path()
            / ("quillmarsh-e2e-" + std::to_string(getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        w = std::make_unique<Window>(Settings());
    }
    // The program's settings for the test: the site, `dir` as the program's folder and a Documents
    // folder inside it.
    ProgramSettings Settings() const
    {
        ProgramSettings settings;
        settings.domain = site.Domain();
        settings.places.programDir = dir;
        settings.places.documentsDir = dir / "Documents";
        return settings;
    }
    void TearDown() override
    {
        WaitIdle();
        w.reset();
        fs::remove_all(dir);
    }

    // The rows the window should list after collecting pages 1..n of a search.
    std::vector<std::vector<std::string>> Expected(
        ResumeKind kind, const std::string& city, int pages, const std::string& keyword)
    {
        std::vector<std::vector<std::string>> rows;
        for (int p = 1; p <= pages; ++p) {
            auto page
                = sample::ExpectedCells(kind, sample::PageResumes(kind, city, p, keyword, city + "." + site.Domain()));
            rows.insert(rows.end(), page.begin(), page.end());
        }
        return rows;
    }

    std::vector<std::vector<std::string>> Listed(ResumeKind kind)
    {
        const std::string list(Traits(kind).list);
        std::vector<std::vector<std::string>> rows;
        const int columns = kind == ResumeKind::FullTime ? 10 : 11;
        for (int r = 0; r < w->controls->RowCount(list); ++r) {
            std::vector<std::string> cells;
            for (int c = 0; c < columns; ++c)
                cells.push_back(w->controls->GetCellText(list, r, c + 2));
            rows.push_back(cells);
        }
        return rows;
    }

    bool WaitForPane(int pane, const QString& text, int ms = 20000)
    {
        return WaitFor([&] { return w->Pane(pane) == text; }, ms);
    }
    // Waits until the site has been quiet for a moment and no download is being written, so no
    // run and no writer is left behind to use the window's operations once they are gone.
    void WaitIdle()
    {
        std::size_t seen = static_cast<std::size_t>(-1);
        while (seen != site.Requests().size()) {
            seen = site.Requests().size();
            QTest::qWait(300);
        }
        EXPECT_TRUE(WaitFor([] { return quillmarsh::OrderedJobsDone(); }, 60000)) << "the writer is done";
    }

    sample::Server site;
    fs::path dir;
    std::unique_ptr<Window> w;
};
