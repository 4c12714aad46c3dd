// "About": the product name and version, and a short read-only text about
// the program and where it keeps its files. It has no owner, so the main
// window stays usable; only one is open at a time.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace rorur {

struct AppState;

class AboutDialog final : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(const QString& information);
    ~AboutDialog() override;

    // Opens the box, or brings the open one to the front.
    static AboutDialog* Show(const AppState& app);
    static AboutDialog* Open() { return open_; }

    QLabel* Product() const { return product_; }
    QPlainTextEdit* Information() const { return information_; }

private:
    static AboutDialog* open_;
    QLabel* product_;
    QPlainTextEdit* information_;
};

// The text of the box: what the program is, its folders and the Qt it runs on.
QString AboutInformation(const AppState& app);

}  // namespace rorur
