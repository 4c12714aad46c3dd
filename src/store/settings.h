// The global settings: one field per key of the profile section "GENERAL",
// with its default. Flags are bool, choices enums, counts and sizes numbers;
// text fields hold wide text as the program uses it (ReHeader and
// ViewFileHeader unescaped, startPassword in the clear). Which key each field
// is stored under, and how, stands in core/settings_keys.cpp alone.
//
// The counts RasInfoCnt and MailBoxCnt are not fields: they are the sizes of
// the dial-up list and of the mailbox table, written and read by the loader.
#pragma once

#include <array>
#include <string>

#include "text/encoded_word.h"

namespace rorur {

// Which boxes are shown in the stored order (LvSortItem).
enum class AutoSort : int {
    None = 0,     // every box in server order
    Savebox = 1,  // the Savebox only
    All = 2,      // every box
};

// The row selected when a list is shown.
enum class SelectPos : int {
    First = 0,
    Last = 1,
};

// Sort keys (LvSortItem and the order a list is shown in); a negative key
// sorts the same field descending.
inline constexpr int SORT_SUBJECT = 1;
inline constexpr int SORT_FROM = 2;  // To in the Outbox
inline constexpr int SORT_DATE = 3;
inline constexpr int SORT_SIZE = 4;
inline constexpr int SORT_NUMBER = 101;
inline constexpr int SORT_ICON = 102;
inline constexpr int SORT_THREAD = 103;

// The sane range of a number that feeds arithmetic (counts, sizes, times,
// widths). The loader takes a stored value beyond it as the nearest end, and
// so do the settings dialogs; the profile keeps the value as it was written.
struct SettingRange {
    int min;
    int max;
    constexpr int Clamp(int value) const { return value < min ? min : value > max ? max : value; }
};
inline constexpr SettingRange kListGetLineRange{0, 1000000};         // body lines fetched with TOP
inline constexpr SettingRange kTimeoutMinutesRange{1, 1440};         // TimeoutInterval: up to a day
inline constexpr SettingRange kMaxMessageSizeMbRange{1, 1 << 16};    // MaxMessageSize, megabytes
inline constexpr SettingRange kAutoCheckMinutesRange{0, 7 * 1440};   // AutoCheckTime: up to a week
inline constexpr SettingRange kPopBeforeSmtpWaitMsRange{0, 600000};  // up to ten minutes
inline constexpr SettingRange kRasWaitSecRange{0, 3600};
inline constexpr SettingRange kWordBreakSizeRange{0, 10000};  // characters
inline constexpr SettingRange kFontSizeRange{0, 1000};        // points; 0: the default
inline constexpr SettingRange kColumnWidthRange{0, 100000};   // pixels
// A sort key is a field with a sign (descending below 0): bounded so that
// the sign can always be taken off.
inline constexpr SettingRange kSortKeyRange{-1000000, 1000000};
inline constexpr SettingRange kPortRange{0, 65535};
// An account's message numbers (LastNo, -1: start afresh; MailCnt): no
// server holds more messages than a session takes.
inline constexpr SettingRange kLastNoRange{-1, 100000000};
inline constexpr SettingRange kMailCountRange{0, 100000000};

// ListSaveMode values: what an account's mailbox file keeps.
inline constexpr int kSaveNothing = 0;     // the file is deleted
inline constexpr int kSaveHeaderOnly = 1;  // items without their bodies
inline constexpr int kSaveWithBody = 2;    // items with their bodies

// HeadEncoding and BodyEncoding are ENCODING_..., and EncodeType is
// FILENAME_... (text/encoded_word.h).

struct Settings {
    std::u16string DataFileDir;  // as held in memory: ends in '/' when set
    bool logServerReplies = false;
    // Empty: the desktop's default font, its size too (FontSize is for a named font).
    std::u16string FontName;
    int FontSize = 9;
    int FontCharset = 1;
    // Empty: the list keeps the desktop's font; a new profile starts so
    // (SettingsLoad), a device's profile without the key reads "Tahoma".
    std::u16string LvFontName = u"Tahoma";
    int LvFontSize = 9;
    int LvFontCharset = 1;
    std::u16string HeadCharset = u"ISO-8859-1";
    int HeadEncoding = ENCODING_QP;
    std::u16string BodyCharset = u"ISO-8859-1";
    int BodyEncoding = ENCODING_QP;
    std::u16string TimeZone;  // empty: the system's zone
    std::u16string DateFormat = u"dd/MM/yyyy";
    std::u16string TimeFormat = u"HH:mm";
    bool ShowTrayIcon = true;
    bool StartHide = false;
    bool hideOnMinimize = false;
    bool hideOnClose = false;
    bool TrayIconToggle = false;
    bool startAfresh = false;
    SelectPos LvDefSelectPos = SelectPos::Last;
    AutoSort LvAutoSort = AutoSort::Savebox;
    int LvSortItem = SORT_DATE;
    bool threadView = false;
    int LvStyle = 9;
    int LvStyleEx = 1056;
    bool MoveAllMailBox = true;
    bool RecvScroll = true;
    bool confirmSaveboxCopy = true;
    bool AutoSave = true;
    bool askPasswordAtStart = false;
    bool ShowPass = false;
    std::u16string startPassword;  // plain in memory, scrambled in the profile
    std::array<int, 4> LvColSize = {158, 146, 123, 77};
    std::array<int, 2> AddColSize = {250, 190};
    bool keepHeader = false;
    int ListGetLine = 100;
    bool fetchWhole = false;
    int ListSaveMode = kSaveWithBody;
    bool viewWordWrap = true;
    bool editWordWrap = true;
    bool ViewShowDate = false;
    bool MatchCase = false;
    bool findInAllMails = true;
    bool findInSubject = false;
    bool greetWithEhlo = false;
    std::u16string SendHelo;
    bool SendMessageId = true;
    bool SendDate = true;
    bool showOutboxOnSave = true;
    bool AutoMarkSend = false;
    bool ExpertMode = false;
    bool PopBeforeSmtpIsLoginOnly = true;
    int PopBeforeSmtpWait = 300;
    bool AutoQuotation = true;
    std::u16string QuotationChar = u"> ";
    int WordBreakSize = 70;
    bool QuotationBreak = true;
    std::u16string ReSubject = u"Re: ";
    std::u16string FwdSubject = u"Fwd: ";
    std::u16string ReHeader = u"\r\n%f wrote:\r\n(%d)\r\n";  // unescaped
    // Line breaking: characters that may hang past the end of a line, and
    // characters that must not end one, of two columns and of one.
    std::u16string wideMayHang;
    std::u16string wideNotAtLineEnd;
    std::u16string narrowMayHang = u",.?!%:;)]}\u00A3\u00A1\u00A4\u00DE\u00DF";
    std::u16string narrowNotAtLineEnd = u"\\$([{\u00A2";
    bool cacheServerAddresses = true;
    int EncodeType = FILENAME_PARAMETER;
    bool ShowNewMailMessage = true;
    bool ShowNoMailMessage = false;
    bool ActiveNewMailMessage = true;
    bool NewMailSound = true;
    std::u16string NewMailSoundFile;
    bool ExecEndSound = false;
    std::u16string ExecEndSoundFile;
    bool AutoCheck = false;
    int AutoCheckTime = 10;
    bool StartCheck = false;
    bool CheckAfterUpdate = false;
    bool ignoreCheckErrors = false;
    bool ignoreSendErrors = false;
    bool CheckEndExec = false;
    bool CheckEndExecNoDelMsg = true;
    int TimeoutInterval = 3;  // minutes (kTimeoutMinutesRange after a load)
    // The largest message a session takes, in megabytes (at least 1): a
    // larger one ends the session with an error.
    int MaxMessageSize = 100;
    bool ViewClose = true;
    std::u16string ViewApp;
    std::u16string ViewAppCmdLine;
    std::u16string ViewFileSuffix = u"txt";
    // unescaped
    std::u16string ViewFileHeader = u"From: %f\r\nTo: %t\r\nCc: %c\r\nSubject: %s\r\nDate: %d\r\n\r\n";
    bool ViewAppClose = false;
    bool viewerFirst = false;
    // 1: a mail with a plain and an HTML text shows the plain one.
    bool PreferPlainText = true;
    std::u16string EditApp;
    std::u16string EditAppCmdLine;
    std::u16string EditFileSuffix = u"txt";
    bool editorFirst = false;
    std::u16string URLApp;  // empty: the desktop's URL handler
    bool lanOnly = false;
    bool dialAtCheck = true;
    bool RasCheckEndDisCon = true;
    bool RasEndDisCon = true;
    bool RasNoCheck = true;
    int RasWaitSec = 5;

    bool operator==(const Settings&) const = default;
};

}  // namespace rorur
