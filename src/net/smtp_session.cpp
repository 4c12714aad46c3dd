// The SMTP session's state machine, one reply line at a time.
#include "net/smtp_session.h"

#include <new>

#include "text/address.h"
#include "text/address_intl.h"
#include "text/base64.h"
#include "text/codepage.h"
#include "text/md5.h"
#include "text/strings.h"

#include "store/mail_list.h"

#include "net/smtp_reply.h"

namespace rorur {
namespace {

bool IsEmpty(const std::optional<std::u16string>& text) { return !text || text->empty(); }

bool HasDestination(const MailItem& item) { return !IsEmpty(item.To) || !IsEmpty(item.Cc) || !IsEmpty(item.Bcc); }

// The reply code of the first three characters; 400 when they are not a
// positive number.
int ReplyCode(std::string_view line) {
    if (line.size() < 3) return 400;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9') return 400;
        code = code * 10 + (line[i] - '0');
    }
    return code > 0 ? code : 400;
}

}  // namespace

SmtpOptions SmtpOptionsMake(const Settings& settings) {
    SmtpOptions options;
    options.greetWithEhlo = settings.greetWithEhlo;
    options.SendHelo = settings.SendHelo;
    options.SendDate = settings.SendDate;
    options.SendMessageId = settings.SendMessageId;
    options.Mime.HeadCharset = settings.HeadCharset;
    options.Mime.HeadEncoding = settings.HeadEncoding;
    options.Mime.BodyCharset = settings.BodyCharset;
    options.Mime.BodyEncoding = settings.BodyEncoding;
    options.Mime.EncodeType = settings.EncodeType;
    options.TimeZone = settings.TimeZone;
    options.DateFormat = settings.DateFormat;
    options.TimeFormat = settings.TimeFormat;
    return options;
}

SmtpSession::SmtpSession(MailBoxTable& table, int account, MailItemPtr item, SmtpEndMode endMode, SmtpOptions options,
                         SessionEvents& events)
    : Session(events),
      table_(table),
      account_(account),
      item_(std::move(item)),
      endMode_(endMode),
      options_(std::move(options)) {}

bool SmtpSession::Start(std::u16string& error) {
    authTried_ = false;
    if (!item_ || !HasDestination(*item_)) {
        error = u"Destination not set";
        return false;
    }
    return true;
}

StepResult SmtpSession::Step(std::string_view line, std::u16string& error, bool shown) {
    error_ = &error;
    shown_ = shown;
    if (SkipReply(line)) return StepResult::Continue;
    const StepResult result = StepReply(line);
    if (result != StepResult::Stop && !SendAhead()) return Failed(u"Send error");
    return result;
}

StepResult SmtpSession::StepReply(std::string_view line) {
    if (ehloPending_) {
        SmtpExtensionsAdd(extensions_, line);
        ehloPending_ = line.size() >= 4 && line[3] == '-';
    }
    // Without a current item the session stops, unless it has finished: the
    // reply to QUIT still arrives, and the server's close ends the session.
    if (!item_) {
        if (phase_ != SessionPhase::Finished) return StepResult::Stop;
        events_.Show(StrToWide(line));
        return StepResult::Continue;
    }
    events_.Show(StrToWide(line));
    if (line.size() >= 4 && line[3] == '-') {
        // A reply that never ends would hold the session (and the profile) forever.
        if (++continuationLines_ > kReplyLinesMax) return Failed(ReplyAppended(u"Reply too long\n\n", line));
        if (phase_ == SessionPhase::Open && state_ == SmtpState::EhloAuth && authTried_) {
            authMechanism_ = SmtpAuthLine(line, authMechanism_);
        }
        replyText_.Add(line);
        return StepResult::Continue;
    }
    continuationLines_ = 0;
    reply_ = replyText_.Finish(line);
    try {
        return Run(line, ReplyCode(line));
    } catch (const std::bad_alloc&) {
        return Failed(u"Memory Allocation error");
    }
}

StepResult SmtpSession::Run(std::string_view line, int code) {
    if (phase_ == SessionPhase::Finished || phase_ == SessionPhase::Failed) return StepResult::Continue;
    const bool ok = code < 400;
    switch (state_) {
    case SmtpState::Greeting:
        if (!ok) return FailedReply(u"Response not analysed\n\n");
        phase_ = SessionPhase::Open;
        return Greet();
    case SmtpState::EhloAuth:
        if (authTried_) authMechanism_ = SmtpAuthLine(line, authMechanism_);
        return EhloAuth(code);
    case SmtpState::CramMd5:
        return AuthChallenge(line, code);
    case SmtpState::LoginPassword:
        return AuthPassword(line, code);
    case SmtpState::OAuth:
    case SmtpState::OAuthRefused:
        return OAuthStep(line, code);
    case SmtpState::Helo:
        return Helo(line, code);
    case SmtpState::Reset:
        if (!ok) return FailedReply(u"RSET failed\n\n");
        state_ = SmtpState::MailFrom;
        return Command(prepared_.mailFrom);
    case SmtpState::MailFrom:
        if (!ok) return FailedReply(u"MAIL FROM failed\nPlease check address format\n\n");
        rcptNext_ = 0;
        state_ = SmtpState::RcptTo;
        return NextRecipient();
    case SmtpState::RcptTo:
        if (!ok) return FailedReply(u"RCPT TO failed\nPlease check destination address\n\n");
        return NextRecipient();
    case SmtpState::Data:
        if (!ok) return FailedReply(u"DATA failed\n\n");
        return SendMessage();
    case SmtpState::MessageSent:
        if (!ok) return FailedReply(u"Mail not sent\n\n");
        return Sent(line, code);
    }
    return StepResult::Continue;
}

// SmtpState::Greeting: HELO or EHLO, with or without AUTH.
StepResult SmtpSession::Greet() {
    const MailBox& account = Account();
    if (IsEmpty(account.MailAddress)) return Failed(u"Address format error");
    std::u16string domain = options_.SendHelo;
    if (domain.empty()) {
        const std::size_t at = account.MailAddress->find(u'@');
        if (at == std::u16string::npos) return Failed(u"Address format error");
        domain = account.MailAddress->substr(at + 1);
    }
    // The greeting names the domain in its ASCII form: no extension is agreed yet.
    const std::optional<std::string> domainAscii = DomainAsciiForm(domain);
    if (!domainAscii) return Failed(u"Address format error");
    const std::string& domainNarrow = *domainAscii;
    extensions_ = {};
    if (authTried_ || !account.SmtpAuth) {
        authTried_ = false;
        state_ = SmtpState::Helo;
        const bool ehlo = options_.greetWithEhlo || SessionNeedsUtf8();
        ehloPending_ = ehlo;
        return Command((ehlo ? "EHLO " : "HELO ") + domainNarrow + "\r\n");
    }
    authTried_ = true;
    authMechanism_ = SmtpAuthMechanism::NoneSeen;
    state_ = SmtpState::EhloAuth;
    ehloPending_ = true;
    return Command("EHLO " + domainNarrow + "\r\n");
}

// SmtpState::EhloAuth: the EHLO reply before SMTP AUTH.
StepResult SmtpSession::EhloAuth(int code) {
    if (code >= 400) {
        // The server refuses EHLO: greet again with HELO, without AUTH.
        state_ = SmtpState::Greeting;
        return Greet();
    }
    if (options_.OAuth) return OAuthStart();
    const MailBox& account = Account();
    const SmtpAuthMechanism mechanism = SmtpAuthChoose(SmtpAuthSettingOf(account.SmtpAuthType), authMechanism_);
    std::string user;
    if (!CommandArgument(account.smtpOwnLogin ? account.SmtpUser : account.User, user)) {
        return Failed(u"Username or password holds a line break");
    }
    if (mechanism == SmtpAuthMechanism::Login) {
        state_ = SmtpState::LoginPassword;
        return Command("AUTH LOGIN " + Base64Encode(user) + "\r\n");
    }
    if (mechanism == SmtpAuthMechanism::Plain) {
        if (!Password(authPassword_)) return StepResult::Stop;
        std::string credentials;
        credentials += '\0';
        credentials += user;
        credentials += '\0';
        credentials += authPassword_;
        SecretWipe(authPassword_);
        std::string encoded = Base64Encode(credentials);
        SecretWipe(credentials);
        state_ = SmtpState::Helo;
        const StepResult result = CommandShownAs("AUTH PLAIN " + encoded + "\r\n", u"AUTH PLAIN");
        SecretWipe(encoded);
        return result;
    }
    state_ = SmtpState::CramMd5;
    return CommandShownAs("AUTH CRAM-MD5\r\n", u"AUTH CRAM-MD5");
}

// SmtpState::CramMd5: the CRAM-MD5 challenge.
StepResult SmtpSession::AuthChallenge(std::string_view line, int code) {
    if (code >= 400) {
        authTried_ = false;
        return FailedReply(u"Login to SMTP server failed\n\n");
    }
    if (!Password(authPassword_)) return StepResult::Stop;
    std::string response = CramMd5Response(line, AuthUser(), authPassword_);
    SecretWipe(authPassword_);
    state_ = SmtpState::Helo;
    const StepResult result = CommandShownAs(Base64Encode(response) + "\r\n", u"Send password");
    SecretWipe(response);
    return result;
}

// SmtpState::LoginPassword: the password prompt after AUTH LOGIN.
StepResult SmtpSession::AuthPassword(std::string_view /*line*/, int code) {
    if (code >= 400) {
        authTried_ = false;
        return FailedReply(u"Login to SMTP server failed\n\n");
    }
    if (!Password(authPassword_)) return StepResult::Stop;
    state_ = SmtpState::Helo;
    std::string encoded = Base64Encode(authPassword_);
    SecretWipe(authPassword_);
    const StepResult result = CommandShownAs(encoded + "\r\n", u"Send password");
    SecretWipe(encoded);
    return result;
}

// SmtpState::Helo: the HELO/EHLO reply, or the result of the login.
StepResult SmtpSession::Helo(std::string_view /*line*/, int code) {
    if (code >= 400) {
        if (authTried_) {
            authTried_ = false;
            return FailedReply(u"Login to SMTP server failed\n\n");
        }
        return FailedReply(u"HELO failed\nPlease check address format\n\n");
    }
    if (extensions_.Pipelining && !Account().NoPipelining) PipelineStart(kSmtpPipelineBytes);
    return Reset();
}

// SmtpState::RcptTo: the next RCPT TO, or DATA once every address is used up.
StepResult SmtpSession::NextRecipient() {
    if (rcptNext_ < prepared_.rcptCommands.size()) return Command(prepared_.rcptCommands[rcptNext_++]);
    state_ = SmtpState::Data;
    return Command("DATA\r\n");
}

// With RSET sent, the rest of the envelope is known: MAIL FROM, the RCPT
// TOs and DATA go ahead together (RFC 2920 lets DATA end such a group). In
// the continuing mode, once a message is out, the next one's RSET and
// envelope follow it at once (the message may begin a group).
void SmtpSession::AheadRestart() {
    aheadPlan_.clear();
    aheadNext_ = 0;
    if (!item_ || phase_ != SessionPhase::Open) return;
    if (state_ == SmtpState::Reset) {
        aheadPlan_.push_back(prepared_.mailFrom);
        for (const std::string& rcpt : prepared_.rcptCommands) aheadPlan_.push_back(rcpt);
        aheadPlan_.emplace_back("DATA\r\n");
    } else if (state_ == SmtpState::MessageSent && endMode_ == SmtpEndMode::Continue && !stopAfterReply_) {
        PrepareNext();
    }
}

void SmtpSession::PrepareNext() {
    nextItem_ = NextToSend(nullptr, item_);
    std::u16string error;
    if (nextItem_ && HasDestination(*nextItem_)) {
        nextBuilt_ = *nextItem_;
        // A mail that cannot go is not foreseen: its turn gives its error.
        if (Prepare(nextBuilt_, nextPrepared_, error)) {
            aheadPlan_.emplace_back("RSET\r\n");
            aheadPlan_.push_back(nextPrepared_.mailFrom);
            for (const std::string& rcpt : nextPrepared_.rcptCommands) aheadPlan_.push_back(rcpt);
            aheadPlan_.emplace_back("DATA\r\n");
            return;
        }
    }
    nextItem_.reset();
}

MailItemPtr SmtpSession::NextToSend(const MailItemPtr& preferred, const MailItemPtr& besides) const {
    const MailBox& outbox = table_.Outbox();
    const int account = Account().Name ? MailBoxFindByName(table_, *Account().Name) : -1;
    MailItemPtr first;
    for (int at = MailBoxNextToSendFor(table_, outbox, -1, account); at >= 0;
         at = MailBoxNextToSendFor(table_, outbox, at, account)) {
        const MailItemPtr& item = outbox.Items[static_cast<std::size_t>(at)];
        if (item == besides) continue;
        if (!first) first = item;
        if (!preferred || item == preferred) return item;
    }
    return first;
}

bool SmtpSession::Stop() {
    const bool open = phase_ == SessionPhase::Open;
    if (open && state_ == SmtpState::MessageSent && item_) {
        stopAfterReply_ = true;
        return true;
    }
    if ((open && state_ == SmtpState::Data) || IsAhead("DATA\r\n")) return false;
    return Session::Stop();
}

StepResult SmtpSession::CloseQuietly() {
    phase_ = SessionPhase::Finished;
    error_->clear();
    return StepResult::Stop;
}

bool SmtpSession::ReplyPending(ReplyShape& shape, bool& begun) const {
    shape = ReplyShape::SmtpReply;
    begun = false;  // passed over up to its last line, begun or not
    return phase_ == SessionPhase::Open;
}

bool SmtpSession::NextAhead(AheadCommand& next) {
    if (aheadNext_ >= aheadPlan_.size()) return false;
    next = {aheadPlan_[aheadNext_++], ReplyShape::SmtpReply};
    return true;
}

// SmtpState::Data accepted: the header block and the body.
StepResult SmtpSession::SendMessage() {
    std::u16string recordError;
    if (item_ && !events_.MailSending(*item_, recordError)) {
        item_.reset();  // not sent: it keeps its mark for the next run
        return Failed(std::move(recordError));
    }
    events_.Show(u"Sending body...");
    events_.Busy(true);
    SmtpMessage message = std::move(prepared_.message);
    prepared_ = {};
    bool sent = true;
    for (std::string& line : message.HeaderLines) {
        sent = sent && Send(std::move(line), std::nullopt);
    }
    sent = sent && Send(std::move(message.Body), std::nullopt);
    events_.Busy(false);
    if (!sent) return Failed(u"Send error");
    state_ = SmtpState::MessageSent;
    return StepResult::Continue;
}

// SmtpState::MessageSent accepted: the item is sent.
StepResult SmtpSession::Sent(std::string_view /*line*/, int /*code*/) {
    std::u16string recordError;
    const bool recorded = !item_ || events_.MailSent(*item_, recordError);
    MarkItem(MailStatus::Sent);  // the server has it, recorded or not
    if (!recorded) {
        item_.reset();
        return Failed(std::move(recordError));
    }
    const MailItemPtr done = std::move(item_);
    item_.reset();
    const MailItemPtr ahead = std::move(nextItem_);
    nextItem_.reset();
    const bool goOn = endMode_ == SmtpEndMode::Continue && !stopAfterReply_;
    const MailItemPtr next = goOn ? NextToSend(ahead, nullptr) : nullptr;
    if (ahead && next == ahead && next != done) {
        // The mail whose envelope went ahead is still the next one: it goes
        // as it was built, and takes what building changed.
        next->From = std::move(nextBuilt_.From);
        next->Date = std::move(nextBuilt_.Date);
        next->MessageId = std::move(nextBuilt_.MessageId);
        nextBuilt_ = {};
        item_ = next;
        prepared_ = std::move(nextPrepared_);
        nextPrepared_ = {};
        rcptNext_ = 0;
        state_ = SmtpState::Reset;
        return Command("RSET\r\n");  // the one sent ahead
    }
    // The server has taken commands sent ahead for a mail that is not the
    // next one any more (the user changed the Outbox meanwhile, or Stop).
    if (IsAhead("")) return CloseQuietly();
    if (!next) {
        phase_ = SessionPhase::Finished;
        if (stopAfterReply_) SendShown("RSET\r\n");
        return Command("QUIT\r\n");
    }
    if (next == done) return Failed(u"Item information not acquired");
    item_ = next;
    if (!HasDestination(*item_)) return Failed(u"Destination not set");
    return Reset();
}

StepResult SmtpSession::Command(std::string bytes) {
    if (!SendShown(std::move(bytes))) return Failed(u"Send error");
    return StepResult::Continue;
}

StepResult SmtpSession::CommandShownAs(std::string bytes, std::u16string shown) {
    if (!Send(std::move(bytes), std::move(shown))) return Failed(u"Send error");
    return StepResult::Continue;
}

StepResult SmtpSession::Failed(std::u16string text) {
    // A DATA sent ahead may have been accepted: the server then takes
    // whatever follows as the message, and only closing the connection
    // without the final dot keeps it from being delivered.
    if (!IsAhead("DATA\r\n")) Send("QUIT\r\n", std::nullopt);
    Abort();
    phase_ = SessionPhase::Failed;
    *error_ = std::move(text);
    return StepResult::Stop;
}

// The error text of a refusal: the message and the server's reply, all its
// lines; with ENHANCEDSTATUSCODES also the meaning of its status code, which
// the cut to the longest error text leaves whole.
StepResult SmtpSession::FailedReply(std::u16string_view message) {
    std::u16string text = ReplyAppended(message, reply_);
    const std::u16string meaning = extensions_.EnhancedStatusCodes ? SmtpEnhancedCodeMeaning(reply_) : u"";
    if (meaning.empty()) return Failed(std::move(text));
    const std::size_t room = kSessionErrorMax - std::min(kSessionErrorMax, meaning.size() + 1);
    if (text.size() > room) {
        text.resize(room);
        if (!text.empty() && text.back() >= 0xD800 && text.back() < 0xDC00) text.pop_back();
    }
    text += u'\n';
    text += meaning;
    return Failed(std::move(text));
}

void SmtpSession::Abort() {
    authTried_ = false;
    prepared_ = {};
    MarkItem(MailStatus::SendError);
    item_.reset();
}

void SmtpSession::MarkItem(MailStatus state) {
    if (!item_) return;
    item_->status = state;
    item_->mark = MarkOfStatus(state);
    if (shown_) events_.ListItemChanged(*item_);
}

// The password for SMTP AUTH; fails the session with "No password set".
bool SmtpSession::Password(std::string& password) {
    const MailBox& account = Account();
    const std::optional<std::u16string>* candidates[3] = {
        account.smtpOwnLogin ? &account.SmtpPass : &account.Pass,
        account.smtpOwnLogin ? &account.SmtpTmpPass : &account.TmpPass,
        &options_.TypedPassword,
    };
    for (const auto* candidate : candidates) {
        if (IsEmpty(*candidate)) continue;
        if (!CommandArgument(*candidate, password)) {
            Failed(u"Username or password holds a line break");
            return false;
        }
        return true;
    }
    Failed(u"No password set");
    return false;
}

std::string SmtpSession::AuthUser() const {
    const MailBox& account = table_[account_];
    return StrToNarrow((account.smtpOwnLogin ? account.SmtpUser : account.User).value_or(u""));
}

}  // namespace rorur
