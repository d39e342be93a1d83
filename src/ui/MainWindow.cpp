/*
 * Builds the fixed-size window and answers the control operations on it. The controls of both
 * pages are children of the tab control itself, not of its pages, and are placed from a per-page
 * table of coordinates. A handler on tab changes shows the current page's controls and hides the
 * other page's. The operations find a control by its object name, or a list by its kind's list
 * name, and pass on to the ResumeListModel or StatusBar found. They give -1, 0 or an empty value
 * when no control has that name. The tray icon's events are passed on as the window's trayEvent
 * signal.
 */
#include "ui/MainWindow.h"

#include "collect/ResumeKind.h"
#include "collect/SearchInputs.h"
#include "text/TextEncoding.h"
#include "ui/CityComboBox.h"
#include "ui/IconData.h"
#include "ui/IntegerInput.h"
#include "ui/ResumeListModel.h"
#include "ui/StatusBar.h"
#include "ui/Text.h"
#include "ui/TrayIcon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>

#include <limits>

namespace quillmarsh {

namespace {

// The controls of one page, at the tab control's own coordinates (measured from its top-left
// corner, tab header included).
struct PageLayout {
    // Selects the page: 0 is the full-time kind and the widget list of page 0, and any other value
    // is the part-time kind and page 1.
    int tabIndex;
    QRect label1, city, label2, keyword, label3, pages, start, download;
    int listX;
    const char *label1Name, *label2Name, *label3Name;
};

// With the outer size of kOuterWidth by kOuterHeight, the frame takes 6 pixels across and 44 down.
constexpr int kClientWidth = 924; // the outer 930 x 640 less the frame
constexpr int kClientHeight = 596;

// Returns the widget it was given, so a new control can be named and placed in one expression.
template <typename T> T* Named(T* widget, std::string_view name)
{
    widget->setObjectName(Name(name));
    return widget;
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(FromUtf8(kWindowCaption));
    setWindowIcon(QIcon(QPixmap::fromImage(ImageFromIconFile(kProgramIcon, kProgramIconSize))));
    setFixedSize(kClientWidth, kClientHeight);

    status_ = Named(new StatusBar(this), control::kStatusBar);
    // Its bottom edge, 576 + 20, is the client height of 596.
    status_->setGeometry(0, 576, 924, 20);

    tabs_ = Named(new QTabWidget(this), control::kTabs);
    tabs_->setGeometry(1, 5, 918, 587);
    for (ResumeKind kind : kKinds)
        tabs_->addTab(new QWidget, FromUtf8(Traits(kind).tabCaption));

    const PageLayout layouts[2] = {
        {0, {14, 43, 32, 16}, {54, 42, 104, 20}, {168, 43, 32, 19}, {206, 43, 128, 20}, {344, 43, 54, 19},
            {404, 43, 40, 20}, {470, 39, 128, 24}, {616, 40, 128, 24}, 3, "透明标签1", "透明标签2", "透明标签3"},
        {1, {19, 43, 32, 16}, {59, 43, 104, 20}, {173, 43, 32, 19}, {211, 43, 128, 20}, {349, 43, 54, 19},
            {409, 43, 40, 20}, {475, 40, 128, 24}, {619, 40, 128, 24}, 4, "透明标签4", "透明标签5", "透明标签6"},
    };
    // Each page's placed controls, in creation order; the tab-change handler below keeps its own
    // copy of both lists.
    QList<QWidget*> pageWidgets[2];
    for (const PageLayout& l : layouts) {
        const ResumeKind kind = l.tabIndex == 0 ? ResumeKind::FullTime : ResumeKind::PartTime;
        const KindTraits& t = Traits(kind);
        QList<QWidget*>& widgets = pageWidgets[l.tabIndex];
        auto place = [&widgets](QWidget* w, const QRect& r) {
            w->setGeometry(r);
            widgets.append(w);
            return w;
        };
        // Every control is a child of the tab control, not of the page added for it, so switching
        // pages alone never hides it; the currentChanged handler below does that.
        place(Named(new QLabel(QStringLiteral("城市："), tabs_), l.label1Name), l.label1);
        auto* city = Named(new CityComboBox(tabs_), t.cityBox);
        for (const City& c : kCities)
            city->addItem(FromUtf8(c.name));
        city->Select(0);       // the stored selection first,
        city->setEditText({}); // then the stored, empty, text
        place(city, l.city);
        place(Named(new QLabel(QStringLiteral("职位："), tabs_), l.label2Name), l.label2);
        place(Named(new QLineEdit(tabs_), t.keywordBox), l.keyword);
        place(Named(new QLabel(QStringLiteral("采集页数："), tabs_), l.label3Name), l.label3);
        place(Named(new IntegerInput(tabs_), t.pageCountBox), l.pages);
        place(Named(new QPushButton(QStringLiteral("开始采集"), tabs_), t.startButton), l.start);
        place(Named(new QPushButton(QStringLiteral("一键下载"), tabs_), t.downloadButton), l.download);
        // The list spans 83 to 579 down the tab control, below the row of inputs.
        place(AddList(tabs_, kind), QRect(l.listX, 83, 907, 496));
        // Labels take no focus; the rest take it by tab and by click. Raising keeps each control
        // above the tab control's other children.
        for (QWidget* w : widgets) {
            w->setFocusPolicy(qobject_cast<QLabel*>(w) ? Qt::NoFocus : Qt::StrongFocus);
            w->raise();
        }
    }
    // The first tab is current at start, so the second page's controls begin hidden.
    for (QWidget* w : pageWidgets[1])
        w->hide();
    // An index of -1, when no tab is current, hides both pages' controls.
    connect(tabs_, &QTabWidget::currentChanged, this, [pageWidgets](int index) {
        for (int page = 0; page < 2; ++page)
            for (QWidget* w : pageWidgets[page])
                w->setVisible(page == index);
    });
    status_->raise(); // docked over the tab control's lower edge
    // Edit and combo boxes take text of any length.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->setMaxLength(std::numeric_limits<int>::max());
    // No button is a default one, so Enter in an edit box presses nothing.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // Esc closes the window from any control; Enter and F1 do nothing at window level.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Fires while any widget of this window has focus.
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);

    tray_ = new TrayIcon(this);
    connect(tray_, &TrayIcon::trayEvent, this, &MainWindow::trayEvent);
}

MainWindow::~MainWindow() = default;

QTableView* MainWindow::AddList(QWidget* tabs, ResumeKind kind)
{
    const KindTraits& t = Traits(kind);
    auto* view = new QTableView(tabs);
    view->setObjectName(Name(t.list));
    QStringList titles;
    for (const Column& column : t.columns)
        titles.append(FromUtf8(column.title));
    auto* model = new ResumeListModel(titles, view);
    view->setModel(model);
    // Kept by kind so List can find the model by the list's name.
    lists_[KindIndex(kind)] = model;
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(20);
    // A minimum section size of 0 lets the kind's column widths below go narrower than the
    // header's default minimum.
    view->horizontalHeader()->setMinimumSectionSize(0);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->horizontalHeader()->setHighlightSections(false);
    for (std::size_t c = 0; c < t.columns.size(); ++c)
        view->setColumnWidth(static_cast<int>(c), t.columns[c].width);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(true);
    view->setWordWrap(false);
    // Rows stay at the positions AppendRow and SetCellText use, since the view never reorders
    // them.
    view->setSortingEnabled(false);
    view->setFrameShadow(QFrame::Sunken);
    return view;
}

void MainWindow::RaiseStartupEvents()
{
    emit created();
    emit moved();
    emit resized();
}

void MainWindow::ShowCentred()
{
    // Centres the outer frame, not the client area: on a 1920 x 1080 screen at the origin the
    // window goes to (495, 220). Without a primary screen the rectangle is empty and the window
    // goes to (-465, -320).
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    move(screen.x() + (screen.width() - kOuterWidth) / 2, screen.y() + (screen.height() - kOuterHeight) / 2);
    show();
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Moves made before the window is shown raise nothing; RaiseStartupEvents raises the first
    // moved.
    if (isVisible())
        emit moved();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    tray_->Remove(); // the icon goes with the window
    event->accept();
}

void MainWindow::InstallTrayIcon() { tray_->Set(kProgramIcon, kProgramIconSize, GbkFromUtf8("程序运行中")); }

void MainWindow::OnTrayEvent(int code)
{
    // A context request opens the quit menu; a left-button release or a double click restores the
    // window from being minimised, brings it to the front and activates it.
    if (code == kTrayContextRequest) {
        PopUpTrayMenu();
        return;
    }
    if (code == kTrayLeftRelease || code == kTrayDoubleClick) {
        showNormal();
        raise();
        activateWindow();
    }
}

void MainWindow::PopUpTrayMenu()
{
    // Built for each pop-up and gone once it closes.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("托盘菜单"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* quit = menu->addAction(QStringLiteral("退出"));
    quit->setObjectName(QStringLiteral("退出"));
    connect(quit, &QAction::triggered, this, &QWidget::close);
    activateWindow();
    const QPoint cursor = QCursor::pos();
    // With the cursor at (1000, 700) and a menu 120 wide, the menu's top-left goes to (875, 695),
    // so its right edge is 5 pixels left of the cursor.
    menu->popup(QPoint(cursor.x() - 5 - menu->sizeHint().width(), cursor.y() - 5));
}

ResumeListModel* MainWindow::List(std::string_view name) const
{
    for (ResumeKind kind : kKinds)
        if (name == Traits(kind).list)
            return lists_[KindIndex(kind)];
    return nullptr;
}

int MainWindow::SelectedIndex(std::string_view control) const
{
    // -1 when no city box has that name.
    auto* box = findChild<CityComboBox*>(Name(control));
    return box ? box->SelectedIndex() : -1;
}

std::string MainWindow::Text(std::string_view control) const
{
    // An edit box of that name is looked for first, then a combo box; the text goes through
    // FromQString, and an unknown name gives empty text.
    if (auto* edit = findChild<QLineEdit*>(Name(control)))
        return FromQString(edit->text());
    if (auto* box = findChild<QComboBox*>(Name(control)))
        return FromQString(box->currentText());
    return {};
}

void MainWindow::DeleteAllRows(std::string_view list)
{
    if (ResumeListModel* m = List(list))
        m->DeleteAllRows();
}

int MainWindow::AppendRow(std::string_view list, int position, std::string_view text)
{
    ResumeListModel* m = List(list);
    return m ? m->AppendRow(position, text) : -1;
}

int MainWindow::RowCount(std::string_view list) const
{
    ResumeListModel* m = List(list);
    return m ? m->Rows() : 0;
}

void MainWindow::SetCellText(std::string_view list, int row, int column, std::string_view text)
{
    if (ResumeListModel* m = List(list))
        m->SetCellText(row, column, text);
}

std::string MainWindow::GetCellText(std::string_view list, int row, int column) const
{
    ResumeListModel* m = List(list);
    return m ? m->GetCellText(row, column) : std::string();
}

void MainWindow::SetPaneText(std::string_view statusBar, int pane, std::string_view text)
{
    // Any status bar name other than control::kStatusBar is ignored.
    if (statusBar == control::kStatusBar)
        status_->SetPaneText(pane, ToQString(text));
}

} // namespace quillmarsh
