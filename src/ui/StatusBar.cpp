/*
 * Five sunken QLabel panes side by side at fixed pixel positions, each running from the previous
 * pane's right edge to its own; pane 1, for example, spans 60 to 360, 300 pixels wide. Setting a
 * text updates the label, its tool tip and emits paneTextSet. Getters return an empty string or
 * rectangle for an index outside 0 to 4.
 */
#include "ui/StatusBar.h"

#include <QLabel>

namespace quillmarsh {

namespace {
// Right edges in pixels, rising; the last pane ends at 920.
constexpr std::array<int, StatusBar::kPanes> kRightEdges = {60, 360, 420, 720, 920};
}

StatusBar::StatusBar(QWidget* parent) : QWidget(parent)
{
    const std::array<QString, kPanes> texts = {QStringLiteral("采集状态："), QString(), QStringLiteral("下载状态："),
        QString(), QStringLiteral("      Lintberry欢迎你")};
    int left = 0;
    for (int i = 0; i < kPanes; ++i) {
        auto* pane = new QLabel(texts[static_cast<std::size_t>(i)], this);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setTextFormat(Qt::PlainText);
        // Every pane is 20 pixels high.
        pane->setGeometry(left, 0, kRightEdges[static_cast<std::size_t>(i)] - left, 20);
        left = kRightEdges[static_cast<std::size_t>(i)];
        panes_[static_cast<std::size_t>(i)] = pane;
    }
}

void StatusBar::SetPaneText(int pane, const QString& text)
{
    if (pane < 0 || pane >= kPanes)
        return;
    QLabel* label = panes_[static_cast<std::size_t>(pane)];
    label->setText(text);
    // A text the pane cuts is read whole as its tool tip; one that fits needs none.
    const bool fits = label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width();
    label->setToolTip(fits ? QString() : text.trimmed());
    emit paneTextSet(pane, text);
}

QString StatusBar::PaneText(int pane) const
{
    return pane < 0 || pane >= kPanes ? QString() : panes_[static_cast<std::size_t>(pane)]->text();
}

QRect StatusBar::PaneGeometry(int pane) const
{
    return pane < 0 || pane >= kPanes ? QRect() : panes_[static_cast<std::size_t>(pane)]->geometry();
}

} // namespace quillmarsh
