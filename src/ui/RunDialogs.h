#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

namespace quillmarsh {

class CollectionState;

// The lists' menu's dialog for the user's own cookie: one box to paste the value of the Cookie
// header the browser sends to the site, or a cookies.txt export loaded instead. Accepting sets the
// cookie every run starts with; bad input is said in the dialog and changes nothing.
class CookieDialog final : public QDialog {
    Q_OBJECT
public:
    CookieDialog(QWidget* parent, CollectionState& state, std::string siteDomain);

    void accept() override;

private:
    void LoadFile();

    CollectionState& state_;
    std::string siteDomain_;
    QLineEdit* cookie_;
    QLabel* message_;
};

// The lists' menu's dialog for a proxy: host:port, then an optional user name and password.
// Accepting sets the proxy of every run; an empty host clears it.
class ProxyDialog final : public QDialog {
    Q_OBJECT
public:
    ProxyDialog(QWidget* parent, CollectionState& state);

    void accept() override;

private:
    CollectionState& state_;
    QLineEdit* proxy_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLabel* message_;
};

} // namespace quillmarsh
