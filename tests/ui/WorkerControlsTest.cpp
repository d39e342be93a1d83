#include "Window.h"

#include "support/Gbk.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QThread>

#include <atomic>
#include <thread>

using namespace quillmarsh;

namespace {

// Watches a list's model for the changes it announces as they happen (a reset, an insertion
// before existing rows): on which thread each one runs, and whether one starts while another is
// still under way.
struct ListWatch {
    explicit ListWatch(const Window& w, const char* list)
    {
        auto* model = w.Find<QTableView>(list)->model();
        const auto opened = [this] {
            ++seen;
            offWindow += QThread::currentThread() != qApp->thread() ? 1 : 0;
            overlapping += open.fetch_add(1) != 0 ? 1 : 0;
        };
        const auto closed = [this] { open.fetch_sub(1); };
        QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, model, opened, Qt::DirectConnection);
        QObject::connect(model, &QAbstractItemModel::modelReset, model, closed, Qt::DirectConnection);
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted, model, opened, Qt::DirectConnection);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model, closed, Qt::DirectConnection);
    }
    std::atomic<int> seen {0}, offWindow {0}, overlapping {0}, open {0};
};

TEST(WorkerControls, OperationsFromAWorkerAreCarriedOutByTheWindow)
{
    Window w;
    w.SetText("编辑框_职位", "会计");
    ListWatch watch(w, "超级列表框_全职");
    std::atomic<bool> done {false};
    std::string keyword, cell, missing;
    int row = -2, count = -2, city = -2, front = -2;
    std::thread worker([&] {
        w.controls->DeleteAllRows("超级列表框_全职");
        keyword = w.controls->Text("编辑框_职位");
        city = w.controls->SelectedIndex("组合框_城市");
        row = w.controls->AppendRow("超级列表框_全职");
        w.controls->SetCellText("超级列表框_全职", row, 2, G("王女士"));
        front = w.controls->AppendRow("超级列表框_全职", 0); // an insertion before the first row
        count = w.controls->RowCount("超级列表框_全职");
        cell = w.controls->GetCellText("超级列表框_全职", 1, 2);
        missing = w.controls->GetCellText("超级列表框_全职", 7, 2);
        w.controls->SetPaneText("状态条1", 3, G("   完成"));
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 5000));
    worker.join();
    EXPECT_EQ(keyword, G("会计"));
    EXPECT_EQ(city, 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(front, 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(cell, G("王女士"));
    EXPECT_EQ(missing, "");
    EXPECT_EQ(w.Pane(3), "   完成");
    EXPECT_GE(watch.seen.load(), 2) << "the reset and the insertion, and the view told of new rows";
    EXPECT_EQ(watch.offWindow.load(), 0) << "every change ran on the window's thread";
}

// A handler that starts a worker and then changes a control: the worker's first operation is
// carried out only after the handler has returned, so it sees the change.
TEST(WorkerControls, AWorkerSeesEveryChangeOfTheHandlerThatStartedIt)
{
    Window w;
    for (int round = 0; round < 50; ++round) {
        std::atomic<bool> done {false};
        std::string seen;
        std::thread worker;
        // The "handler": runs on the window thread without returning to the event loop.
        w.SetText("编辑框_职位", "before");
        StartWorker(
            [&] {
                seen = w.controls->Text("编辑框_职位");
                done = true;
            },
            &worker);
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3));
        w.SetText("编辑框_职位", "after");
        EXPECT_TRUE(WaitFor([&] { return done.load(); }, 5000));
        worker.join();
        EXPECT_EQ(seen, "after") << round;
    }
}

// Four workers insert rows at the front of one list at once: each insertion runs whole, on the
// window's thread, never overlapping another.
TEST(WorkerControls, FourWorkersAtOnceNeverInterleaveOneOperation)
{
    Window w;
    constexpr int kRounds = 200;
    const std::string list = "超级列表框_全职";
    w.controls->AppendRow(list);
    ListWatch watch(w, "超级列表框_全职");
    std::atomic<int> finished {0};
    std::atomic<int> mismatches {0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                if (w.controls->AppendRow(list, 0, std::to_string(t) + ":" + std::to_string(r)) != 0)
                    ++mismatches;
            }
            ++finished;
        });
    }
    EXPECT_TRUE(WaitFor([&] { return finished.load() == 4; }, 20000));
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(w.controls->RowCount(list), 1 + 4 * kRounds);
    EXPECT_EQ(w.controls->GetCellText(list, 4 * kRounds, 0), "") << "the first row is now the last";
    EXPECT_GE(watch.seen.load(), 4 * kRounds);
    EXPECT_EQ(watch.offWindow.load(), 0);
    EXPECT_EQ(watch.overlapping.load(), 0);
}

// Thousands of workers blocked in control operations at once: each is woken for its own answer and
// gets exactly that one. Under Wine every wake-up of a sleeping worker goes through the Wine server
// (some 5 ms each with hundreds waiting), so the Windows build runs the case with 200 workers: the
// same logic, in a time a test can take.
TEST(WorkerControls, ThousandsOfWaitingWorkersEachGetTheirOwnAnswers)
{
    Window w;
#ifdef _WIN32
    constexpr int kWorkers = 200;
#else
    constexpr int kWorkers = 2000;
#endif
    constexpr int kRounds = 6; // a write and a read each: 12 operations per worker
    const std::string list = "超级列表框_兼职";
    for (int r = 0; r < kWorkers; ++r)
        w.controls->AppendRow(list);
    std::atomic<int> finished {0};
    std::atomic<int> wrong {0};
    std::vector<std::thread> workers;
    workers.reserve(kWorkers);
    for (int t = 0; t < kWorkers; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::string text = std::to_string(t) + "/" + std::to_string(round);
                w.controls->SetCellText(list, t, 2 + round, text);
                if (w.controls->GetCellText(list, t, 2 + round) != text)
                    ++wrong;
            }
            ++finished;
        });
    }
    EXPECT_TRUE(WaitFor([&] { return finished.load() == kWorkers; }, 120000));
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    for (int t = 0; t < kWorkers; t += 97)
        EXPECT_EQ(
            w.controls->GetCellText(list, t, 2 + kRounds - 1), std::to_string(t) + "/" + std::to_string(kRounds - 1));
}

TEST(WorkerControls, OperationsAfterTheWindowIsGoneGiveEmptyResults)
{
    auto window = std::make_unique<MainWindow>();
    UiControls controls(window.get());
    window.reset();
    std::string text = "unset";
    int rows = -2;
    std::thread worker([&] {
        text = controls.Text("编辑框_职位");
        rows = controls.AppendRow("超级列表框_全职");
    });
    EXPECT_TRUE(WaitFor([&] { return rows != -2; }, 5000));
    worker.join();
    EXPECT_EQ(text, "");
    EXPECT_EQ(rows, -1);
}

} // namespace
