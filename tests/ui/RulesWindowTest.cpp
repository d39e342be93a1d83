// The site rules through the real window against the sample site: the lists' menu item that
// updates them, a run that meets changed pages and mends its rules, tampered rules, a placed file
// whose test fails, and a label renamed under the pattern.
#include "SiteWindow.h"

#include "collect/SiteRules.h"
#include "support/Files.h"
#include "support/Pages.h"
#include "text/NativePath.h"
#include "ui/StatusBar.h"

#include <QMenu>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <fstream>

namespace {

// Fixture that starts every test from the built-in rules and keeps each text set on pane 1 of the
// status bar, so a test can check a message that a later text has already replaced.
class RulesWindowTest : public SiteWindowTest {
protected:
    void SetUp() override
    {
        // Cleared before the base SetUp builds the window, so the window starts with the built-in
        // rules whatever an earlier test left in use.
        UseRules(nullptr);
        SiteWindowTest::SetUp();
        QObject::connect(w->Find<StatusBar>("状态条1"), &StatusBar::paneTextSet, w->window.get(),
            [this](int pane, const QString& text) {
                if (pane == 1)
                    shown.append(text);
            });
    }
    void TearDown() override
    {
        SiteWindowTest::TearDown();
        UseRules(nullptr); // the rules in use are the program's: the next test starts with the built-in
    }
    // Opens the list's context menu by emitting its request signal, takes the last direct-child
    // menu found with that name, closes it and returns the action whose caption matches exactly;
    // null when no menu or no such caption exists, and the caption carries the revision in use.
    QAction* MenuItem(ResumeKind kind, const QString& text)
    {
        auto* list = w->Find<QTableView>(Traits(kind).list);
        emit list->customContextMenuRequested(QPoint(20, 20));
        const auto menus = list->findChildren<QMenu*>("列表菜单", Qt::FindDirectChildrenOnly);
        if (menus.isEmpty())
            return nullptr;
        QMenu* menu = menus.last();
        menu->close();
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Collects `pages` full-time pages for 会计 and waits until the full-time board stops; a failed
    // ASSERT here returns only from this helper, so the calling test goes on.
    void Collect(int pages)
    {
        w->SetText("编辑框_职位", "会计");
        w->SetText("编辑框_采集页数", QString::number(pages));
        w->Click("按钮_开始采集");
        ASSERT_TRUE(WaitFor([&] { return !w->state->Board(ResumeKind::FullTime).Going(); }));
    }
    fs::path RulesFile() const { return dir / "site-rules.json"; }

    QStringList shown; // every text the collection pane showed
};

// Tampered rules are refused from each kind's menu and leave no file. Valid rules are then written
// byte for byte, and the caption changes to 第3版 so a second update finds nothing newer.
TEST_F(RulesWindowTest, TheMenuItemUpdatesTheRulesAndShowsTheirRevision)
{
    site.SetBehaviour({.servesRules = true, .tamperedRules = true});
    for (ResumeKind kind : kKinds) {
        QAction* item = MenuItem(kind, "更新解析规则(第2版)(&U)");
        ASSERT_NE(item, nullptr);
        item->trigger();
        ASSERT_TRUE(WaitForPane(1, "   解析规则未更新：签名无效,签名不对！"));
    }
    EXPECT_FALSE(fs::exists(RulesFile()));
    site.SetBehaviour({.servesRules = true});
    MenuItem(ResumeKind::PartTime, "更新解析规则(第2版)(&U)")->trigger();
    ASSERT_TRUE(WaitForPane(1, "   解析规则已更新为第3版,自检4项全部通过！"));
    EXPECT_EQ(ReadFile(RulesFile()), sample::ServedRules());
    QAction* again = MenuItem(ResumeKind::FullTime, "更新解析规则(第3版)(&U)");
    ASSERT_NE(again, nullptr) << "the caption shows the revision in use";
    again->trigger();
    ASSERT_TRUE(WaitForPane(1, "   解析规则已是最新的第3版！"));
}

// From page 2 the pages need the served rules: the run fetches them and lists all three pages, and
// the download then writes one file per listed row.
TEST_F(RulesWindowTest, ChangedMarkupFromPageTwoIsReadWithTheServedRulesAndDownloaded)
{
    site.SetBehaviour({.changedFrom = 2, .servesRules = true});
    Collect(3);
    const auto expected = Expected(ResumeKind::FullTime, "cs", 3, "会计");
    EXPECT_EQ(Listed(ResumeKind::FullTime), expected);
    EXPECT_EQ(
        w->Pane(1), "   采集简历完成共采集" + QString::number(expected.size()) + "份简历！(解析规则已自动更新为第3版)");
    w->Click("按钮_一键下载");
    ASSERT_TRUE(WaitFor([&] { return w->Pane(3).contains("下载简历完成"); }));
    std::size_t files = 0;
    // Counts the entries in the downloads folder for the keyword; each downloaded resume is
    // expected to be one entry.
    for ([[maybe_unused]] const auto& entry :
        fs::directory_iterator(dir / PathFromUtf8("已下载简历") / PathFromUtf8("会计")))
        ++files;
    EXPECT_EQ(files, expected.size());
    EXPECT_EQ(ReadFile(RulesFile()), sample::ServedRules());
}

TEST_F(RulesWindowTest, TamperedRulesAreRefusedTheAlarmStandsAndThePlacedFileIsKept)
{
    // A placed file whose test fails: refused, the built-in rules read page 1.
    nlohmann::ordered_json placed = nlohmann::ordered_json::parse(BuiltInRulesText());
    // Revision 5 alone does not win: the altered expected name below makes the file's own
    // self-test fail, so it is refused.
    placed["revision"] = 5;
    placed["tests"][0]["rows"][0]["姓名"] = "王女士";
    const std::string bytes = placed.dump(2);
    // Written in binary so the exact bytes can be compared after the run.
    std::ofstream(RulesFile(), std::ios::binary) << bytes;
    site.SetBehaviour({.changedFrom = 2, .servesRules = true, .tamperedRules = true});
    Collect(3);
    // Only page 1: the built-in rules cannot read page 2's changed markup, and the served update
    // is tampered, so the run stops after 30 resumes.
    EXPECT_EQ(Listed(ResumeKind::FullTime), Expected(ResumeKind::FullTime, "cs", 1, "会计"));
    EXPECT_EQ(w->Pane(1),
        "   "
        "采集中断,网页中没有找到简历,网站的网页格式可能已改变(第2页),共采集30份简历！(解析规则未能自动更新：签名无效,"
        "签名不对)");
    EXPECT_TRUE(
        shown.contains("   解析规则文件无效,使用内置规则：测试1(fulltime)第1行的“姓名”应为“王女士”,得到“罗先生”"))
        << shown.join(u'|').toStdString();
    // The refused placed file stays untouched, and no backup copy of it is made.
    EXPECT_EQ(ReadFile(RulesFile()), bytes);
    EXPECT_FALSE(fs::exists(dir / "site-rules.previous.json"));
}

// Page two loses its ages: even revision 3 cannot read that page, yet every one of the 90 rows is
// listed and the message names the blank label.
TEST_F(RulesWindowTest, ARenamedLabelIsNamedAndEveryRowListed)
{
    site.SetBehaviour({.servesRules = true});
    site.SetOverride(fixture::PageTwoWithoutAges);
    Collect(3);
    EXPECT_EQ(w->Pane(1),
        "   "
        "采集简历完成共采集90份简历！(解析规则未能自动更新：第3版也读不出这一页的简历)(网页中简历的“年龄”从第2页起都是"
        "空的,网站的网页格式可能已改变)");
    EXPECT_EQ(Listed(ResumeKind::FullTime).size(), 90u) << "every row listed";
}

} // namespace
