/*
 * Forwards each control operation to the MainWindow through Run. Run calls it directly when
 * already on the Dispatcher's thread and otherwise hands it to the Dispatcher. Once the window is
 * destroyed, each call returns its fallback instead.
 */
#include "ui/UiControls.h"

#include "ui/Dispatcher.h"
#include "ui/MainWindow.h"

#include <QThread>

namespace quillmarsh {

// The Dispatcher created here takes the constructing thread as its thread(), which is what Run and
// Exclusive compare against.
UiControls::UiControls(MainWindow* window) : dispatcher_(new Dispatcher), window_(window) { }

UiControls::~UiControls() { delete dispatcher_; }

// Result must be default-copyable and assignable, because the lambda overwrites the fallback
// through its reference capture only when the window still exists.
template <typename Result, typename Operation> Result UiControls::Run(Result fallback, Operation operation)
{
    Result result = fallback;
    auto call = [&] {
        if (window_)
            result = operation(*window_);
    };
    // The reference capture of result relies on the worker waiting inside Call until call has run.
    if (QThread::currentThread() == dispatcher_->thread())
        call();
    else
        dispatcher_->Call(call);
    return result;
}

int UiControls::SelectedIndex(std::string_view control)
{
    return Run(-1, [&](MainWindow& w) { return w.SelectedIndex(control); });
}

std::string UiControls::Text(std::string_view control)
{
    return Run(std::string(), [&](MainWindow& w) { return w.Text(control); });
}

void UiControls::DeleteAllRows(std::string_view list)
{
    // Void operations return a dummy 0 so that they fit Run's Result type; the value is discarded.
    Run(0, [&](MainWindow& w) {
        w.DeleteAllRows(list);
        return 0;
    });
}

int UiControls::AppendRow(std::string_view list, int position, std::string_view text)
{
    return Run(-1, [&](MainWindow& w) { return w.AppendRow(list, position, text); });
}

int UiControls::RowCount(std::string_view list)
{
    return Run(0, [&](MainWindow& w) { return w.RowCount(list); });
}

void UiControls::SetCellText(std::string_view list, int row, int column, std::string_view text)
{
    Run(0, [&](MainWindow& w) {
        w.SetCellText(list, row, column, text);
        return 0;
    });
}

std::string UiControls::GetCellText(std::string_view list, int row, int column)
{
    return Run(std::string(), [&](MainWindow& w) { return w.GetCellText(list, row, column); });
}

void UiControls::SetPaneText(std::string_view statusBar, int pane, std::string_view text)
{
    Run(0, [&](MainWindow& w) {
        w.SetPaneText(statusBar, pane, text);
        return 0;
    });
}

// The whole batch goes to the window's thread as one request rather than one per operation, and no
// window check is made here.
void UiControls::Exclusive(const std::function<void()>& operations)
{
    if (QThread::currentThread() == dispatcher_->thread())
        operations();
    else
        dispatcher_->Call(operations);
}

} // namespace quillmarsh
