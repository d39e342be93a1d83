#include "ui/Program.h"

#include "base/Fatal.h"
#include "base/SystemFiles.h"
#include "collect/CollectResumes.h"
#include "collect/CollectionState.h"
#include "collect/ResumeExport.h"
#include "collect/RunHistory.h"
#include "collect/SiteDomain.h"
#include "text/NativePath.h"
#include "ui/CommandLine.h"
#include "ui/Console.h"
#include "ui/ListMenu.h"
#include "ui/MainWindow.h"
#include "ui/RulesCommand.h"
#include "ui/StatusBar.h"
#include "ui/Text.h"
#include "ui/UiControls.h"
#include "web/HttpRequest.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>
#include <vector>

namespace quillmarsh {

namespace {

// The program's global byte buffer: made empty at start-up, released at the end. Nothing in this
// program fills it (the download needs no shared buffer), but its making and its release are
// steps of the program's start and end, kept where they have always been.
std::vector<unsigned char>* SharedBytes = nullptr;

// The program's own start-up routine; it has nothing to prepare.
void OnProgramStart() { }

QPushButton* Button(MainWindow& window, std::string_view name) { return window.findChild<QPushButton*>(Name(name)); }

// Memory exhausted inside any event handler of the window's thread ends the program as a fatal
// error instead of unwinding through the event loop.
class ProgramApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::bad_alloc&) {
            FatalError("memory exhausted");
        }
    }
};

// A message box over the window, where a window can be seen. From a worker, the window's thread
// shows it and then ends the process; the worker waits for that.
void ShowFatalError(std::string_view reason)
{
    QCoreApplication* app = QCoreApplication::instance();
    const QString platform = QGuiApplication::platformName();
    if (!qobject_cast<QApplication*>(app) || platform == QLatin1String("offscreen")
        || platform == QLatin1String("minimal"))
        return;
    const QString text = QStringLiteral("程序出现严重错误，即将退出：\n")
        + QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
    auto show = [text] { QMessageBox::critical(nullptr, FromUtf8(kWindowCaption), text); };
    if (QThread::currentThread() == app->thread()) {
        show();
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [show] {
            show();
            std::fflush(nullptr);
            std::_Exit(kFatalExitCode);
        },
        Qt::QueuedConnection);
    WaitForTheEnd();
}

// Qt ends the process itself when it cannot start (no display, no platform plugin): that is
// reported as the program's fatal error. Other messages go where they went; from the command line
// only errors do, so that a scheduled run's log holds what the run did (not, say, that a service
// has no XDG_RUNTIME_DIR).
QtMessageHandler gQtMessages = nullptr;
bool gOnlyQtErrors = false;
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg)
        FatalError("cannot show the window (no display, or no platform plugin): "
            + message.section(u'\n', 0, 0).toStdString());
    if (gOnlyQtErrors && type != QtCriticalMsg)
        return;
    if (gQtMessages)
        gQtMessages(type, context, message);
}

// Whatever else would end the process through std::terminate ends it as a fatal error.
[[noreturn]] void OnTerminate()
{
    try {
        if (std::exception_ptr current = std::current_exception())
            std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
        FatalError("memory exhausted");
    } catch (const std::exception& e) {
        FatalError(e.what());
    } catch (...) {
    }
    FatalError("unexpected error");
}

#ifdef _WIN32
// A folder as the system names it, for comparing: links and ".." resolved, and every short 8.3
// component (a %TEMP% of C:\Users\ADMINI~1\...) in its long form, where it exists.
std::filesystem::path CanonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return LongPathName(PathFromUtf16((canonical.isEmpty() ? QDir::cleanPath(folder) : canonical).toStdU16String()));
}
#endif

// What the program says at start-up when it runs from the temporary folder, or nothing.
QString TemporaryFolderNote(const ProgramSettings& settings)
{
    if (settings.places.besideProgram)
        return {};
    std::filesystem::path documents = settings.places.documentsDir / PathFromUtf8(kDocumentsFolder);
    return QStringLiteral(
               "程序正在临时文件夹中运行：在压缩包里直接双击打开时就是这样，临时文件夹会被 Windows 清理。\n\n"
               "请先把压缩包全部解压到一个文件夹（例如 D:\\Quillmarsh），再从那里打开 quillmarsh.exe。\n\n"
               "这次下载的简历和导出的表格保存在：\n")
        + QString::fromStdU16String(Utf16FromPath(documents.make_preferred()));
}

// A scheduled run that did not end well, as the history's last line tells, is said in the
// collection pane until a run of either tab starts (the part-time tab's start shows no text of its
// own, so the note is taken away then).
void ShowLastScheduledRun(MainWindow& window, Controls& controls, const ExportPlaces& places)
{
    const std::string note = LastScheduledRunText(places);
    if (note.empty())
        return;
    controls.SetPaneText(control::kStatusBar, control::kCollectionPane, note);
    auto* status = window.findChild<StatusBar*>(Name(control::kStatusBar));
    for (ResumeKind kind : kKinds)
        QObject::connect(Button(window, Traits(kind).startButton), &QPushButton::clicked, status,
            [status, &controls, shown = ToQString(note)] {
                if (status->PaneText(control::kCollectionPane) == shown)
                    controls.SetPaneText(control::kStatusBar, control::kCollectionPane, {});
            });
}

} // namespace

bool RunsFromTemporaryFolder(const std::filesystem::path& programDir)
{
#ifdef _WIN32
    // A program opened inside a zip in Explorer runs from a copy in the temporary folder.
    return IsInsideFolder(
        CanonicalFolder(QString::fromStdU16String(Utf16FromPath(programDir))), CanonicalFolder(QDir::tempPath()));
#else
    (void)programDir;
    return false; // build folders often live there, and nothing cleans them up unasked
#endif
}

void WarnWhenRunFromTemporaryFolder(QWidget& window, const ProgramSettings& settings)
{
    const QString note = TemporaryFolderNote(settings);
    if (note.isEmpty())
        return;
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Quillmarsh"), note, QMessageBox::Ok, &window);
    box->setObjectName(QStringLiteral("临时文件夹提示"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open(); // the window's loop goes on meanwhile
}

void WireEvents(MainWindow& window, Controls& controls, CollectionState& state, const ProgramSettings& settings,
    DownloadListener downloaded)
{
    // source             event          routine
    // MainWindow         created        (none)
    // MainWindow         moved          InstallTrayIcon
    // MainWindow         tray event     OnTrayEvent
    // 按钮_开始采集       clicked        StartFullTimeCollection
    // 按钮_开始采集_兼职  clicked        StartPartTimeCollection
    // 按钮_一键下载       clicked        StartExport (full-time list)
    // 按钮_一键下载_兼职  clicked        StartExport (part-time list)
    // either list        right click    its ListMenu (table, folder, stop, continue, pace, repeats,
    //                                   cookie, proxy)
    // a collection run   ended          its line in the run history (KeepWindowHistory)
    // a download         written        its line in the run history (WindowDownloadLine)
    // MainWindow         opened         ShowLastScheduledRun (until either start button is pressed)
    // A run that lists only new resumes reads the folder its tab's download would write to.
    state.SetDownloadPlaces(settings.places);
    // The window's runs and downloads each add a line to the run history as they end; the command
    // line (which is told of the downloads) writes one line for a run and its download.
    if (!downloaded)
        KeepWindowHistory(controls, state, settings.places);
    QObject::connect(&window, &MainWindow::moved, &window, &MainWindow::InstallTrayIcon);
    QObject::connect(&window, &MainWindow::trayEvent, &window, &MainWindow::OnTrayEvent);
    for (ResumeKind kind : kKinds) {
        const KindTraits& t = Traits(kind);
        QObject::connect(Button(window, t.startButton), &QPushButton::clicked, &window,
            [kind, &window, &controls, &state, domain = settings.domain, places = settings.places] {
                // A keyword the site's encoding cannot carry would be searched as "?": the press
                // says why it starts nothing instead, on either tab.
                const QString keyword = window.findChild<QLineEdit*>(Name(Traits(kind).keywordBox))->text();
                if (const QString uncarried = KeywordNotCarriedText(keyword); !uncarried.isEmpty()) {
                    window.findChild<StatusBar*>(Name(control::kStatusBar))
                        ->SetPaneText(control::kCollectionPane, QStringLiteral("   ") + uncarried);
                    return;
                }
                StartCollection(kind, controls, state, domain);
                CheckPlacedRules(controls, places); // after the start text, which it may replace
            });
        std::function<void(const ExportOutcome&)> done;
        if (downloaded)
            done = [kind, downloaded](const ExportOutcome& outcome) { downloaded(kind, outcome); };
        QObject::connect(Button(window, t.downloadButton), &QPushButton::clicked, &window,
            [kind, &controls, &state, places = settings.places, done] {
                CheckPlacedRules(controls, places);
                StartExport(kind, controls, places, done ? done : WindowDownloadLine(kind, controls, state, places));
            });
        // A right click on the list opens its menu; the list owns it.
        new ListMenu(*window.findChild<QTableView*>(Name(t.list)), kind, controls, state, settings);
    }
    if (!downloaded)
        ShowLastScheduledRun(window, controls, settings.places);
}

void RunProgram(int argc, char** argv, const ProgramOptions& options)
{
    // With arguments of its own the program runs from the command line: no window is shown, and
    // none needs a display.
    const bool commandLine = IsCommandLine(argc, argv);
    if (commandLine) {
        OpenConsole();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        gOnlyQtErrors = true;
    }
    std::set_terminate(OnTerminate);
    gQtMessages = qInstallMessageHandler(OnQtMessage);
    InitWebClient(); // before any worker can make a request
    ProgramApplication app(argc, argv);
    SetFatalErrorDisplay(ShowFatalError); // from here on a window can show it
    const std::string domain = options.domain.empty() ? std::string(kSiteDomain) : options.domain;

    const std::filesystem::path programDir = options.programDir.empty()
        ? PathFromUtf16(QCoreApplication::applicationDirPath().toStdU16String())
        : options.programDir;
    const std::filesystem::path documentsDir = options.documentsDir.empty()
        ? PathFromUtf16(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdU16String())
        : options.documentsDir;
    const bool temporary = RunsFromTemporaryFolder(programDir);

    // The command line's files are found from the folder it was given in, before the program
    // moves to its own.
    CommandLineRequest request;
    CommandLineReading::Outcome rulesCommand = CommandLineReading::Outcome::Run;
    if (commandLine) {
        std::error_code unknown;
        const CommandLineReading reading
            = ReadCommandLine(QCoreApplication::arguments(), std::filesystem::current_path(unknown), domain,
                QProcessEnvironment::systemEnvironment().value(QStringLiteral("QUILLMARSH_PROXY_PASSWORD")));
        rulesCommand = reading.outcome;
        if (reading.outcome != CommandLineReading::Outcome::Run
            && reading.outcome != CommandLineReading::Outcome::UpdateRules
            && reading.outcome != CommandLineReading::Outcome::Version) {
            const bool help = reading.outcome == CommandLineReading::Outcome::Help;
            if (!help)
                WriteConsoleLine(ConsoleStream::Errors, QStringLiteral("quillmarsh: ") + reading.error + u'\n');
            WriteConsoleLine(help ? ConsoleStream::Output : ConsoleStream::Errors, CommandLineUsage());
            // A run with --notify that cannot start is told like any failure: its history line and
            // the message.
            const int status = help ? kExitWhole
                : reading.request.notify.targets.empty()
                ? kExitBadArguments
                : ReportNotRun({programDir, documentsDir, !temporary}, reading.request.notify, reading.error,
                    reading.request.proxy);
            std::fflush(nullptr);
            std::_Exit(status);
        }
        request = reading.request;
    }

    std::error_code ignored;
    std::filesystem::current_path(programDir, ignored);

    if (rulesCommand != CommandLineReading::Outcome::Run) {
        const ExportPlaces places {programDir, documentsDir, !temporary};
        const int status = rulesCommand == CommandLineReading::Outcome::UpdateRules
            ? RunUpdateRulesCommand(places, domain, request.proxy)
            : RunVersionCommand(places);
        std::fflush(nullptr);
        std::_Exit(status);
    }

    SharedBytes = new std::vector<unsigned char>();
    OnProgramStart();

    auto* window = new MainWindow;
    // The window's control operations outlive the window: workers still running when it closes
    // may hold them until the process ends.
    auto* controls = new UiControls(window);
    // What the runs share: the menu's choices and the tabs' boards. Like the controls, it stays
    // until the process ends, for the workers.
    auto* state = new CollectionState;
    const ProgramSettings settings {domain, ExportPlaces {programDir, documentsDir, !temporary}};
    if (commandLine)
        SendRulesNotesToConsole();
    CheckPlacedRules(*controls, settings.places);
    if (commandLine) {
        // The same window, wired the same way, never shown: no tray icon, no box.
        auto* run = new CommandLineRun(*window, *controls, *state, settings.places, std::move(request));
        WireEvents(*window, *controls, *state, settings, run->Downloaded());
        if (const QString note = TemporaryFolderNote(settings); !note.isEmpty())
            WriteConsoleLine(ConsoleStream::Errors, note);
        run->Start();
    } else {
        WireEvents(*window, *controls, *state, settings);
        window->RaiseStartupEvents();
        window->ShowCentred();
        // Arguments without an option of the program's own (a file dropped on it) open the window
        // all the same; its status bar says what it did not understand, nothing else would.
        if (const QStringList unknown = QCoreApplication::arguments().mid(1); !unknown.isEmpty()) {
            QStringList quoted;
            for (const QString& argument : unknown)
                quoted.append(QStringLiteral("“%1”").arg(argument));
            window->findChild<StatusBar*>(Name(control::kStatusBar))
                ->SetPaneText(control::kCollectionPane, QStringLiteral("   未能识别的参数：") + quoted.join(u' '));
        }
        WarnWhenRunFromTemporaryFolder(*window, settings);
        if (options.afterShow)
            options.afterShow(*window);
    }

    const int code = app.exec();

    delete SharedBytes;
    SharedBytes = nullptr;
    std::fflush(nullptr);
    // Workers still running end with the process, wherever they are.
    std::_Exit(code);
}

} // namespace quillmarsh
