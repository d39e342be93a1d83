/*
 * Keeps every control in maps and tracks one thread that runs a handler or exclusive operations.
 * Each Controls override logs its name and goes through Lock(), which blocks other threads while
 * such a handler runs. The test-side setters and getters take the mutex directly, so they neither
 * wait for a handler nor appear in the log. AsHandler and Exclusive set handlerThread_ for the
 * span of their call and notify handlerDone_ when they finish.
 */
#include "support/MemoryControls.h"

namespace testing_support {

std::unique_lock<std::mutex> MemoryControls::Lock()
{
    // The wait ends when no thread owns the controls or when this thread does, so a handler's own
    // calls proceed while other threads block. The mutex is still held on return.
    std::unique_lock lock(mutex_);
    handlerDone_.wait(
        lock, [this] { return handlerThread_ == std::thread::id() || handlerThread_ == std::this_thread::get_id(); });
    return lock;
}

int MemoryControls::SelectedIndex(std::string_view control)
{
    auto lock = Lock();
    log_.push_back("SelectedIndex");
    auto it = selections_.find(control);
    // -1 for a control never given a selection.
    return it == selections_.end() ? -1 : it->second;
}

std::string MemoryControls::Text(std::string_view control)
{
    auto lock = Lock();
    log_.push_back("Text");
    auto it = texts_.find(control);
    return it == texts_.end() ? std::string() : it->second;
}

void MemoryControls::DeleteAllRows(std::string_view list)
{
    auto lock = Lock();
    log_.push_back("DeleteAllRows");
    lists_[std::string(list)].clear();
}

int MemoryControls::AppendRow(std::string_view list, int position, std::string_view text)
{
    auto lock = Lock();
    log_.push_back("AppendRow");
    auto& rows = lists_[std::string(list)];
    // Each row has kColumns (13) cells; the text fills cell 0 and the rest start empty.
    std::vector<std::string> row(kColumns);
    row[0] = std::string(text);
    // A negative or too-large position appends: with 3 rows, position 5 gives 3, while position 1
    // inserts before the old row 1. The index used is returned.
    int at = position < 0 || position > static_cast<int>(rows.size()) ? static_cast<int>(rows.size()) : position;
    rows.insert(rows.begin() + at, std::move(row));
    return at;
}

int MemoryControls::RowCount(std::string_view list)
{
    auto lock = Lock();
    log_.push_back("RowCount");
    auto it = lists_.find(list);
    return it == lists_.end() ? 0 : static_cast<int>(it->second.size());
}

void MemoryControls::SetCellText(std::string_view list, int row, int column, std::string_view text)
{
    auto lock = Lock();
    // The column goes into the log entry so tests can check which cells were written.
    log_.push_back("SetCellText " + std::to_string(column));
    auto it = lists_.find(list);
    // Out-of-range cells are ignored, though the call is still logged.
    if (it == lists_.end() || row < 0 || row >= static_cast<int>(it->second.size()) || column < 0 || column >= kColumns)
        return;
    it->second[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = std::string(text);
}

std::string MemoryControls::GetCellText(std::string_view list, int row, int column)
{
    auto lock = Lock();
    log_.push_back("GetCellText");
    auto it = lists_.find(list);
    if (it == lists_.end() || row < 0 || row >= static_cast<int>(it->second.size()) || column < 0 || column >= kColumns)
        return {};
    return it->second[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void MemoryControls::SetPaneText(std::string_view, int pane, std::string_view text)
{
    auto lock = Lock();
    log_.push_back("SetPaneText");
    if (pane >= 0 && pane <= 4)
        panes_[pane] = std::string(text);
    // The observer runs with the mutex held, so it must not call back into this object.
    if (paneObserver_)
        paneObserver_(pane, panes_[pane]);
}

void MemoryControls::ObservePanes(std::function<void(int pane, const std::string& text)> observer)
{
    // A plain lock, not Lock(): test-side calls never wait for a running handler.
    std::lock_guard lock(mutex_);
    paneObserver_ = std::move(observer);
}

void MemoryControls::SetText(const std::string& control, const std::string& text)
{
    std::lock_guard lock(mutex_);
    texts_[control] = text;
}

void MemoryControls::SetSelectedIndex(const std::string& control, int index)
{
    std::lock_guard lock(mutex_);
    selections_[control] = index;
}

std::vector<std::vector<std::string>> MemoryControls::Rows(const std::string& list)
{
    std::lock_guard lock(mutex_);
    // Returns a copy; an unknown list name yields an empty table.
    return lists_[list];
}

std::string MemoryControls::Pane(int pane)
{
    std::lock_guard lock(mutex_);
    return panes_[pane];
}

std::vector<std::string> MemoryControls::Log()
{
    std::lock_guard lock(mutex_);
    return log_;
}

void MemoryControls::Exclusive(const std::function<void()>& operations)
{
    std::thread::id before;
    {
        auto lock = Lock(); // waits for any other thread's handler or exclusive operations
        // The previous owner is saved so that an Exclusive nested inside AsHandler on the same
        // thread hands ownership back to the handler rather than clearing it.
        before = handlerThread_;
        handlerThread_ = std::this_thread::get_id();
    }
    // The operations run without the mutex, so they can call the overrides; other threads stay
    // blocked in Lock() until ownership is restored.
    operations();
    {
        std::lock_guard lock(mutex_);
        handlerThread_ = before;
    }
    // Notifying after the lock is released wakes the waiters in Lock() to recheck the owner.
    handlerDone_.notify_all();
}

} // namespace testing_support
