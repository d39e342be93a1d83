#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;

namespace quillmarsh {

class CollectionState;

// The lists' menu's dialog for the user's own cookie: one box to paste the value of the Cookie
// header the browser sends to the site, or a cookies.txt export loaded instead. Accepting sets the
// cookie every run starts with; bad input is said in the dialog and changes nothing. The rows of a
// cookies.txt keep their own domain, path, Secure flag and expiry for as long as the box shows
// what was loaded; once the text is edited it is a Cookie header's value.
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
    // The text the box showed for the rows of a cookies.txt, and those rows.
    std::string loadedText_;
    std::vector<std::string> loadedRows_;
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
