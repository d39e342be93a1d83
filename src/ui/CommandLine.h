#pragma once

#include "collect/ResumeKind.h"
#include "collect/RunSettings.h"
#include "ui/NotifyCommand.h"
#include "ui/Program.h"
#include "ui/SearchesFile.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace quillmarsh {

class CollectionState;
class Controls;
class MainWindow;

// Exit statuses of a run from the command line. With several searches the highest one wins.
inline constexpr int kExitWhole = 0;         // every page fetched and every file saved
inline constexpr int kExitSomeMissing = 1;   // some pages not fetched or some files not saved
inline constexpr int kExitEndedEarly = 2;    // the site, a login or the proxy ended a run early
inline constexpr int kExitBadArguments = 64; // nothing was fetched and no folder made
inline constexpr int kExitStopped = 130;     // a request to stop (Ctrl+C, a task that was ended, a shutdown)

// Whether the program was started with an option of its own, beyond the window toolkit's (such as
// "-platform offscreen"): then it runs from the command line. Without one it is the window, which
// names the arguments it did not understand (a file dropped on the program) in its status bar.
bool IsCommandLine(int argc, char** argv);

// What the command line asks for: the searches, one after the other, and the choices every run
// of them makes.
struct CommandLineRequest {
    std::vector<Search> searches;
    bool onlyNew = false;
    bool skipRepeats = false;
    int pace = 0;
    std::string cookies;                 // cookie text, as the cookie dialog sets it
    std::vector<std::string> cookieRows; // a cookies.txt's rows, each with its own attributes
    ProxySetting proxy;
    QStringList notes; // what the reading left out (lines of a cookies.txt), for standard error
    NotifyRequest notify;
};

struct CommandLineReading {
    enum class Outcome { Run, Help, Bad, UpdateRules, Version } outcome = Outcome::Bad;
    CommandLineRequest request;
    QString error; // why the arguments are bad
};

// Reads the program's arguments (its name first, the window toolkit's own taken out). Files are
// found from `workingDir`; the cookies of a cookies.txt are the site's (`siteDomain`); the proxy's
// password is `proxyPassword` (the environment variable QUILLMARSH_PROXY_PASSWORD, never an
// argument: every user of a machine can read a process's arguments). Reads files, never writes.
CommandLineReading ReadCommandLine(const QStringList& arguments, const std::filesystem::path& workingDir,
    const std::string& siteDomain, const QString& proxyPassword);

// The usage, as --help prints it.
QString CommandLineUsage();

// A run from the command line, on the window, not shown: it sets the window's controls, presses
// its buttons and writes every status text as it changes on standard output, one line each
// (prefixed with the search where there are several), and ends the event loop with the exit
// status. A request to stop (WatchStopRequests) stops it as the menu's stop does; the file being written is finished,
// and the process ends within a few seconds.
class CommandLineRun final : public QObject {
public:
    // `controls` and `state` are the window's, for every run and download of it; `places` where
    // its downloads and tables go.
    CommandLineRun(MainWindow& window, Controls& controls, CollectionState& state, ExportPlaces places,
        CommandLineRequest request);

    // What the download buttons are to tell once a download's files are written (WireEvents).
    DownloadListener Downloaded();
    // Starts the first search; the work goes on in the event loop.
    void Start();

private:
    enum class Step { Collecting, Downloading, WritingTable };
    void BeginSearch();
    void BeginDownload();
    void EndSearch();
    void Poll();
    void Stop(const QString& what);
    void Finish(int status);
    void OnPaneText(int pane, const QString& text);
    // Writes a status text as a line of the log: without its leading blanks, after the search's
    // label where there are several searches.
    void Print(const QString& text);
    void Note(int status);

    MainWindow& window_;
    Controls& controls_;
    CollectionState& state_;
    ExportPlaces places_;
    CommandLineRequest request_;
    std::size_t current_ = 0;
    Step step_ = Step::Collecting;
    int status_ = kExitWhole;
    QString shown_[5]; // each pane's text as last written, for the current search
    // How the current search's download and table went, once told (window's thread).
    bool downloaded_ = false;
    bool tableDone_ = false;
    QString downloadText_; // the download's completion text: a table written after it shares its pane
    QTimer poll_;
    bool stopping_ = false;
    bool hurry_ = false; // a second request to stop: no more waiting for a request in flight
    QElapsedTimer stopClock_;
    bool finished_ = false;
    bool sending_ = false; // the result is on its way to the targets
    std::chrono::system_clock::time_point searchStarted_ {};
    int searchStatus_ = kExitWhole; // the current search's own
    RunReport report_;              // the history's lines and the result sent
};

} // namespace quillmarsh
