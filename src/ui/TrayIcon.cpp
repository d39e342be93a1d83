/*
 * Owns at most one QSystemTrayIcon, created on the first Set with a readable icon and deleted by
 * Remove or by the destructor. Its click, double-click and context activations are passed on as
 * trayEvent codes. The tip is GBK text, cut to no more than 62 bytes.
 */
#include "ui/TrayIcon.h"

#include "text/GbkTable.h"
#include "ui/IconData.h"
#include "ui/Text.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace quillmarsh {

namespace {
// A tip limit in bytes of GBK text, not in characters.
constexpr std::size_t kMaxTipBytes = 62;

std::string_view CutTip(std::string_view tip)
{
    if (tip.size() <= kMaxTipBytes)
        return tip;
    // Cut on a character boundary, so that no half character is left at the end.
    const auto* s = reinterpret_cast<const unsigned char*>(tip.data());
    std::size_t end = 0;
    while (end < tip.size()) {
        // Example: with 61 bytes kept and a two-byte character next, next becomes 63 > 62, so the
        // tip ends at 61 bytes.
        std::size_t next = end + static_cast<std::size_t>(gbk::CharLength(s, end, tip.size()));
        if (next > kMaxTipBytes)
            break;
        end = next;
    }
    return tip.substr(0, end);
}
} // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) { }

TrayIcon::~TrayIcon() { Remove(); }

void TrayIcon::Set(const unsigned char* iconFile, std::size_t size, std::string_view tip)
{
    const QImage image = ImageFromIconFile(iconFile, size);
    if (image.isNull()) {
        // An icon file that cannot be read takes down any icon already shown rather than keeping
        // the old one.
        Remove();
        return;
    }
    // The activation connection is made once, when the icon is first created; later Sets reuse it.
    if (!icon_) {
        icon_ = new QSystemTrayIcon(this);
        connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
            case QSystemTrayIcon::Trigger:
                emit trayEvent(kTrayLeftRelease);
                break;
            case QSystemTrayIcon::DoubleClick:
                emit trayEvent(kTrayDoubleClick);
                break;
            case QSystemTrayIcon::Context:
                emit trayEvent(kTrayContextRequest);
                break;
            default:
                break; // other actions raise no tray event
            }
        });
    }
    icon_->setIcon(QIcon(QPixmap::fromImage(image)));
    icon_->setToolTip(ToQString(CutTip(tip)));
    icon_->show();
}

void TrayIcon::Remove()
{
    if (!icon_)
        return;
    icon_->hide();
    // Deleted right away, so IsInstalled and Tip see no icon afterwards.
    delete icon_;
    icon_ = nullptr;
}

bool TrayIcon::IsInstalled() const { return icon_ != nullptr; }

QString TrayIcon::Tip() const { return icon_ ? icon_->toolTip() : QString(); }

} // namespace quillmarsh
