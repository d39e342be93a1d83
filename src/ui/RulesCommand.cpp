/*
 * Connects the site rules' loading and updating to the window and to the command line.
 * CheckPlacedRules reports a placed rules file that cannot be used. The report goes to the
 * collection pane, or to standard error once SendRulesNotesToConsole has been called, and a note
 * is not written twice in a row there. StartRulesUpdate runs UpdateRules on a worker and shows its
 * text in the pane. RunUpdateRulesCommand and RunVersionCommand work on the calling thread for the
 * command line, loading the placed rules first so that the revision in use is current.
 */
#include "ui/RulesCommand.h"

#include "collect/CollectionState.h"
#include "collect/Controls.h"
#include "collect/RulesUpdate.h"
#include "collect/SiteDomain.h"
#include "collect/SiteRules.h"
#include "support/Worker.h"
#include "text/TextEncoding.h"
#include "ui/Console.h"

#include <atomic>
#include <mutex>

namespace quillmarsh {

namespace {

// False until SendRulesNotesToConsole; nothing here sets it back. CheckPlacedRules reads it
// outside its lock.
std::atomic<bool> gNotesToConsole {false};

QString FromGbk(const std::string& text) { return QString::fromStdString(Utf8FromGbk(text)); }

// A pane text as a console line: without the blanks that indent it in the pane.
QString ConsoleLine(const std::string& paneText)
{
    QString line = FromGbk(paneText);
    // Drops exactly three leading blanks, the pane's indent: "   abc" becomes "abc", while "  abc"
    // is kept whole.
    return line.startsWith(QStringLiteral("   ")) ? line.mid(3) : line;
}

} // namespace

// RulesInUse is read at each call, so the caption shows the revision after the latest load or
// update.
QString UpdateRulesCaption() { return QStringLiteral("更新解析规则(第%1版)(&U)").arg(RulesInUse()->revision); }

void SendRulesNotesToConsole() { gNotesToConsole = true; }

void CheckPlacedRules(Controls& controls, const ExportPlaces& places)
{
    // An empty note means there is nothing to report, and neither the pane nor the console is
    // touched.
    const std::string note = LoadPlacedRules(places);
    if (note.empty())
        return;
    if (!gNotesToConsole) {
        controls.SetPaneText(control::kStatusBar, control::kCollectionPane, note);
        return;
    }
    // Allocated once and never freed, so both stay usable even while statics are being destroyed.
    static auto* const mutex = new std::mutex;
    static auto* const said = new std::string;
    std::lock_guard lock(*mutex);
    // Only the previous note is compared: notes A, A, B, A write A, B, A.
    if (note == *said)
        return;
    *said = note;
    WriteConsoleLine(ConsoleStream::Errors, QStringLiteral("quillmarsh: ") + ConsoleLine(note));
}

void StartRulesUpdate(Controls& controls, CollectionState& state, const ExportPlaces& places, std::string domain)
{
    // Taken now, so a proxy changed while the worker runs does not affect this update.
    const ProxySetting proxy = state.Proxy();
    controls.SetPaneText(control::kStatusBar, control::kCollectionPane, GbkFromUtf8("   正在更新解析规则..."));
    const bool started = StartWorker([&controls, places, proxy, domain = std::move(domain)] {
        const RulesUpdateResult result = UpdateRules(domain, places, proxy);
        // Replaces the "updating" text set above once UpdateRules returns on the worker.
        controls.SetPaneText(control::kStatusBar, control::kCollectionPane, result.text);
    });
    // Without a worker, UpdateRules never runs and the pane says the update thread could not be
    // started.
    if (!started)
        controls.SetPaneText(
            control::kStatusBar, control::kCollectionPane, GbkFromUtf8("   解析规则未更新：无法启动更新线程！"));
}

int RunUpdateRulesCommand(const ExportPlaces& places, const std::string& domain, const ProxySetting& proxy)
{
    LoadPlacedRules(places); // the revision in use is the one to beat
    const RulesUpdateResult result = UpdateRules(domain, places, proxy);
    // Updated and Newest go to standard output; every other outcome goes to standard error.
    const bool told = result.outcome == UpdateOutcome::Updated || result.outcome == UpdateOutcome::Newest;
    WriteConsoleLine(told ? ConsoleStream::Output : ConsoleStream::Errors, ConsoleLine(result.text));
    return UpdateExitStatus(result.outcome);
}

int RunVersionCommand(const ExportPlaces& places)
{
    const std::string note = LoadPlacedRules(places);
    // A bad placed file is reported, but the version is still printed and the status stays 0.
    if (!note.empty())
        WriteConsoleLine(ConsoleStream::Errors, QStringLiteral("quillmarsh: ") + ConsoleLine(note));
    WriteConsoleLine(ConsoleStream::Output,
        QStringLiteral("quillmarsh %1，解析规则").arg(QString::fromUtf8(kProgramVersion))
            + QString::fromStdString(RulesInUseText()));
    return 0;
}

} // namespace quillmarsh
