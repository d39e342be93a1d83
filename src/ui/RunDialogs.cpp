/*
 * Two dialogs that edit the CollectionState's run settings: the user's cookie and the proxy. Each
 * one fills its boxes from the current setting when built. On OK it checks the input with a reader
 * (ReadCookieHeader, ReadProxyInput); an error goes into the red message label and keeps the
 * dialog open, otherwise the state is set and the dialog closes. The cookie dialog can also fill
 * its box from a cookies.txt chosen in a window-modal file dialog. The rows loaded that way stay
 * paired with the text they produced, so accept can pass them on while the box still shows that
 * text.
 */
#include "ui/RunDialogs.h"

#include "collect/CollectionState.h"
#include "collect/RunSettings.h"
#include "text/NativePath.h"
#include "ui/Text.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fstream>
#include <iterator>

namespace quillmarsh {

namespace {

// Shown in both dialogs, under the message label.
constexpr char kNothingStored[] = "程序不保存这里的设置：关闭程序后需要重新设置。";

// Word-wrapped, dark-red label where each dialog puts its errors and notes; it stays empty until
// then.
QLabel* MessageLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("提示"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #b00000"));
    return label;
}

// OK is connected to accept, so each dialog's overridden accept performs the check before closing.
QDialogButtonBox* Buttons(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

CookieDialog::CookieDialog(QWidget* parent, CollectionState& state, std::string siteDomain)
    : QDialog(parent),
      state_(state),
      siteDomain_(std::move(siteDomain)),
      cookie_(new QLineEdit(this)),
      message_(MessageLabel(this))
{
    setObjectName(QStringLiteral("设置Cookie"));
    setWindowTitle(QStringLiteral("设置Cookie"));
    // The dialog frees itself once closed, so a caller's pointer to it must not be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    cookie_->setObjectName(QStringLiteral("Cookie"));
    // Taken from the state, so opening the dialog and accepting it unchanged keeps the rows the
    // state already had.
    loadedText_ = state_.UserCookies();
    loadedRows_ = state_.UserCookieRows();
    cookie_->setText(ToQString(loadedText_));
    cookie_->setPlaceholderText(QStringLiteral("name=value; name2=value2"));
    auto* load = new QPushButton(QStringLiteral("从cookies.txt载入(&L)..."), this);
    load->setObjectName(QStringLiteral("载入cookies.txt"));
    // Keeps this button from becoming the default when focused, so Enter in the box reaches OK.
    load->setAutoDefault(false);
    connect(load, &QPushButton::clicked, this, &CookieDialog::LoadFile);

    auto* row = new QHBoxLayout;
    row->addWidget(cookie_, 1);
    row->addWidget(load);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("登录网站后，从浏览器开发者工具里复制发往网站的请求的 Cookie 值，"
                                                "粘贴到下面（可带“Cookie:”）。留空则清除。"),
        this));
    layout->addLayout(row);
    layout->addWidget(message_);
    layout->addWidget(new QLabel(QString::fromUtf8(kNothingStored), this));
    layout->addWidget(Buttons(this));
    // Width 560 pixels, and just the height the contents need.
    resize(560, sizeHint().height());
    cookie_->setFocus();
}

void CookieDialog::accept()
{
    const UserInput input = ReadCookieHeader(cookie_->text().toStdString());
    if (!input.error.empty()) {
        message_->setText(QString::fromStdString(input.error));
        return;
    }
    // Rows are passed on only when the box still holds exactly the text they produced; if the text
    // was edited (say a pair removed), only the header value is set and the rows are dropped. With
    // no rows, the value is always stored as a header.
    if (!loadedRows_.empty() && input.value == loadedText_)
        state_.SetUserCookies(input.value, loadedRows_);
    else
        state_.SetUserCookies(input.value);
    // Reached only with valid input, so a rejected value leaves both the state and the dialog as
    // they were.
    QDialog::accept();
}

void CookieDialog::LoadFile()
{
    // Opened without a loop of its own: the window's loop goes on serving the workers meanwhile.
    auto* files = new QFileDialog(
        this, QStringLiteral("载入cookies.txt"), QString(), QStringLiteral("cookies.txt (*.txt);;所有文件 (*)"));
    files->setObjectName(QStringLiteral("载入cookies.txt"));
    files->setAttribute(Qt::WA_DeleteOnClose);
    // open below returns at once; the chosen file arrives through fileSelected, handled by the
    // lambda.
    files->setOption(QFileDialog::DontUseNativeDialog);
    files->setFileMode(QFileDialog::ExistingFile);
    // Blocks input to this dialog's window chain only.
    files->setWindowModality(Qt::WindowModal);
    connect(files, &QFileDialog::fileSelected, this, [this](const QString& file) {
        // Read whole as raw bytes; ReadCookiesFile gets them undecoded.
        std::ifstream in(PathFromUtf16(file.toStdU16String()), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that fails to open leaves the stream failed, and it is reported here without
        // touching the box.
        if (!in.good() && !in.eof()) {
            message_->setText(QStringLiteral("无法读取这个文件。"));
            return;
        }
        // The current time in seconds since the epoch and the site's domain go along with the
        // content.
        const UserInput input = ReadCookiesFile(content, siteDomain_, QDateTime::currentSecsSinceEpoch());
        // The lines left out are told either way: they may be why the site's cookie is missing.
        if (!input.error.empty()) {
            message_->setText(QString::fromStdString(input.error + input.note));
            return;
        }
        // Kept together so that accept can tell whether the box still shows what was loaded.
        loadedText_ = input.value;
        loadedRows_ = input.rows;
        cookie_->setText(QString::fromStdString(input.value));
        // The box only shows the loaded value; nothing reaches the state until OK.
        message_->setText(QStringLiteral("已从文件载入，按“确定”使用。") + QString::fromStdString(input.note));
        cookie_->setFocus();
    });
    files->open();
}

ProxyDialog::ProxyDialog(QWidget* parent, CollectionState& state)
    : QDialog(parent),
      state_(state),
      proxy_(new QLineEdit(this)),
      user_(new QLineEdit(this)),
      password_(new QLineEdit(this)),
      message_(MessageLabel(this))
{
    setObjectName(QStringLiteral("代理服务器"));
    setWindowTitle(QStringLiteral("代理服务器"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The boxes start from the setting in use, so accepting without edits sets it again.
    const ProxySetting current = state_.Proxy();
    proxy_->setObjectName(QStringLiteral("地址"));
    proxy_->setText(QString::fromStdString(current.proxy));
    proxy_->setPlaceholderText(QStringLiteral("127.0.0.1:8080"));
    user_->setObjectName(QStringLiteral("用户名"));
    user_->setText(QString::fromStdString(current.user));
    password_->setObjectName(QStringLiteral("密码"));
    password_->setText(QString::fromStdString(current.password));
    password_->setEchoMode(QLineEdit::Password);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("代理服务器(主机:端口)："), proxy_);
    form->addRow(QStringLiteral("用户名(可不填)："), user_);
    form->addRow(QStringLiteral("密码(可不填)："), password_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("所有采集请求经这个 http:// 代理发出（https 网址经它建立隧道）。地址留空则不用代理。"), this));
    layout->addLayout(form);
    layout->addWidget(message_);
    layout->addWidget(new QLabel(QString::fromUtf8(kNothingStored), this));
    layout->addWidget(Buttons(this));
    proxy_->setFocus();
}

void ProxyDialog::accept()
{
    // ReadProxyInput fills `proxy` and returns an error text; on an error the state keeps its old
    // proxy.
    ProxySetting proxy;
    const std::string error = ReadProxyInput(
        proxy_->text().toStdString(), user_->text().toStdString(), password_->text().toStdString(), proxy);
    if (!error.empty()) {
        message_->setText(QString::fromStdString(error));
        return;
    }
    state_.SetProxy(std::move(proxy));
    QDialog::accept();
}

} // namespace quillmarsh
