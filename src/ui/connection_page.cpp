// The Connection page of "Account Settings": LAN or a dial-up connection,
// with the user name and password remembered for each connection.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/account_sheet.h"
#include "ui/qt_text.h"

namespace rorur {
namespace {

// Edits one account's connection choice and the logins of all connections. The edits show one
// login at a time, the one of current_; picking another connection files them in working_ first.
// The account and its list change only in the functions given to AddField. Both are held by
// reference and must outlive the page.
class ConnectionPage final : public SettingsPage {
public:
    ConnectionPage(MailBox& box, RasInfoList& rasInfo, const DialUpEntries& entries);

private:
    void ShowEntry(const QString& name);
    void StoreEntry();
    void FollowMode();

    MailBox& box_;
    RasInfoList& rasInfo_;
    RasInfoList working_;  // the entries as typed here; the account's list takes them on OK
    bool available_;
    QRadioButton* lan_;
    QRadioButton* dialUp_;
    QComboBox* entry_;
    QLineEdit* user_;
    QLineEdit* pass_;
    QCheckBox* reconnect_;
    QString current_;  // the connection whose user name and password the edits show
};

ConnectionPage::ConnectionPage(MailBox& box, RasInfoList& rasInfo, const DialUpEntries& entries)
    : box_(box), rasInfo_(rasInfo), working_(rasInfo), available_(entries.available) {
    auto* layout = new QVBoxLayout(this);
    lan_ = new QRadioButton(QStringLiteral("LAN"), this);
    dialUp_ = new QRadioButton(QStringLiteral("Dial-up"), this);
    auto* group = new QButtonGroup(this);
    group->addButton(lan_);
    group->addButton(dialUp_);
    layout->addWidget(lan_);
    layout->addWidget(dialUp_);

    auto* form = new QFormLayout;
    entry_ = new QComboBox(this);
    int count = 0;
    for (const std::u16string& name : entries.names) {
        // Compares the number of names already added: with a maximum of 2, the third name ends the
        // loop.
        if (count++ == kDialUpEntryMax) break;
        entry_->addItem(Q(name));
    }
    // The blank entry stands for no connection and comes last.
    entry_->addItem(QString());
    const int at = entry_->findText(Q(box.RasEntry), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A name that is not in the list falls back to the blank entry: with two names, that is index
    // 2.
    entry_->setCurrentIndex(at < 0 ? entry_->count() - 1 : at);
    current_ = entry_->currentText();
    user_ = new QLineEdit(this);
    user_->setMaxLength(kSettingEditLimit);
    pass_ = new QLineEdit(this);
    pass_->setMaxLength(kSettingEditLimit);
    pass_->setEchoMode(QLineEdit::Password);
    ShowEntry(current_);
    form->addRow(QStringLiteral("Connection:"), entry_);
    form->addRow(QStringLiteral("Username:"), user_);
    form->addRow(QStringLiteral("Password:"), pass_);
    layout->addLayout(form);
    reconnect_ = new QCheckBox(QStringLiteral("Hang up and dial this account's server"), this);
    reconnect_->setChecked(box.redialForAccount);
    layout->addWidget(reconnect_);
    layout->addStretch(1);

    (box.connectMode == ConnectMode::DialUp ? dialUp_ : lan_)->setChecked(true);
    lan_->setEnabled(available_);
    dialUp_->setEnabled(available_);
    FollowMode();
    // The two buttons exclude each other, so each change of mode toggles this one too.
    connect(lan_, &QRadioButton::toggled, this, [this] { FollowMode(); });
    // The order matters: the edits are stored under the old current_ before it moves on. The other
    // way round, one connection's password would be filed under another's name.
    connect(entry_, qOverload<int>(&QComboBox::activated), this, [this] {
        StoreEntry();
        current_ = entry_->currentText();
        ShowEntry(current_);
        FollowMode();
    });

    AddField(QStringLiteral("RasMode"), dialUp_,
             [this] { box_.connectMode = dialUp_->isChecked() ? ConnectMode::DialUp : ConnectMode::Lan; });
    AddField(QStringLiteral("RasEntry"), entry_, [this] { box_.RasEntry = W16(entry_->currentText()); });
    AddField(QStringLiteral("RasUser"), user_, [this] {
        // The shown login reaches working_ only when the connection changes, so it is filed once
        // more before the list is handed over.
        StoreEntry();
        rasInfo_ = working_;
    });
    // Nothing to do here, since RasUser stores the password along with the name.
    AddField(QStringLiteral("RasPass"), pass_, [] {});
    AddField(QStringLiteral("RasReCon"), reconnect_, [this] { box_.redialForAccount = reconnect_->isChecked(); });
}

// An unknown connection empties both edits, so the login shown before does not carry over.
void ConnectionPage::ShowEntry(const QString& name) {
    const int found = RasInfoFind(working_, W16(name));
    const RasInfo* info = found >= 0 ? &working_[static_cast<std::size_t>(found)] : nullptr;
    user_->setText(info ? Q(info->RasUser) : QString());
    pass_->setText(info ? Q(info->RasPass) : QString());
}

// Uses current_ and not the box's text, which already names the new connection when the user has
// picked one.
void ConnectionPage::StoreEntry() { RasInfoSet(working_, W16(current_), W16(user_->text()), W16(pass_->text())); }

// The connection box needs only dial-up mode, so that a name can be picked while it is blank; the
// login and the redial option need a name as well.
void ConnectionPage::FollowMode() {
    const bool on = available_ && dialUp_->isChecked();
    const bool named = !entry_->currentText().isEmpty();
    entry_->setEnabled(on);
    user_->setEnabled(on && named);
    pass_->setEnabled(on && named);
    reconnect_->setEnabled(on && named);
}

}  // namespace

// Offers the connections that have a remembered login, for use when no lister is given; entries
// without a name are skipped.
DialUpEntries RasInfoEntries(const RasInfoList& rasInfo) {
    DialUpEntries entries;
    for (const RasInfo& info : rasInfo)
        if (!info.RasEntry.empty()) entries.names.push_back(info.RasEntry);
    return entries;
}

SettingsPage* MakeConnectionPage(MailBox& box, RasInfoList& rasInfo, const DialUpEntryLister& entries) {
    return new ConnectionPage(box, rasInfo, entries ? entries() : RasInfoEntries(rasInfo));
}

}  // namespace rorur
