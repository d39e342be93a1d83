// The run history as the window keeps it: a line for each run and each download, a history held
// by another program said on the status bar, and the last scheduled run that did not end well said
// when the window opens.
#include "SiteWindow.h"

#include "collect/RunHistory.h"
#include "support/Files.h"
#ifndef _WIN32
#include "support/ChildProcess.h"
#endif

#include <thread>

namespace {

class RunHistoryWindow : public SiteWindowTest {
protected:
    fs::path History() const { return dir / u8"运行记录.csv"; }
    std::vector<std::string> HistoryLines() const
    {
        std::vector<std::string> lines;
        const std::string bytes = ReadFile(History());
        for (std::size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(bytes.substr(at, end - at));
        return lines;
    }
};

} // namespace

TEST_F(RunHistoryWindow, ARunAndADownloadEachAddTheirLine)
{
    w->Find<CityComboBox>("组合框_城市")->Select(2);
    w->SetText("编辑框_职位", "会计");
    w->SetText("编辑框_采集页数", "2");
    w->Click("按钮_开始采集");
    const std::string n = std::to_string(Expected(ResumeKind::FullTime, "bj", 2, "会计").size());
    ASSERT_TRUE(WaitFor([&] { return HistoryLines().size() == 2; }, 20000)) << ReadFile(History());
    w->Click("按钮_一键下载");
    ASSERT_TRUE(WaitFor([&] { return HistoryLines().size() == 3; }, 20000)) << ReadFile(History());
    const std::vector<std::string> lines = HistoryLines();
    EXPECT_EQ(lines[0].substr(0, 3), "\xEF\xBB\xBF");
    // After the start and end times: the run, then the download.
    EXPECT_EQ(lines[1].substr(40), "窗口,全职,北京,会计,2,2,0," + n + ",,,0,,,采集简历完成共采集" + n + "份简历！,");
    EXPECT_EQ(lines[2].substr(40),
        "窗口,全职,北京,会计,,,,," + n + ",0,," + n + ",0,\"下载简历完成,共下载了" + n + "份简历！\",");
    EXPECT_EQ(w->Pane(kHistoryPane), "      Lintberry欢迎你") << "the greeting stays while every line is written";
}

// Another program holds the history all the time (a lock of another process stands for Excel's
// hold): the run's own text stays, and the status bar says the line could not be written.
TEST_F(RunHistoryWindow, AHistoryHeldByAnotherProgramIsSaidOnTheStatusBar)
{
#ifdef _WIN32
    GTEST_SKIP() << "the lock's holder is a Linux program; the core tests hold the file open as Excel does";
#else
    std::ofstream(History()).close();
    const fs::path ready = dir / "ready";
    std::thread holder([&] {
        testing_support::RunChild("/usr/bin/flock",
            {History().string(), "-c", "touch '" + ready.string() + "'; sleep 8"}, std::chrono::seconds(30));
    });
    ASSERT_TRUE(WaitFor([&] { return fs::exists(ready); }, 5000));
    w->Find<CityComboBox>("组合框_城市")->Select(2);
    w->SetText("编辑框_职位", "会计");
    w->SetText("编辑框_采集页数", "1");
    w->Click("按钮_开始采集");
    const QString said
        = QStringLiteral("   运行记录未能写入,文件正被其他程序使用：") + Shown(History()) + QStringLiteral("！");
    const bool shown = WaitForPane(kHistoryPane, said, 20000);
    holder.join();
    EXPECT_TRUE(shown) << w->Pane(kHistoryPane).toStdString();
    EXPECT_TRUE(w->Pane(1).startsWith(QStringLiteral("   采集简历完成共采集")));
    EXPECT_EQ(ReadFile(History()), "");
#endif
}

// When the window opens, a last scheduled run of which a search did not end with 0 is said in the
// collection pane, by its worst search, until a run of either tab starts; any other last line says
// nothing.
TEST_F(RunHistoryWindow, TheLastScheduledRunThatDidNotEndWell)
{
    const std::string head = HistoryHead();
    const std::string failed = "2026-12-13 06:00:01,2026-12-13 06:02:30,命令行,全职,上海,出纳,3,1,2,30,30,0,0,30,0,"
                               "\"采集中断,网站要求验证(第2页),共采集30份简历！\",2\r\n";
    const std::string well
        = "2026-12-13 07:00:01,2026-12-13 07:02:30,命令行,全职,上海,出纳,3,3,0,90,60,0,0,90,0,完成,0\r\n";
    const std::string nextSearch
        = "2026-12-13 06:02:31,2026-12-13 06:03:30,命令行,兼职,北京,会计,1,1,0,30,30,0,0,30,0,完成,0\r\n";
    const std::string window = "2026-12-13 08:00:01,2026-12-13 08:02:30,窗口,全职,上海,出纳,3,3,0,90,,,0,,,完成,\r\n";
    struct Case {
        const char* name;
        std::string history;
        QString note;
    } cases[] = {
        {"no history", "", ""},
        {"a scheduled run that was blocked", head + failed,
            QStringLiteral(
                "   上次计划任务未完成：采集中断,网站要求验证(第2页),共采集30份简历！（2026-12-13 06:02:30）")},
        {"a scheduled run that went well since", head + failed + well, ""},
        // Its two searches: the first blocked, the second, started as the first ended, whole.
        {"a run whose first search was blocked", head + failed + nextSearch,
            QStringLiteral("   上次计划任务未完成：上海 出纳：采集中断,网站要求验证(第2页),共采集30份简历！（2026-12-"
                           "13 06:02:30）")},
        {"the window's run since", head + failed + window, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.history.empty())
            fs::remove(History());
        else
            std::ofstream(History(), std::ios::binary) << c.history;
        w = std::make_unique<Window>(Settings());
        EXPECT_EQ(w->Pane(1), c.note);
    }
    // The part-time tab's start shows no text of its own: the note goes all the same.
    std::ofstream(History(), std::ios::binary) << head + failed;
    w = std::make_unique<Window>(Settings());
    ASSERT_NE(w->Pane(1), "");
    w->Click("按钮_开始采集_兼职");
    EXPECT_EQ(w->Pane(1), "");
    EXPECT_EQ(ReadFile(History()).substr(0, head.size() + failed.size()), head + failed);
}
