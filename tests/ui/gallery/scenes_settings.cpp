// The settings sheets page by page, and the dialogs they open.
#include <QTabWidget>
#include <QTreeWidget>

#include "ui/account_sheet.h"
#include "ui/filter_dialogs.h"
#include "ui/main_window.h"
#include "ui/options_sheet.h"
#include "ui/small_dialogs.h"
#include "ui/trust_certificate.h"

#include "gallery/gallery.h"

namespace rorur::gallery {
namespace {

// Opens the settings sheets and their dialogs on the running application's own data. This returns
// the live first account, not a copy, so whatever a scene writes to it is seen by the scenes after
// it. FillHome adds rules and a dial-up entry once, and the two page helpers make a sheet, turn it
// to a page and hand it to the caller, who deletes it.
MailBox& Home(GalleryContext& g) { return g.main.App().table[kFirstAccountIndex]; }

// Rules and a dial-up login that the Filter and Connection pages can show.
void FillHome(GalleryContext& g) {
    MailBox& box = Home(g);
    // Each account page calls this on the same account. Without the check the three rules would be
    // added again for every page.
    if (!box.Filters.empty()) return;
    // The lambda holds the account by reference and is used inside this function alone. A rule
    // with one condition passes empty strings for the second pair.
    auto rule = [&box](int enable, int action, const char16_t* h1, const char16_t* c1, const char16_t* h2,
                       const char16_t* c2) {
        auto f = std::make_unique<Filter>();
        f->Enable = enable;
        f->Action = action;
        f->Header1 = h1;
        f->Content1 = c1;
        f->Header2 = h2;
        f->Content2 = c2;
        box.Filters.push_back(std::move(f));
    };
    rule(1, FILTER_MARK_DELETE, u"Subject:", u"*lottery*", u"", u"");
    rule(1, FILTER_COPY_SAVEBOX, u"From:", u"*@example.org*", u"Subject:", u"*invoice*");
    // Enable is 0 here, so the list shows a rule that is switched off beside two that are on.
    rule(0, FILTER_NOT_DOWNLOAD, u"X-ML-Name:", u"announce", u"", u"");
    box.filtersOn = true;
    box.RasEntry = u"Office VPN";
    // A negative result means there is no entry by that name yet; an existing login is left as it
    // is.
    if (RasInfoFind(g.main.App().rasInfo, u"Office VPN") < 0)
        RasInfoSet(g.main.App().rasInfo, u"Office VPN", u"jmiller", u"vpn-pass");
}

QWidget* AccountPage(GalleryContext& g, int page) {
    // Comes before the sheet is made, so that the pages have the rules and the dial-up entry to
    // show.
    FillHome(g);
    // A fixed list in place of the machine's own dial-up entries keeps the picture the same
    // everywhere. It includes "Office VPN", the entry FillHome gives the account.
    auto lister = [] { return DialUpEntries{true, {u"Office VPN", u"Mobile"}}; };
    auto sheet = MakeAccountSettingsSheet(Home(g), g.main.App().rasInfo, &g.main, lister);
    sheet->Page(page);
    // Gives up ownership, since the gallery deletes the widget after drawing it. Without release()
    // the sheet would be destroyed on return.
    return sheet.release();
}

// Pages count from 0 in the order of the tabs, so moving a tab means renumbering these scenes.
RORUR_GALLERY_SCENE("account-settings-pop3", [](GalleryContext& g) -> QWidget* { return AccountPage(g, 0); });
RORUR_GALLERY_SCENE("account-settings-smtp", [](GalleryContext& g) -> QWidget* { return AccountPage(g, 1); });
RORUR_GALLERY_SCENE("account-settings-signature", [](GalleryContext& g) -> QWidget* { return AccountPage(g, 2); });
RORUR_GALLERY_SCENE("account-settings-filter", [](GalleryContext& g) -> QWidget* { return AccountPage(g, 3); });
RORUR_GALLERY_SCENE("account-settings-connection", [](GalleryContext& g) -> QWidget* { return AccountPage(g, 4); });

RORUR_GALLERY_SCENE("smtp-auth", [](GalleryContext& g) -> QWidget* {
    MailBox& box = Home(g);
    // Written to the shared account, so the separate login stays on for scenes that run later.
    box.smtpOwnLogin = true;
    box.SmtpUser = u"joe.miller@example.com";
    box.SmtpPass = u"smtp-pass";
    return new SmtpAuthDialog(box, &g.main);
});

RORUR_GALLERY_SCENE("filter-item", [](GalleryContext& g) -> QWidget* {
    FillHome(g);
    // The dialog works on a row of a tree, so a hidden tree with a single row stands behind it.
    auto* holder = new QTreeWidget(&g.main);
    holder->hide();
    holder->setColumnCount(FILTER_COLUMN_COUNT);
    auto* row = new QTreeWidgetItem(holder);
    row->setText(FILTER_COLUMN_STATUS, QStringLiteral("Use"));
    row->setText(FILTER_COLUMN_ACTION, FilterActionText(FILTER_COPY_SAVEBOX));
    row->setText(FILTER_COLUMN_ITEM1, QStringLiteral("From:"));
    row->setText(FILTER_COLUMN_CONTENT1, QStringLiteral("*@example.org*"));
    row->setText(FILTER_COLUMN_ITEM2, QStringLiteral("Subject:"));
    row->setText(FILTER_COLUMN_CONTENT2, QStringLiteral("*invoice*"));
    // The 0 is the index of the row just made.
    auto* dialog = new FilterItemDialog(holder, 0, &g.main);
    // The tree has to outlive the dialog, so it is deleted once the dialog is gone. It would
    // otherwise stay until the main window is destroyed.
    QObject::connect(dialog, &QObject::destroyed, holder, &QObject::deleteLater);
    return dialog;
});

// Works as AccountPage does, but on the application's global settings and with nothing to fill in
// first.
QWidget* OptionsPage(GalleryContext& g, int page) {
    auto sheet = MakeGlobalOptionsSheet(g.main.App().settings, &g.main);
    sheet->Page(page);
    return sheet.release();
}

// Nine pages, numbered from 0 to 8.
RORUR_GALLERY_SCENE("options-recv", [](GalleryContext& g) -> QWidget* { return OptionsPage(g, 0); });
RORUR_GALLERY_SCENE("options-send", [](GalleryContext& g) -> QWidget* { return OptionsPage(g, 1); });
RORUR_GALLERY_SCENE("options-reply", [](GalleryContext& g) -> QWidget* { return OptionsPage(g, 2); });
RORUR_GALLERY_SCENE("options-check", [](GalleryContext& g) -> QWidget* { return OptionsPage(g, 3); });
RORUR_GALLERY_SCENE("options-dial-up", [](GalleryContext& g) -> QWidget* { return OptionsPage(g, 4); });
RORUR_GALLERY_SCENE("options-other", [](GalleryContext& g) -> QWidget* { return OptionsPage(g, 5); });
RORUR_GALLERY_SCENE("options-display", [](GalleryContext& g) -> QWidget* { return OptionsPage(g, 6); });
RORUR_GALLERY_SCENE("options-programs", [](GalleryContext& g) -> QWidget* { return OptionsPage(g, 7); });
RORUR_GALLERY_SCENE("options-advanced", [](GalleryContext& g) -> QWidget* { return OptionsPage(g, 8); });

RORUR_GALLERY_SCENE("password-prompt", [](GalleryContext& g) -> QWidget* {
    auto* prompt = new PasswordPrompt(u"Work", true, &g.main);
    return prompt;
});
RORUR_GALLERY_SCENE("new-mail-box", [](GalleryContext&) -> QWidget* { return new NewMailBox({}); });
RORUR_GALLERY_SCENE("initialise", [](GalleryContext& g) -> QWidget* {
    MailBox& box = Home(g);
    // Made-up totals, 1234 mails and 1,536,000 for the size, so that the dialog has figures to
    // show. They stay on the account afterwards.
    box.MailCnt = 1234;
    box.MailSize = 1500 * 1024;
    return new InitialiseDialog(box, &g.main);
});

RORUR_GALLERY_SCENE("trust-certificate", [](GalleryContext& g) -> QWidget* {
    const std::string fingerprint =
        "3F:A2:19:C4:7B:0E:D5:61:88:2C:F0:4A:9D:13:E7:56:B2:0F:6C:91:D8:3E:A5:47:1B:C9:62:FE:08:7D:34:AB";
    // The same string goes into the message and to the box as its own argument, so the two agree.
    // Copying it character by character to UTF-16 works because it is plain ASCII.
    const std::u16string text = u"Server certificate not trusted: self-signed certificate\nSHA-256 fingerprint: " +
                                std::u16string(fingerprint.begin(), fingerprint.end());
    return new TrustCertificateBox(g.main.App().table, text, u"Error - Home", fingerprint, &g.main);
});

}  // namespace
}  // namespace rorur::gallery
