/*
 * Ties each key string of the profile to a field of Settings or MailBox without holding a value
 * itself. A pointer to member given as template argument becomes a row of captureless functions,
 * which reach that field in whatever object the caller passes in. Numeric fields go through the
 * get, set and reads functions of NumberOf, while texts are handed out as a pointer to the field.
 * The builders pick the functions and check the types at compile time, and GeneralKeys and BoxKeys
 * return the finished tables as spans.
 */
#include "core/settings_keys.h"

namespace rorur {
namespace {

// Rows of GENERAL. Flag, Choice and Number say how the field is stored
// (0/1, its enumerator's number, itself) and check the field's type.
template <auto Member>
constexpr GeneralKey Flag(const char16_t* key) {
    // A field of another type stops the build here. A stored 5 loads as true and reads(5) gives 1,
    // the same as get for a set flag, so the 5 can be recognised as equal to the value in memory.
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(Settings{}.*Member)>, bool>);
    return {key, GeneralKind::Int, NumberOf<Settings, Member>()};
}
template <auto Member>
constexpr GeneralKey Choice(const char16_t* key) {
    // The number is cast to the enumeration without a look at its enumerators: a stored 7 with no
    // name stays 7 in the field and comes back as 7.
    static_assert(std::is_enum_v<std::remove_cvref_t<decltype(Settings{}.*Member)>>);
    return {key, GeneralKind::Int, NumberOf<Settings, Member>()};
}
// The range only travels with the row. The set function writes whatever int it is given, so the
// limits hold only where the row's user applies them.
template <auto Member>
constexpr GeneralKey Number(const char16_t* key, SettingRange range = kAnyNumber, GeneralKind kind = GeneralKind::Int) {
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(Settings{}.*Member)>, int>);
    // The nullptr fills the text slot, so that the range lands in its own member of the aggregate.
    return {key, kind, NumberOf<Settings, Member>(), nullptr, range};
}
// The number part stays empty and tests as false. The lambda must return exactly std::u16string*,
// or it does not convert to the row's function pointer; that is the type check for texts. The
// pointer leads into the caller's Settings and lasts only as long as that object.
template <auto Member, GeneralKind Kind = GeneralKind::Text>
constexpr GeneralKey Text(const char16_t* key) {
    return {key, Kind, {}, [](Settings& s) { return &(s.*Member); }};
}
// A column width: one element of an array of widths.
template <auto Member, std::size_t Index>
constexpr GeneralKey Column(const char16_t* key) {
    // A pointer to member cannot name one element of an array, so NumberOf does not fit and the
    // three functions are written out. Index is a template argument because a captureless lambda
    // could not otherwise know it. Column<&S::LvColSize, 2> reads and writes s.LvColSize[2]; the
    // number at the end of the key string is separate text and has to be kept in step by hand.
    return {key,
            GeneralKind::Int,
            {[](const Settings& s) { return (s.*Member)[Index]; }, [](Settings& s, int v) { (s.*Member)[Index] = v; },
             [](int stored) { return stored; }},
            nullptr,
            kColumnWidthRange};
}

using S = Settings;

// The string is what stands in the profile, and it often differs from the field: "SocLog" fills
// logServerReplies. A field can be renamed freely, but a changed string no longer finds the values
// already stored. A row without a range, such as FontCharset, accepts any int. MaxMessageSize is
// the one number here that is not written unconditionally, through IntIfUsed.
const GeneralKey kGeneralKeys[] = {
    Text<&S::DataFileDir, GeneralKind::DataDir>(u"DataFileDir"),
    Flag<&S::logServerReplies>(u"SocLog"),
    Text<&S::FontName>(u"FontName"),
    Number<&S::FontSize>(u"FontSize", kFontSizeRange),
    Number<&S::FontCharset>(u"FontCharset"),
    Text<&S::LvFontName>(u"LvFontName"),
    Number<&S::LvFontSize>(u"LvFontSize", kFontSizeRange),
    Number<&S::LvFontCharset>(u"LvFontCharset"),
    Text<&S::HeadCharset>(u"HeadCharset"),
    Number<&S::HeadEncoding>(u"HeadEncoding"),
    Text<&S::BodyCharset>(u"BodyCharset"),
    Number<&S::BodyEncoding>(u"BodyEncoding"),
    Text<&S::TimeZone>(u"TimeZone"),
    Text<&S::DateFormat>(u"DateFormat"),
    Text<&S::TimeFormat>(u"TimeFormat"),
    Flag<&S::ShowTrayIcon>(u"ShowTrayIcon"),
    Flag<&S::StartHide>(u"StartHide"),
    Flag<&S::hideOnMinimize>(u"MinsizeHide"),
    Flag<&S::hideOnClose>(u"CloseHide"),
    Flag<&S::TrayIconToggle>(u"TrayIconToggle"),
    Flag<&S::startAfresh>(u"StartInit"),
    Choice<&S::LvDefSelectPos>(u"LvDefSelectPos"),
    Choice<&S::LvAutoSort>(u"LvAutoSort"),
    Number<&S::LvSortItem>(u"LvSortItem", kSortKeyRange),
    Flag<&S::threadView>(u"LvThreadView"),
    Number<&S::LvStyle>(u"LvStyle"),
    Number<&S::LvStyleEx>(u"LvStyleEx"),
    Flag<&S::MoveAllMailBox>(u"MoveAllMailBox"),
    Flag<&S::RecvScroll>(u"RecvScroll"),
    Flag<&S::confirmSaveboxCopy>(u"SaveMsg"),
    Flag<&S::AutoSave>(u"AutoSave"),
    Flag<&S::askPasswordAtStart>(u"StartPass"),
    Flag<&S::ShowPass>(u"ShowPass"),
    Text<&S::startPassword, GeneralKind::Scrambled>(u"pw"),
    Column<&S::LvColSize, 0>(u"LvColSize-0"),
    Column<&S::LvColSize, 1>(u"LvColSize-1"),
    Column<&S::LvColSize, 2>(u"LvColSize-2"),
    Column<&S::LvColSize, 3>(u"LvColSize-3"),
    Column<&S::AddColSize, 0>(u"AddColSize-0"),
    Column<&S::AddColSize, 1>(u"AddColSize-1"),
    Flag<&S::keepHeader>(u"ShowHeader"),
    Number<&S::ListGetLine>(u"ListGetLine", kListGetLineRange),
    Flag<&S::fetchWhole>(u"ListDownload"),
    Number<&S::ListSaveMode>(u"ListSaveMode"),
    Flag<&S::viewWordWrap>(u"WordBreakFlag"),
    Flag<&S::editWordWrap>(u"EditWordBreakFlag"),
    Flag<&S::ViewShowDate>(u"ViewShowDate"),
    Flag<&S::MatchCase>(u"MatchCase"),
    Flag<&S::findInAllMails>(u"AllFind"),
    Flag<&S::findInSubject>(u"SubjectFind"),
    Flag<&S::greetWithEhlo>(u"ESMTP"),
    Text<&S::SendHelo>(u"SendHelo"),
    Flag<&S::SendMessageId>(u"SendMessageId"),
    Flag<&S::SendDate>(u"SendDate"),
    Flag<&S::showOutboxOnSave>(u"SelectSendBox"),
    Flag<&S::AutoMarkSend>(u"AutoMarkSend"),
    Flag<&S::ExpertMode>(u"ExpertMode"),
    Flag<&S::PopBeforeSmtpIsLoginOnly>(u"PopBeforeSmtpIsLoginOnly"),
    Number<&S::PopBeforeSmtpWait>(u"PopBeforeSmtpWait", kPopBeforeSmtpWaitMsRange),
    Flag<&S::AutoQuotation>(u"AutoQuotation"),
    Text<&S::QuotationChar>(u"QuotationChar"),
    Number<&S::WordBreakSize>(u"WordBreakSize", kWordBreakSizeRange),
    Flag<&S::QuotationBreak>(u"QuotationBreak"),
    Text<&S::ReSubject>(u"ReSubject"),
    Text<&S::FwdSubject>(u"FwdSubject"),
    Text<&S::ReHeader, GeneralKind::Template>(u"ReHeader"),
    Text<&S::wideMayHang>(u"Bura"),
    Text<&S::wideNotAtLineEnd>(u"Oida"),
    Text<&S::narrowMayHang>(u"sBura"),
    Text<&S::narrowNotAtLineEnd>(u"sOida"),
    Flag<&S::cacheServerAddresses>(u"IPCache"),
    Number<&S::EncodeType>(u"EncodeType"),
    Flag<&S::ShowNewMailMessage>(u"ShowNewMailMessage"),
    Flag<&S::ShowNoMailMessage>(u"ShowNoMailMessage"),
    Flag<&S::ActiveNewMailMessage>(u"ActiveNewMailMessage"),
    Flag<&S::NewMailSound>(u"NewMailSound"),
    Text<&S::NewMailSoundFile>(u"NewMailSoundFile"),
    Flag<&S::ExecEndSound>(u"ExecEndSound"),
    Text<&S::ExecEndSoundFile>(u"ExecEndSoundFile"),
    Flag<&S::AutoCheck>(u"AutoCheck"),
    Number<&S::AutoCheckTime>(u"AutoCheckTime", kAutoCheckMinutesRange),
    Flag<&S::StartCheck>(u"StartCheck"),
    Flag<&S::CheckAfterUpdate>(u"CheckAfterUpdate"),
    Flag<&S::ignoreCheckErrors>(u"SocIgnoreError"),
    Flag<&S::ignoreSendErrors>(u"SendIgnoreError"),
    Flag<&S::CheckEndExec>(u"CheckEndExec"),
    Flag<&S::CheckEndExecNoDelMsg>(u"CheckEndExecNoDelMsg"),
    Number<&S::TimeoutInterval>(u"TimeoutInterval", kTimeoutMinutesRange),
    Number<&S::MaxMessageSize>(u"MaxMessageSize", kMaxMessageSizeMbRange, GeneralKind::IntIfUsed),
    Flag<&S::ViewClose>(u"ViewClose"),
    Text<&S::ViewApp>(u"ViewApp"),
    Text<&S::ViewAppCmdLine>(u"ViewAppCmdLine"),
    Text<&S::ViewFileSuffix>(u"ViewFileSuffix"),
    Text<&S::ViewFileHeader, GeneralKind::Template>(u"ViewFileHeader"),
    Flag<&S::ViewAppClose>(u"ViewAppClose"),
    Flag<&S::viewerFirst>(u"DefViewApp"),
    Flag<&S::PreferPlainText>(u"PreferPlainText"),
    Text<&S::EditApp>(u"EditApp"),
    Text<&S::EditAppCmdLine>(u"EditAppCmdLine"),
    Text<&S::EditFileSuffix>(u"EditFileSuffix"),
    Flag<&S::editorFirst>(u"DefEditApp"),
    Text<&S::URLApp>(u"URLApp"),
    Flag<&S::lanOnly>(u"EnableLAN"),
    Flag<&S::dialAtCheck>(u"RasCon"),
    Flag<&S::RasCheckEndDisCon>(u"RasCheckEndDisCon"),
    Flag<&S::RasEndDisCon>(u"RasEndDisCon"),
    Flag<&S::RasNoCheck>(u"RasNoCheck"),
    Number<&S::RasWaitSec>(u"RasWaitSec", kRasWaitSecRange),
};

// Rows of an account's section, as for GENERAL.
template <auto Member>
constexpr BoxKey BoxFlag(const char16_t* key, BoxKind kind = BoxKind::Int) {
    // The kind is a parameter here, unlike in Flag, because NoPipelining is a flag that must stay
    // out of profiles that do not use it.
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(MailBox{}.*Member)>, bool>);
    return {key, kind, NumberOf<MailBox, Member>()};
}
template <auto Member>
constexpr BoxKey BoxChoice(const char16_t* key, BoxKind kind = BoxKind::Int) {
    static_assert(std::is_enum_v<std::remove_cvref_t<decltype(MailBox{}.*Member)>>);
    return {key, kind, NumberOf<MailBox, Member>()};
}
template <auto Member>
constexpr BoxKey BoxNumber(const char16_t* key, SettingRange range = kAnyNumber, BoxKind kind = BoxKind::Int) {
    // There is no type check in this builder; a field that is not a bool, an enumeration or an int
    // fails in StoredNumber. The two nullptrs fill text and scrambleKey, so that the range reaches
    // its own member.
    return {key, kind, NumberOf<MailBox, Member>(), nullptr, nullptr, range};
}
template <auto Member>
constexpr BoxKey BoxText(const char16_t* key, BoxKind kind = BoxKind::Text) {
    // The field is an OptText, so an absent text can be told from one that is present but empty.
    return {key, kind, {}, [](MailBox& b) { return &(b.*Member); }};
}
// A secret scrambled with the account's user name, with its keyring marker
// (or none).
template <auto Member, auto User, auto Marker = nullptr>
constexpr BoxKey BoxSecret(const char16_t* key, BoxKind kind) {
    // In a row for a secret the number part is the keyring marker, not a form of the secret. It
    // stays empty, and tests as false, when no marker is given, as for OAuthClientSecret.
    NumberField<MailBox> marker;
    // The branch must be resolved at compile time, since NumberOf cannot be instantiated with
    // nullptr as the member.
    if constexpr (Marker != nullptr) marker = NumberOf<MailBox, Marker>();
    // The second function yields the user name that belongs to this secret: User for Pass and the
    // OAuth secrets, SmtpUser for SmtpPass.
    return {key, kind, marker, [](MailBox& b) { return &(b.*Member); }, [](MailBox& b) { return &(b.*User); }};
}

using B = MailBox;

// Order matters beyond the look of the profile: User stands before Pass and the OAuth secrets, and
// SmtpUser before SmtpPass, so a reader going down the table has the scrambling name when it
// reaches the secret. Each marker also has a row of its own after its secret. The LastMessageId
// and Filters rows carry neither number nor text functions, so the kind must be looked at before
// either is called. From PopSecurity on, each row is of an IfUsed kind.
const BoxKey kBoxKeys[] = {
    BoxText<&B::Name>(u"Name"),
    BoxText<&B::Server>(u"Server"),
    BoxNumber<&B::Port>(u"Port", kPortRange),
    BoxText<&B::User>(u"User"),
    BoxSecret<&B::Pass, &B::User, &B::PassKeyring>(u"Pass", BoxKind::Scrambled),
    BoxNumber<&B::PassKeyring>(u"PassKeyring", kAnyNumber, BoxKind::IntIfUsed),
    BoxFlag<&B::APOP>(u"APOP"),
    BoxNumber<&B::MailCnt>(u"MailCnt", kMailCountRange),
    BoxNumber<&B::MailSize>(u"MailSize"),
    {u"LastMessageId", BoxKind::LastMessageId, {}},
    BoxNumber<&B::LastNo>(u"LastNo", kLastNoRange, BoxKind::LastNo),
    BoxFlag<&B::exemptFromCheckAll>(u"CyclicFlag"),
    BoxText<&B::SmtpServer>(u"SmtpServer"),
    BoxNumber<&B::SmtpPort>(u"SmtpPort", kPortRange),
    BoxText<&B::UserName>(u"UserName"),
    BoxText<&B::MailAddress>(u"MailAddress"),
    BoxText<&B::Signature>(u"Signature", BoxKind::Signature),
    BoxText<&B::ReplyTo>(u"ReplyTo"),
    BoxFlag<&B::bccMyAddress>(u"MyAddr2Bcc"),
    BoxText<&B::BccAddr>(u"BccAddr"),
    BoxFlag<&B::PopBeforeSmtp>(u"PopBeforeSmtp"),
    BoxFlag<&B::SmtpAuth>(u"SmtpAuth"),
    BoxNumber<&B::SmtpAuthType>(u"SmtpAuthType"),
    BoxFlag<&B::smtpOwnLogin>(u"AuthUserPass"),
    BoxText<&B::SmtpUser>(u"SmtpUser"),
    BoxSecret<&B::SmtpPass, &B::SmtpUser, &B::SmtpPassKeyring>(u"SmtpPass", BoxKind::Scrambled),
    BoxNumber<&B::SmtpPassKeyring>(u"SmtpPassKeyring", kAnyNumber, BoxKind::IntIfUsed),
    BoxFlag<&B::filtersOn>(u"FilterEnable"),
    {kFilterCntKey, BoxKind::Filters, {}},
    BoxChoice<&B::connectMode>(u"RasMode"),
    BoxText<&B::RasEntry>(u"RasEntry"),
    BoxFlag<&B::redialForAccount>(u"RasReCon"),
    BoxNumber<&B::PopSecurity>(u"PopSecurity", kAnyNumber, BoxKind::IntIfUsed),
    BoxText<&B::PopCertFingerprint>(u"PopCertFingerprint", BoxKind::TextIfUsed),
    BoxNumber<&B::SmtpSecurity>(u"SmtpSecurity", kAnyNumber, BoxKind::IntIfUsed),
    BoxText<&B::SmtpCertFingerprint>(u"SmtpCertFingerprint", BoxKind::TextIfUsed),
    BoxChoice<&B::oauthMode>(u"OAuth", BoxKind::IntIfUsed),
    BoxText<&B::OAuthTokenCommand>(u"OAuthTokenCommand", BoxKind::TextIfUsed),
    BoxText<&B::OAuthProvider>(u"OAuthProvider", BoxKind::TextIfUsed),
    BoxText<&B::OAuthClientId>(u"OAuthClientId", BoxKind::TextIfUsed),
    BoxSecret<&B::OAuthClientSecret, &B::User>(u"OAuthClientSecret", BoxKind::SecretIfUsed),
    BoxText<&B::OAuthScope>(u"OAuthScope", BoxKind::TextIfUsed),
    BoxSecret<&B::OAuthRefreshToken, &B::User, &B::OAuthRefreshTokenKeyring>(u"OAuthRefreshToken",
                                                                             BoxKind::SecretIfUsed),
    BoxNumber<&B::OAuthRefreshTokenKeyring>(u"OAuthRefreshTokenKeyring", kAnyNumber, BoxKind::IntIfUsed),
    BoxFlag<&B::NoPipelining>(u"NoPipelining", BoxKind::IntIfUsed),
};

}  // namespace

// The spans cover static arrays and stay valid while the program runs; their length follows the
// array, so a new row needs no count changed.
std::span<const GeneralKey> GeneralKeys() { return kGeneralKeys; }
std::span<const BoxKey> BoxKeys() { return kBoxKeys; }

}  // namespace rorur
