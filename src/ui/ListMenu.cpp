#include "ui/ListMenu.h"

#include "collect/CollectResumes.h"
#include "collect/CollectionState.h"
#include "collect/Controls.h"
#include "collect/ListRows.h"
#include "collect/RequestPace.h"
#include "collect/ResumeExport.h"
#include "collect/ResumeTable.h"
#include "text/NativePath.h"
#include "ui/Program.h"
#include "ui/RulesCommand.h"
#include "ui/RunDialogs.h"
#include "ui/Text.h"

#include <QActionGroup>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>
#include <QTableView>
#include <QUrl>

#include <memory>
#include <system_error>

namespace quillmarsh {

namespace {

QString PathText(const std::filesystem::path& path) { return QString::fromStdU16String(Utf16FromPath(path)); }

} // namespace

ListMenu::ListMenu(
    QTableView& list, ResumeKind kind, Controls& controls, CollectionState& state, const ProgramSettings& settings)
    : QObject(&list),
      list_(list),
      kind_(kind),
      controls_(controls),
      state_(state),
      places_(settings.places),
      domain_(settings.domain)
{
    list_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&list_, &QWidget::customContextMenuRequested, this, &ListMenu::PopUp);
}

void ListMenu::PopUp(const QPoint& position)
{
    auto* menu = new QMenu(&list_);
    menu->setObjectName(QStringLiteral("列表菜单"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(
        menu->addAction(QStringLiteral("导出为Excel表格(&X)...")), &QAction::triggered, this, &ListMenu::ExportTable);
    connect(menu->addAction(QStringLiteral("打开下载文件夹(&O)")), &QAction::triggered, this, &ListMenu::OpenFolder);
    QAction* stop = menu->addAction(QStringLiteral("停止采集(&S)"));
    stop->setEnabled(state_.Board(kind_).Going());
    connect(stop, &QAction::triggered, this, [this] { state_.Board(kind_).StopAll(); });
    QAction* resume = menu->addAction(QStringLiteral("继续采集(&R)"));
    resume->setEnabled(state_.Board(kind_).CanContinue());
    connect(resume, &QAction::triggered, this, [this] {
        if (ContinueCollection(kind_, controls_, state_, domain_))
            CheckPlacedRules(controls_, places_);
    });

    QMenu* pace = menu->addMenu(QStringLiteral("请求间隔(&I)"));
    auto* choices = new QActionGroup(pace);
    choices->setExclusive(true);
    for (int seconds : kPaceChoices) {
        QAction* choice = pace->addAction(FromUtf8(PaceCaption(seconds)));
        choice->setCheckable(true);
        choice->setChecked(state_.Pace() == seconds);
        choices->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, seconds] { state_.SetPace(seconds); });
    }
    QAction* repeats = menu->addAction(QStringLiteral("跳过重复简历(&D)"));
    repeats->setCheckable(true);
    repeats->setChecked(state_.SkipRepeats());
    connect(repeats, &QAction::toggled, this, [this](bool on) { state_.SetSkipRepeats(on); });
    QAction* onlyNew = menu->addAction(QStringLiteral("只列出新简历(&N)"));
    onlyNew->setCheckable(true);
    onlyNew->setChecked(state_.OnlyNew());
    connect(onlyNew, &QAction::toggled, this, [this](bool on) { state_.SetOnlyNew(on); });
    connect(menu->addAction(QStringLiteral("设置Cookie(&K)...")), &QAction::triggered, this,
        [this] { (new CookieDialog(list_.window(), state_, domain_))->open(); });
    connect(menu->addAction(QStringLiteral("代理服务器(&P)...")), &QAction::triggered, this,
        [this] { (new ProxyDialog(list_.window(), state_))->open(); });
    connect(menu->addAction(UpdateRulesCaption()), &QAction::triggered, this,
        [this] { StartRulesUpdate(controls_, state_, places_, domain_); });
    menu->popup(list_.viewport()->mapToGlobal(position));
}

void ListMenu::ExportTable()
{
    const KindTraits& t = Traits(kind_);
    // The table is the list as it stands at the click, whatever happens while the dialog is open.
    auto rows = std::make_shared<ListRows>(ReadListRows(kind_, controls_, kSerialColumn));
    const ExportBase base = ChooseExportBase(kind_, places_);
    const std::filesystem::path proposed = ProposedTableFile(kind_, base.dir, controls_.Text(t.keywordBox));
    std::error_code ignored;
    std::filesystem::create_directories(proposed.parent_path(), ignored);
    if (!base.takesFiles) // the dialog cannot open where it would: the user is told why
        controls_.SetPaneText(control::kStatusBar, control::kDownloadPane, TableElsewhereText(kind_, places_));

    // Opened without a loop of its own: the window's loop goes on serving the workers meanwhile.
    auto* dialog = new QFileDialog(list_.window(), QStringLiteral("导出为Excel表格"), PathText(proposed.parent_path()),
        QStringLiteral("Excel 表格 (*.xlsx)"));
    dialog->setObjectName(QStringLiteral("导出为Excel表格"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
#ifndef _WIN32
    dialog->setOption(QFileDialog::DontUseNativeDialog); // the same dialog on every desktop
#endif
    // On Windows, Explorer's own dialog, with the Desktop, OneDrive and Quick access; where the
    // platform has none (the tests' offscreen one), Qt's.
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("xlsx"));
    dialog->selectFile(PathText(proposed));
    dialog->setWindowModality(Qt::WindowModal);
    Controls& controls = controls_;
    const ResumeKind kind = kind_;
    // The name typed into the dialog follows the rules of the downloads' names.
    connect(dialog, &QFileDialog::fileSelected, dialog, [kind, &controls, rows, places = places_](const QString& file) {
        StartTableExport(kind, controls, SafeTableFile(PathFromUtf16(file.toStdU16String())), std::move(*rows), places);
    });
    dialog->open();
}

void ListMenu::OpenFolder()
{
    const KindTraits& t = Traits(kind_);
    // Where a download would go now: beside the program, or in the user's Documents.
    const std::filesystem::path base = ChooseExportBase(kind_, places_).dir;
    std::filesystem::path folder = ExportFolder(kind_, base, controls_.Text(t.keywordBox));
    std::error_code ignored;
    if (!std::filesystem::is_directory(folder, ignored)) {
        folder = base / PathFromUtf8(t.exportFolder);
        std::filesystem::create_directories(folder, ignored);
    }
    // Where the platform has no desktop services (an offscreen or bare session), the freedesktop
    // opener still knows the user's file manager.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(PathText(folder))))
        QProcess::startDetached(QStringLiteral("xdg-open"), {PathText(folder)});
}

} // namespace quillmarsh
