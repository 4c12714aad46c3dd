// The main window's drop-down list of the boxes (the Savebox, the Outbox and
// the accounts).
#pragma once

#include <QComboBox>

namespace rorur {

class AccountList : public QComboBox {
public:
    explicit AccountList(QWidget* parent = nullptr);

    // The open list is as tall as the window's client area, but never lower
    // than this; with fewer entries than fit, it is as tall as they are.
    static constexpr int kLeastOpenHeight = 200;
    int OpenHeight() const;

    void showPopup() override;
};

}  // namespace rorur
