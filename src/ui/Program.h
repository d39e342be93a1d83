#pragma once

#include "collect/ExportPlace.h"
#include "collect/ResumeKind.h"

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace quillmarsh {

class CollectionState;
class Controls;
class MainWindow;
struct ExportOutcome;

struct ProgramSettings {
    std::string domain; // the resume site's domain
    // Where exports go: beside the program, or in the user's Documents when they cannot; nothing
    // beside it when Windows runs it from a copy in its temporary folder (opened inside a zip).
    ExportPlaces places;
};

// Whether the program in `programDir` runs from the system's temporary folder, as Windows runs a
// program opened inside a zip in Explorer (a copy, which Windows cleans up later). Both folders are
// compared as the system names them in full, whether either was given in short 8.3 form. Never on
// Linux: build folders often live there, and nothing cleans them up unasked.
bool RunsFromTemporaryFolder(const std::filesystem::path& programDir);

// At start-up, when the program runs from the temporary folder: a message box over the window,
// which does not wait, saying to unzip the program first and where the downloads go meanwhile.
void WarnWhenRunFromTemporaryFolder(QWidget& window, const ProgramSettings& settings);

// Told, on the file writer's thread, how a download of a tab went once its files are written.
using DownloadListener = std::function<void(ResumeKind kind, const ExportOutcome& outcome)>;

// Binds the window's events and the buttons' clicks to the program's routines. The runs started
// from the window share `state`, which must outlive them. `downloaded`, when given, is told how
// every download the buttons start went (the command line's run listens).
void WireEvents(MainWindow& window, Controls& controls, CollectionState& state, const ProgramSettings& settings,
    DownloadListener downloaded = {});

struct ProgramOptions {
    std::string domain;                         // empty: the domain the program was built for
    std::filesystem::path programDir;           // empty: the folder of the program file
    std::filesystem::path documentsDir;         // empty: the user's Documents folder
    std::function<void(MainWindow&)> afterShow; // runs once the window is shown (tests drive it)
};

// The program: start-up, the message loop until the window is closed, the end. Never returns: the
// process ends with the loop's exit code, workers still running included.
[[noreturn]] void RunProgram(int argc, char** argv, const ProgramOptions& options = {});

} // namespace quillmarsh
