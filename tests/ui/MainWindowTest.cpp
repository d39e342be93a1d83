/*
 * Tests of the main window that Window builds, of the integer box filter, the status bar, the
 * program icon, the style plugin and the tray icon. Each test makes its own Window, reaches
 * widgets by object name through Find, and drives named controls through w.controls, whose text
 * values are std::string rather than QString. Keys, input-method commits, focus events and
 * tool-tip events are sent as Qt events, so the checks follow each event synchronously. The window
 * is expected to be shown on construction, since visibility checks on page 0 controls pass only
 * when every ancestor is visible.
 */
#include "Window.h"

#include "support/Gbk.h"
#include "ui/IconData.h"
#include "ui/IntegerInput.h"
#include "ui/TrayIcon.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

using namespace quillmarsh;

namespace {

TEST(MainWindow, StartsCentredWithItsStoredSettings)
{
    Window w;
    EXPECT_EQ(w.window->windowTitle(), "Quillmarsh   Lintberry");
    // The frame takes 930 − 924 = 6 pixels of width and 640 − 596 = 44 of height.
    EXPECT_EQ(w.window->size(), QSize(924, 596)) << "the outer 930 x 640 less the frame";
    EXPECT_EQ(w.window->minimumSize(), w.window->maximumSize()) << "not resizable";
    EXPECT_FALSE(w.window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.window->windowFlags() & Qt::WindowMinimizeButtonHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centring uses the outer size: on a 1920 × 1080 screen the frame's top-left is (495, 220),
    // from (1920 − 930) / 2 and (1080 − 640) / 2.
    EXPECT_EQ(w.window->frameGeometry().topLeft(),
        screen.topLeft() + QPoint((screen.width() - 930) / 2, (screen.height() - 640) / 2));
    const QImage icon = w.window->windowIcon().pixmap(32, 32).toImage();
    EXPECT_EQ(icon.size(), QSize(32, 32));

    auto* tabs = w.Find<QTabWidget>("选择夹1");
    EXPECT_EQ(tabs->geometry(), QRect(1, 5, 918, 587));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->tabText(0), "全职简历");
    EXPECT_EQ(tabs->tabText(1), "兼职简历");
    EXPECT_EQ(w.Find("状态条1")->geometry(), QRect(0, 576, 924, 20));
    const QString panes[] = {"采集状态：", "", "下载状态：", "", "      Lintberry欢迎你"};
    // Each edge is one past a pane's last pixel, so the widths are 60, 300, 60, 300 and 200.
    const int edges[] = {60, 360, 420, 720, 920};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(w.Pane(i), panes[i]) << i;
        // QRect::right() is left + width − 1, hence the + 1 to compare with the edges.
        EXPECT_EQ(w.Find<StatusBar>("状态条1")->PaneGeometry(i).right() + 1, edges[i]) << i;
    }
}

TEST(MainWindow, EveryControlAtItsPlace)
{
    // A null text marks a list, whose text is not checked; page is the tab index the control sits
    // on.
    struct Control {
        const char* name;
        QRect geometry;
        const char* text;
        int page;
    } controls[] = {
        {"透明标签1", {14, 43, 32, 16}, "城市：", 0},
        {"组合框_城市", {54, 42, 104, 20}, "", 0},
        {"透明标签2", {168, 43, 32, 19}, "职位：", 0},
        {"编辑框_职位", {206, 43, 128, 20}, "", 0},
        {"透明标签3", {344, 43, 54, 19}, "采集页数：", 0},
        {"编辑框_采集页数", {404, 43, 40, 20}, "", 0},
        {"按钮_开始采集", {470, 39, 128, 24}, "开始采集", 0},
        {"按钮_一键下载", {616, 40, 128, 24}, "一键下载", 0},
        {"超级列表框_全职", {3, 83, 907, 496}, nullptr, 0},
        {"透明标签4", {19, 43, 32, 16}, "城市：", 1},
        {"组合框_城市_兼职", {59, 43, 104, 20}, "", 1},
        {"透明标签5", {173, 43, 32, 19}, "职位：", 1},
        {"编辑框_职位_兼职", {211, 43, 128, 20}, "", 1},
        {"透明标签6", {349, 43, 54, 19}, "采集页数：", 1},
        {"编辑框_采集页数_兼职", {409, 43, 40, 20}, "", 1},
        {"按钮_开始采集_兼职", {475, 40, 128, 24}, "开始采集", 1},
        {"按钮_一键下载_兼职", {619, 40, 128, 24}, "一键下载", 1},
        {"超级列表框_兼职", {4, 83, 907, 496}, nullptr, 1},
    };
    Window w;
    auto* tabs = w.Find<QTabWidget>("选择夹1");
    for (const Control& c : controls) {
        QWidget* widget = w.Find(c.name);
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->parentWidget(), tabs) << c.name << ": placed in the tab control's own coordinates";
        EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
        // Only page 0 is current at start, so exactly the page 0 controls are visible.
        EXPECT_EQ(widget->isVisible(), c.page == 0) << c.name;
        if (!c.text)
            continue;
        QString text;
        // A widget of none of these four types leaves text empty, which then has to equal the
        // expected text.
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            text = button->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            text = edit->text();
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            text = combo->currentText();
        EXPECT_EQ(text, c.text) << c.name;
    }
    // Masking with Qt::AlignHCenter ignores the vertical alignment bits.
    EXPECT_EQ(w.Find<QLineEdit>("编辑框_采集页数")->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(w.Find<QLabel>("透明标签1")->focusPolicy(), Qt::NoFocus);
}

TEST(MainWindow, ListsHaveTheirColumns)
{
    // A width of 0 is expected for column 0 and the last two columns, so they hold values without
    // showing them.
    struct List {
        const char* name;
        QStringList titles;
        QList<int> widths;
    } lists[] = {
        {"超级列表框_全职",
            {"1", "序号", "姓名", "性别", "年龄", "期望职位", "学历", "期望薪资", "更新时间", "简介", "手机号", "链接"},
            {0, 40, 70, 50, 50, 150, 80, 90, 85, 280, 0, 0}},
        {"超级列表框_兼职",
            {"1", "序号", "姓名", "性别", "年龄", "期望职位", "期望月薪", "人才类型", "求职地区", "更新时间", "简介",
                "手机号", "链接"},
            {0, 40, 70, 50, 50, 150, 100, 70, 100, 60, 250, 0, 0}},
    };
    Window w;
    for (const List& l : lists) {
        auto* view = w.Find<QTableView>(l.name);
        // ASSERT stops this list before the inner loop indexes titles past the model's column
        // count.
        ASSERT_EQ(view->model()->columnCount(), l.titles.size()) << l.name;
        EXPECT_EQ(view->model()->rowCount(), 0);
        for (int c = 0; c < l.titles.size(); ++c) {
            EXPECT_EQ(view->model()->headerData(c, Qt::Horizontal).toString(), l.titles[c]) << l.name << c;
            EXPECT_EQ(view->columnWidth(c), l.widths[c]) << l.name << c;
        }
        EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_TRUE(view->showGrid());
    }
}

TEST(MainWindow, CityBoxesStartWithTheFirstItemAndAnEmptyText)
{
    Window w;
    for (const char* name : {"组合框_城市", "组合框_城市_兼职"}) {
        auto* box = w.Find<CityComboBox>(name);
        EXPECT_EQ(box->count(), 4);
        EXPECT_EQ(box->itemText(0), "长沙");
        EXPECT_EQ(box->itemText(3), "上海");
        // The box shows no text while SelectedIndex still reports item 0, so index and shown text
        // are checked separately.
        EXPECT_EQ(box->currentText(), "");
        EXPECT_EQ(w.controls->SelectedIndex(name), 0);
    }
    auto* box = w.Find<CityComboBox>("组合框_城市");
    box->Select(2);
    EXPECT_EQ(w.controls->SelectedIndex("组合框_城市"), 2);
    EXPECT_EQ(w.controls->Text("组合框_城市"), G("北京"));
    w.Type("组合框_城市", "x");
    // Typed text that matches no item drops the index to −1.
    EXPECT_EQ(w.controls->SelectedIndex("组合框_城市"), -1) << "typed text that names no item";
    box->lineEdit()->clear();
    // Clearing first makes the typed text exactly an item's name, which brings back that item's
    // index, 1.
    w.Type("组合框_城市", "武汉");
    EXPECT_EQ(w.controls->SelectedIndex("组合框_城市"), 1);
    // Choosing from the list, as a user does.
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    // The popup is opened with Alt+Down and the pick is signalled through activated(3), the signal
    // a user's choice emits.
    emit box->activated(3);
    EXPECT_EQ(w.controls->SelectedIndex("组合框_城市"), 3);
}

TEST(IntegerInput, NormalisesWhenTheFocusLeaves)
{
    // Normalising keeps a leading sign and digits, drops what follows, clamps to the int range and
    // shows zero as empty: "99999999999" becomes 2147483647, "0" becomes "" and "--1" reads as no
    // number.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"007", "7"},
        {"12abc", "12"},
        {"0", ""},
        {"", ""},
        {"99999999999", "2147483647"},
        {"-99999999999", "-2147483648"},
        {"  5", "5"},
        {"-3", "-3"},
        {"+8", "8"},
        {"--1", ""},
        {"abc", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormaliseIntegerText(c.in), c.out) << c.in;
}

TEST(IntegerInput, TypingAdmitsOnlyDigitsAndMinus)
{
    Window w;
    auto* box = w.Find<QLineEdit>("编辑框_采集页数");
    // Typed characters pass through the filter one by one, so "-3x" leaves "-3".
    w.Type("编辑框_采集页数", "a");
    EXPECT_EQ(box->text(), "");
    w.Type("编辑框_采集页数", "-3x");
    EXPECT_EQ(box->text(), "-3");
    QTest::keyClick(box, Qt::Key_Backspace);
    // A lone minus survives while the focus stays in the box.
    EXPECT_EQ(box->text(), "-");
    // Moving the focus to another edit box sends the focus-out that normalises.
    w.Find<QLineEdit>("编辑框_职位")->setFocus();
    EXPECT_EQ(box->text(), "") << "a lone minus is 0, shown empty";

    w.Type("编辑框_采集页数", "-3");
    w.Find<QLineEdit>("编辑框_职位")->setFocus();
    EXPECT_EQ(box->text(), "-3");

    box->clear();
    w.Type("编辑框_采集页数", "0");
    w.Find<QLineEdit>("编辑框_职位")->setFocus();
    EXPECT_EQ(box->text(), "");

    box->clear();
    box->setFocus();
    QInputMethodEvent commit;
    // Only ASCII digits pass: the full-width digit and the letter are dropped and "4" stays.
    commit.setCommitString("３a4");
    QApplication::sendEvent(box, &commit);
    EXPECT_EQ(box->text(), "4") << "an input method's text is filtered like typing";
    box->clear();

    QApplication::clipboard()->setText("12abc");
    box->setFocus();
    // A paste is not filtered as it arrives; the focus-out below cuts "12abc" to "12".
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), "12abc") << "pasted text waits for the focus to leave";
    w.Find<QLineEdit>("编辑框_职位")->setFocus();
    EXPECT_EQ(box->text(), "12");

    // The box's own context menu takes the focus for a moment: nothing is normalised yet.
    box->setText("007");
    box->setFocus();
    QFocusEvent toMenu(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(box, &toMenu);
    EXPECT_EQ(box->text(), "007");
    // A focus-out for any other reason normalises, turning "007" into "7".
    QFocusEvent away(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &away);
    EXPECT_EQ(box->text(), "7");
}

TEST(MainWindow, EditAndComboBoxesTakeTextOfAnyLength)
{
    Window w;
    const QString longText(100000, u'会');
    for (const char* name : {"编辑框_职位", "编辑框_职位_兼职", "编辑框_采集页数"}) {
        w.Find<QLineEdit>(name)->setText(longText);
        // 100000 such characters come back as 200000 bytes, two per character, with no length cap
        // on edit boxes.
        EXPECT_EQ(w.controls->Text(name).size(), 200000u) << name;
    }
    for (const char* name : {"组合框_城市", "组合框_城市_兼职"}) {
        w.Find<QComboBox>(name)->setEditText(longText);
        EXPECT_EQ(w.controls->Text(name).size(), 200000u) << name;
    }
}

TEST(MainWindow, SwitchingPagesKeepsEverything)
{
    Window w;
    w.SetText("编辑框_职位", "会计");
    // AppendRow with no text adds row 0, whose column 2 is then set.
    w.controls->AppendRow("超级列表框_全职");
    w.controls->SetCellText("超级列表框_全职", 0, 2, G("王女士"));
    w.SetText("编辑框_职位_兼职", "促销");
    auto* tabs = w.Find<QTabWidget>("选择夹1");
    // Switching pages only hides and shows widgets; texts and list rows are checked below to be
    // unchanged.
    tabs->setCurrentIndex(1);
    EXPECT_FALSE(w.Find("编辑框_职位")->isVisible());
    EXPECT_TRUE(w.Find("编辑框_职位_兼职")->isVisible());
    EXPECT_TRUE(w.Find("超级列表框_兼职")->isVisible());
    tabs->setCurrentIndex(0);
    EXPECT_TRUE(w.Find("编辑框_职位")->isVisible());
    EXPECT_EQ(w.controls->Text("编辑框_职位"), G("会计"));
    EXPECT_EQ(w.controls->Text("编辑框_职位_兼职"), G("促销"));
    EXPECT_EQ(w.controls->GetCellText("超级列表框_全职", 0, 2), G("王女士"));
}

TEST(MainWindow, EscClosesEnterAndF1DoNothing)
{
    Window w;
    auto* keyword = w.Find<QLineEdit>("编辑框_职位");
    keyword->setFocus();
    // Return and F1 in the edit box, and Return on the button, must neither close the window nor
    // start a run, which would write pane 1.
    QTest::keyClick(keyword, Qt::Key_Return);
    QTest::keyClick(keyword, Qt::Key_F1);
    QTest::keyClick(w.Find("按钮_开始采集"), Qt::Key_Return);
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_EQ(w.Pane(1), "") << "Enter pressed no button";
    QTest::keyClick(keyword, Qt::Key_Escape);
    // Esc hides the window.
    EXPECT_FALSE(w.window->isVisible());
}

TEST(MainWindow, EscClosesFromEveryKindOfControl)
{
    // A fresh Window per name is needed because Esc closes the one before.
    for (const char* name : {"组合框_城市", "编辑框_采集页数", "按钮_一键下载", "超级列表框_全职"}) {
        Window w;
        QWidget* control = w.Find(name);
        // The editable combo box's line edit is what holds the focus and receives the key.
        if (auto* combo = qobject_cast<QComboBox*>(control))
            control = combo->lineEdit();
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Escape);
        EXPECT_FALSE(w.window->isVisible()) << name;
    }
}

TEST(MainWindow, ControlOperationsIgnoreWhatDoesNotExist)
{
    Window w;
    Controls& c = *w.controls;
    const std::string list = "超级列表框_全职";
    // AppendRow returns the new row's index: 0 on the empty list, then a negative position appends
    // as row 1.
    EXPECT_EQ(c.AppendRow(list), 0);
    EXPECT_EQ(c.AppendRow(list, -5, "x"), 1);
    // Inserting at 0 puts "first" on top and pushes the others down; position 99 then appends as
    // row 3, giving 4 rows.
    EXPECT_EQ(c.AppendRow(list, 0, "first"), 0) << "inserted at a position";
    EXPECT_EQ(c.AppendRow(list, 99), 3) << "past the end appends";
    EXPECT_EQ(c.RowCount(list), 4);
    EXPECT_EQ(c.GetCellText(list, 0), "first");
    // Column 11 is a zero-width column and still takes text.
    c.SetCellText(list, 1, 11, "http://hidden/column");
    EXPECT_EQ(c.GetCellText(list, 1, 11), "http://hidden/column");
    // Row 9 is past the 4 rows, column 12 past the last column 11, and row −1 is negative; all
    // three writes are dropped.
    c.SetCellText(list, 9, 1, "nothing");
    c.SetCellText(list, 0, 12, "nothing");
    c.SetCellText(list, -1, 1, "nothing");
    EXPECT_EQ(c.GetCellText(list, 9, 1), "");
    EXPECT_EQ(c.GetCellText(list, 0, 12), "");
    EXPECT_EQ(c.GetCellText(list, 0, -1), "");
    EXPECT_EQ(c.GetCellText("no such list", 0, 0), "");
    EXPECT_EQ(c.AppendRow("no such list"), -1);
    EXPECT_EQ(c.RowCount("no such list"), 0);
    // An edit box is not a combo box, so it has no selected index.
    EXPECT_EQ(c.SelectedIndex("编辑框_职位"), -1);
    EXPECT_EQ(c.Text("no such box"), "");
    // Panes run 0 to 4, so 5 and −1 are ignored, as is an unknown bar.
    c.SetPaneText("状态条1", 5, "x");
    c.SetPaneText("状态条1", -1, "x");
    c.SetPaneText("no such bar", 1, "x");
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(w.Pane(i), "x");
    // With no text given, the pane is cleared.
    c.SetPaneText("状态条1", 4);
    EXPECT_EQ(w.Pane(4), "");
    // 1 << 20 is 1048576 bytes.
    const std::string big(1 << 20, 'a');
    c.SetCellText(list, 0, 9, big);
    EXPECT_EQ(c.GetCellText(list, 0, 9), big) << "cells of any length";
    c.DeleteAllRows(list);
    EXPECT_EQ(c.RowCount(list), 0);
}

// A pane's text that does not fit is shown whole when the pointer rests on the pane; one that fits
// shows no tool tip.
TEST(StatusBar, APaneShowsWhatItCutsWholeAsItsToolTip)
{
    Window w;
    const QString note
        = QStringLiteral("   上次计划任务未完成：上海 出纳：采集中断,网站要求验证(第2页),共采集30份简历！（2026-12-13 "
                         "06:02:30）");
    struct Case {
        int pane;
        QString text, tip;
    } cases[] = {
        {1, note, note.trimmed()},
        {3, QStringLiteral("   下载简历完成,共下载了12份简历！(解析规则已自动更新为第2版)"),
            QStringLiteral("下载简历完成,共下载了12份简历！(解析规则已自动更新为第2版)")},
        {1, QStringLiteral("   正在采集简历..."), QString()},
    };
    for (const Case& c : cases) {
        w.controls->SetPaneText("状态条1", c.pane, FromQString(c.text));
        auto* bar = w.Find<StatusBar>("状态条1");
        const QRect pane = bar->PaneGeometry(c.pane);
        // The child at the pane's centre is the label that shows that pane.
        QWidget* label = bar->childAt(pane.center());
        ASSERT_NE(label, nullptr);
        // The tip is the trimmed text for a pane whose text is cut, and empty when it fits.
        EXPECT_EQ(label->toolTip(), c.tip) << c.text.toStdString();
        if (c.tip.isEmpty())
            continue;
        // A ToolTip help event at the label's centre stands in for the pointer resting there.
        QHelpEvent hover(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
        QApplication::sendEvent(label, &hover);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), c.tip);
        // Hiding the tip lets the next case start with none shown.
        QToolTip::hideText();
    }
}

TEST(ProgramIcon, IsA32By32IconFile)
{
    const QImage image = ImageFromIconFile(kProgramIcon, kProgramIconSize);
    ASSERT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "transparent corner";
    EXPECT_EQ(qAlpha(image.pixel(16, 16)), 255);
    // Only the first 100 bytes of the icon data yield a null image.
    EXPECT_TRUE(ImageFromIconFile(kProgramIcon, 100).isNull());
    const unsigned char junk[30] = {1, 2, 3};
    // Thirty bytes, the first three set and the rest zero, are not an icon.
    EXPECT_TRUE(ImageFromIconFile(junk, sizeof junk).isNull());
    // A null pointer with length 0 also yields a null image.
    EXPECT_TRUE(ImageFromIconFile(nullptr, 0).isNull());
}

// The static Windows build links Qt's windowsvista style, which draws buttons, lists and scroll bars
// as Windows does (without it a static Qt draws them as Windows 95 did).
TEST(ProgramStyle, TheWindowsBuildHasTheWindowsVistaStyle)
{
#ifndef _WIN32
    GTEST_SKIP() << "a Linux desktop draws with its own style";
#else
    EXPECT_TRUE(QStyleFactory::keys().contains(QStringLiteral("windowsvista"), Qt::CaseInsensitive))
        << QStyleFactory::keys().join(u' ').toStdString();
    // The unique_ptr owns the style the factory creates, and deletes it at the end of the block.
    const std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("windowsvista")));
    EXPECT_NE(style, nullptr);
#endif
}

TEST(TrayMenu, RightClickPopsUpTheSingleItemLeftOfTheCursor)
{
    Window w;
    QCursor::setPos(QPoint(400, 300));
    w.window->OnTrayEvent(3);
    QMenu* menu = nullptr;
    // The menu is polled up to 100 times, 10 ms apart, about one second, because it appears only
    // once events have been processed.
    for (int i = 0; i < 100 && !menu; ++i) {
        QTest::qWait(10);
        menu = w.window->findChild<QMenu*>("托盘菜单");
    }
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "退出");
    // The cursor is read back rather than assumed to be at (400, 300).
    const QPoint cursor = QCursor::pos();
    // With the cursor at (400, 300) the menu's top is 295 and its last column 394, so right() + 1
    // is 395.
    EXPECT_EQ(menu->geometry().top(), cursor.y() - 5);
    EXPECT_EQ(menu->geometry().right() + 1, cursor.x() - 5);
    menu->actions()[0]->trigger();
    EXPECT_FALSE(w.window->isVisible()) << "退出 closes the window, and so ends the program";
}

TEST(TrayIcon, TipIsCutToSixtyTwoBytes)
{
    TrayIcon tray;
    // Setting an image installs the icon along with its tip.
    tray.Set(kProgramIcon, kProgramIconSize, G("程序运行中"));
    EXPECT_TRUE(tray.IsInstalled());
    EXPECT_EQ(tray.Tip(), "程序运行中");
    struct Case {
        std::string tip;
        QString shown;
    } cases[] = {
        {std::string(62, 'a') + "b", QString(62, 'a')},                  // 63 bytes: the 63rd goes
        {std::string(60, 'a') + G("中") + "x", QString(60, 'a') + "中"}, // 62 bytes kept whole
        {std::string(61, 'a') + G("中"), QString(61, 'a')},              // no half character at the end
        {std::string(62, 'a'), QString(62, 'a')},
    };
    for (const Case& c : cases) {
        tray.Set(kProgramIcon, kProgramIconSize, c.tip);
        EXPECT_EQ(tray.Tip(), c.shown) << c.tip.size();
    }
    // A null image with size 0 removes the icon.
    tray.Set(nullptr, 0, "x");
    EXPECT_FALSE(tray.IsInstalled()) << "no image removes the icon";
    // Removing again when no icon is installed leaves it uninstalled.
    tray.Set(nullptr, 0, "x");
    EXPECT_FALSE(tray.IsInstalled());
}

} // namespace
