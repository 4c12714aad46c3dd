// What the user learns at the end of a session and a run: the session error
// box, the end-of-run touches (hang-up, tray picture, re-sort, end sound), the
// new-mail report, and the title and status bar texts.
#include <string>

#include "text/shown_text.h"

#include "store/mail_list.h"

#include "net/tls_transport.h"

#include "core/cycle.h"
#include "core/mail_commands.h"

namespace rorur {
namespace {

// Digits and a minus sign are plain ASCII, so widening the narrow string one char at a time gives
// valid UTF-16: 12 becomes u"12".
std::u16string Number(long long n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

std::u16string DisplayName(const MailBox& box) { return box.Name && !box.Name->empty() ? *box.Name : u"Untitled"; }

}  // namespace

// `passing` hushes the box in any case; otherwise the index picks the ignore setting that counts,
// the Outbox index standing for sending and a higher one for checking. With just ignoreSendErrors
// set, an error on the Outbox gets no box and one on an account does. A hushed error still reaches
// the status line and sessionErrors_.
void Cycle::SessionError(std::u16string_view text, int index, bool passing) {
    const bool ignored = passing || (app_.settings.ignoreCheckErrors && index > kOutboxIndex) ||
                         (app_.settings.ignoreSendErrors && index == kOutboxIndex);
    ReportSessionError(text, index, !ignored);
}

void Cycle::ReportSessionError(std::u16string_view errorText, int index, bool boxed) {
    // The text often carries the server's reply: shown cleaned everywhere.
    const std::u16string text = ShownTextClean(errorText);
    ++sessionErrors_;
    slot_.ClearBox();
    host_.status.UpdateMenus();
    host_.status.SetBusyCursor(false);
    status_.ShowError(text);
    if (!boxed) return;
    const std::string fingerprint = TlsRefusedFingerprint(text);
    // Asked after the `boxed` test, so a hushed refusal does not use up the first showing of its
    // certificate.
    if (!fingerprint.empty() && !CertificateFirstRefusal(fingerprint)) return;
    std::u16string caption = u"Error";
    if (index >= kOutboxIndex && index < app_.table.Count() && app_.table[index].Name &&
        !app_.table[index].Name->empty())
        caption = u"Error - " + *app_.table[index].Name;
    // While boxOpen_ is set, CheckAll and a due automatic check start no run, and NotifyNewMail
    // opens no box of its own on top of this one.
    boxOpen_ = true;
    host_.dialogs.MessageBox(text, caption, BoxIcon::Error);
    boxOpen_ = false;
}

// True tells the caller to show the box. The first refusal of a server and fingerprint pair gives
// true, a repeat gives false. Example: two accounts use one server; the first is refused and
// boxed, and its fingerprint gets stored. When the second is refused with the same fingerprint, it
// takes the stored value over and no box appears.
bool Cycle::CertificateFirstRefusal(const std::string& fingerprint) {
    if (connectionAccount_ < kFirstAccountIndex || connectionAccount_ >= app_.table.Count()) return true;
    auto serverOf = [](const MailBox& box, Protocol protocol) {
        return (protocol == Protocol::Smtp ? box.SmtpServer : box.Server).value_or(u"");
    };
    // Gives a reference, because the result is both compared with the refused fingerprint and
    // assigned to.
    auto trustedOf = [](MailBox& box, Protocol protocol) -> std::optional<std::u16string>& {
        return protocol == Protocol::Smtp ? box.SmtpCertFingerprint : box.PopCertFingerprint;
    };
    const std::u16string server = serverOf(app_.table[connectionAccount_], connectionProtocol_);
    if (certificatesAsked_.insert({server, fingerprint}).second) return true;
    const std::u16string shown(fingerprint.begin(), fingerprint.end());
    // Both protocols of each account are searched, so a fingerprint stored for SMTP also counts
    // for POP when the server names are equal.
    for (int i = kFirstAccountIndex; i < app_.table.Count(); ++i) {
        for (const Protocol protocol : {Protocol::Pop3, Protocol::Smtp}) {
            if (serverOf(app_.table[i], protocol) != server || trustedOf(app_.table[i], protocol) != shown) continue;
            trustedOf(app_.table[connectionAccount_], connectionProtocol_) = shown;
            return false;
        }
    }
    return false;
}

void Cycle::EndOfRun(RunKind kind) {
    SaveOutboxAfterRun();
    if (app_.settings.RasCheckEndDisCon) dial_.HangUpOwn();
    host_.status.UpdateMenus();
    // A pending new-mail picture outlasts the run until the window is both visible and in front.
    // ReportRun calls this before NotifyNewMail, so mail found by the run just ended sets its
    // picture afterwards.
    if (app_.newMailIconPending && !(host_.notices.WindowVisible() && host_.notices.WindowInFront())) {
        host_.notices.SetTrayIcon(TrayPicture::NewMail);
    } else {
        app_.newMailIconPending = false;
        host_.notices.SetTrayIcon(TrayPicture::Idle);
    }
    if (app_.listChanged) {
        if (const auto resort = ResortAfterCheck(app_.settings)) {
            host_.status.SetBusyCursor(true);
            host_.list.ResortList(*resort);
            host_.status.SetBusyCursor(false);
        }
        // Cleared even when the settings ask for no re-sort, so the change is not carried over to
        // the next run.
        app_.listChanged = false;
    }
    if (RunEndsWithSound(kind) && app_.settings.ExecEndSound) {
        if (!host_.notices.PlaySound(SoundEvent::RunEnd, app_.settings.ExecEndSoundFile)) host_.notices.Beep();
    }
}

// A negative count means the run did no check, and nothing is reported. Zero still goes to
// NewMailReport and may bring up the "No new mail!" box, though not after an automatic check.
void Cycle::NotifyNewMail(int count, RunKind kind) {
    const bool autoRun = kind == RunKind::AutoCheck;
    if (count < 0) return;
    host_.notices.NewMailReport(count);
    if (count == 0) {
        if (!boxOpen_ && app_.settings.ShowNoMailMessage && !host_.notices.NewMailBoxShowing() && !autoRun) {
            boxOpen_ = true;
            host_.dialogs.MessageBox(u"No new mail!", u"Rorur", BoxIcon::Information);
            boxOpen_ = false;
        }
        return;
    }
    if (!host_.notices.WindowVisible() || !host_.notices.WindowInFront()) {
        host_.notices.SetTrayIcon(TrayPicture::NewMail);
        app_.newMailIconPending = true;
    }
    const Settings& s = app_.settings;
    const bool linesShown = s.ListGetLine >= 1 || s.keepHeader || s.fetchWhole;
    for (int i = kFirstAccountIndex; i < app_.table.Count(); ++i) {
        MailBox& box = app_.table[i];
        if (i == app_.current || !box.NewMail) continue;
        // With lines on show the NewMail flag is not enough: the account needs an item that is
        // both new and unread, so one whose new mail was all read stays unmarked. Without lines
        // the flag alone decides.
        if (linesShown) {
            bool newUnread = false;
            for (std::size_t k = 0; k < box.Items.size() && !newUnread; ++k) {
                const auto& item = box.Items[k];
                newUnread = item && item->isNew == 1 && item->status == MailStatus::Unread;
            }
            if (!newUnread) continue;
        }
        box.UnreadMark = true;
        host_.status.SetAccountEntry(i, DisplayName(box) + u" *");
    }
    RefreshTitle();
    int first = -1;
    for (int i = kFirstAccountIndex; i < app_.table.Count() && first < 0; ++i)
        if (app_.table[i].NewMail == 1) first = i;
    const NewMailNotice notice = NewMailNoticeFor(app_.table);
    if (!notice.accounts.empty() && (autoRun || !host_.notices.WindowInFront())) host_.notices.NotifyDesktop(notice);
    if (s.NewMailSound && !host_.notices.PlaySound(SoundEvent::NewMail, s.NewMailSoundFile)) host_.notices.Beep();
    if (boxOpen_) return;
    if (s.ShowNewMailMessage && !host_.notices.NewMailBoxShowing()) {
        // After a manual run with the window in front, no box is needed if the first account with
        // new mail is already on display.
        if (!autoRun && host_.notices.WindowInFront() && first == app_.current) return;
        host_.notices.ShowNewMailBox(first);
    }
}

// The server no longer lists a mail whose body was downloaded: the account's
// list lets it go, so a kept copy goes to the Savebox first.
void Cycle::MailNoLongerOnServer(const MailItemPtr& item) {
    const int index = slot_.Box();
    const auto name = index >= kFirstAccountIndex && index < app_.table.Count() ? app_.table[index].Name : std::nullopt;
    MailBox& savebox = app_.table.Savebox();
    const bool kept = SaveboxPut(savebox, *item, name) != nullptr;
    MailBoxCompact(savebox);
    if (!kept) {
        status_.ShowStatus(u"Copy to Savebox failed");
        return;
    }
    // A running total, raised just for copies that succeeded: the third one reads "3 mail no
    // longer on the server moved to the Savebox".
    ++movedToSavebox_;
    status_.ShowStatus(Number(movedToSavebox_) + u" mail no longer on the server moved to the Savebox");
    if (app_.current == kSaveboxIndex) host_.list.ShowMailBox(kSaveboxIndex);
}

void Cycle::RefreshTitle() {
    int marked = 0;
    // Each comparison adds 1 or 0. Two marked accounts give "Rorur - [Accounts with Unread mail:
    // 2]", none gives the bare name.
    for (int i = kFirstAccountIndex; i < app_.table.Count(); ++i) marked += app_.table[i].UnreadMark == 1;
    host_.status.SetTitle(marked == 0 ? std::u16string(u"Rorur")
                                      : u"Rorur - [Accounts with Unread mail: " + Number(marked) + u"]");
}

// `box` is the one that changed: a box other than the one on display is ignored, and null
// refreshes regardless.
void Cycle::RefreshStatusBar(const MailBox* box) {
    if (app_.current < 0 || app_.current >= app_.table.Count()) return;
    const MailBox& shown = app_.table[app_.current];
    if (box && box != &shown) return;
    int rows = 0;
    // Items can hold null slots, which are no rows: five slots with two of them null count as 3.
    for (std::size_t k = 0; k < shown.Items.size(); ++k) rows += shown.Items[k] != nullptr;
    if (app_.current >= kFirstAccountIndex) {
        host_.status.SetStatus(STATUS_COUNTS, u"View " + Number(rows) + u"/ Server " + Number(shown.MailCnt));
        if (!slot_.Busy())
            host_.status.SetStatus(STATUS_SESSION, u"New " + Number(MailBoxCountNew(shown)) + u", Unread " +
                                                       Number(MailBoxCountUnread(shown)));
    } else {
        host_.status.SetStatus(STATUS_COUNTS, u"View " + Number(rows));
        if (!slot_.Busy()) host_.status.SetStatus(STATUS_SESSION, u"");
    }
}

}  // namespace rorur
