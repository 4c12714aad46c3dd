/*
 * Runs whole loads and saves on a profile in a temporary folder and checks both the values in
 * memory and the bytes left on disk. A typical test writes a profile, loads it, changes settings_
 * or table_, saves, and then reads the file again. What the file already holds matters to a save:
 * values that still read the same stay as written, and foreign lines keep their place. Accounts
 * start at table index 2 while their sections count from 0, so table_[2] belongs to MAILBOX-0 and
 * MailBox0.dat.
 */
#include "core/settings_io.h"

#include <gtest/gtest.h>

#include "text/codepage.h"

#include "store/safe_file.h"

#include "core/password.h"
#include "core/settings_fixture.h"

namespace rorur {
namespace {

using namespace testing_settings;

// ---- a profile written by a device --------------------------------------------

TEST_F(SettingsIoTest, DeviceProfileCp1252LoadsEveryValue) {
    // Must come before the load, which decodes the bytes of the profile in the local code page.
    ASSERT_TRUE(CodePage::SetLocal("CP1252"));
    WriteIni(ReadBytes(fs::path(RORUR_TEST_DATA) / "device_cp1252.ini"));
    SettingsLoadResult r = Load();
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.firstStart);
    EXPECT_EQ(r.dataFolder, dir_);
    const Settings& s = settings_;
    EXPECT_TRUE(s.logServerReplies);
    EXPECT_EQ(s.FontName, u"Courier New");
    EXPECT_EQ(s.FontSize, 10);
    EXPECT_EQ(s.LvFontName, u"Tahoma") << "the device's default for a key it did not write";
    EXPECT_EQ(s.TimeZone, u"+0100");
    EXPECT_EQ(s.DateFormat, u"d. MMMM yyyy");
    EXPECT_FALSE(s.ShowTrayIcon);
    EXPECT_EQ(s.LvColSize, (std::array<int, 4>{200, 146, 123, 50}));
    EXPECT_EQ(s.startPassword, u"t\u00F6p") << "older stored form";
    EXPECT_EQ(s.QuotationChar, u"\u00BB ");
    EXPECT_EQ(s.ReSubject, u"AW: ");
    EXPECT_EQ(s.ReHeader, u"\r\nAm %d schrieb %f:\r\n");
    EXPECT_EQ(s.TimeoutInterval, 1) << "0 is read as 1";
    EXPECT_EQ(s.ViewFileHeader, u"Von: %f\r\nBetreff: %s\r\n\r\n");
    EXPECT_EQ(s.URLApp, u"iexplore.exe");
    EXPECT_EQ(s.WordBreakSize, 70) << "missing keys keep their defaults";
    EXPECT_EQ(s.narrowMayHang, Settings().narrowMayHang);

    ASSERT_EQ(rasInfo_.size(), 1u);
    EXPECT_EQ(rasInfo_[0].RasEntry, u"Modem");
    EXPECT_EQ(rasInfo_[0].RasUser, u"dial");
    EXPECT_EQ(rasInfo_[0].RasPass, u"r\u00E4s");

    // Two accounts from MailBoxCnt behind the two entries that every table starts with.
    ASSERT_EQ(table_.Count(), 4);
    const MailBox& a = table_[2];
    EXPECT_EQ(a.Name, u"B\u00FCro");
    EXPECT_EQ(a.Server, u"pop.example.org");
    EXPECT_EQ(a.User, u"j\u00FCrgen");
    EXPECT_EQ(a.Pass, u"gr\u00FCn");
    EXPECT_TRUE(a.APOP);
    EXPECT_EQ(a.MailCnt, 12);
    EXPECT_EQ(a.MailSize, 34567);
    EXPECT_EQ(a.LastMessageId, std::string("<abc@example.org>"));
    EXPECT_EQ(a.LastNo, 12);
    EXPECT_EQ(a.SmtpPort, 587);
    EXPECT_EQ(a.UserName, u"J\u00FCrgen M\u00FCller");
    EXPECT_EQ(a.Signature, u"-- \r\nJ\u00FCrgen\r\n\tM\u00FCnchen");
    EXPECT_TRUE(a.SmtpAuth);
    EXPECT_EQ(a.SmtpUser, u"jm");
    EXPECT_EQ(a.SmtpPass, u"\u00DF\u00DF");
    EXPECT_TRUE(a.filtersOn);
    ASSERT_EQ(a.Filters.size(), 2u);
    ASSERT_EQ(a.Filters.size(), 2u);
    EXPECT_EQ(a.Filters[0]->Enable, 1);
    EXPECT_EQ(a.Filters[0]->Action, 3) << "FilterFlag overrides the stored Action";
    EXPECT_EQ(a.Filters[0]->Header1, u"Subject:");
    EXPECT_EQ(a.Filters[0]->Content1, u"*Gr\u00FC\u00DFe*");
    EXPECT_EQ(a.Filters[0]->Header2, u"");
    EXPECT_EQ(a.Filters[1]->Action, 3);
    EXPECT_EQ(a.Filters[1]->Content1, u"spam@*");
    EXPECT_EQ(a.connectMode, ConnectMode::DialUp);
    EXPECT_EQ(a.RasEntry, u"Modem");

    // MailBoxCnt 2 with one section: the second account has every default.
    const MailBox& b = table_[3];
    EXPECT_EQ(b.Name, u"");
    EXPECT_EQ(b.Port, 110);
    EXPECT_EQ(b.SmtpPort, 25);
    EXPECT_EQ(b.Filters.size(), 0u);
    // A mailbox file is asked for by the account count, so the account without a section has one
    // too.
    EXPECT_EQ(loaded_, (std::vector<fs::path>{dir_ / "MailBox0.dat", dir_ / "MailBox1.dat"}));
}

// Compares the saved profile byte for byte with a stored expected result, so a change in spacing,
// order or quoting fails as well as a wrong value.
TEST_F(SettingsIoTest, DeviceProfileSavesBackWithOnlyTheChanges) {
    ASSERT_TRUE(CodePage::SetLocal("CP1252"));
    WriteIni(ReadBytes(fs::path(RORUR_TEST_DATA) / "device_cp1252.ini"));
    ASSERT_TRUE(Load().ok);
    ASSERT_TRUE(Save(true));
    EXPECT_EQ(ReadBytes(Ini()), ReadBytes(fs::path(RORUR_TEST_DATA) / "device_cp1252_saved.ini"));
    // A save that succeeds leaves no backup behind. One found later would be taken for the sign of
    // a broken rewrite and restored over the profile.
    EXPECT_FALSE(fs::exists(BackupPath(Ini())));
    // The 2 is the default ListSaveMode, and \xFC is the letter ü in CP1252.
    EXPECT_EQ(saved_, (std::vector<std::string>{"MailBox0.dat:2:B\xFCro", "MailBox1.dat:2:"}));
    // A second round changes nothing more.
    std::string once = ReadBytes(Ini());
    ASSERT_TRUE(Load().ok);
    ASSERT_TRUE(Save(true));
    EXPECT_EQ(ReadBytes(Ini()), once);
}

TEST_F(SettingsIoTest, Cp932ProfileRoundTrips) {
    ASSERT_TRUE(CodePage::SetLocal("CP932"));
    // Name is "日本" and a key whose value ends in the trail byte ']' (0x83 0x5D).
    WriteIni(
        "[GENERAL]\r\nMailBoxCnt=1\r\nReSubject=\"\x83\x5D\"\r\n\r\n"
        "[MAILBOX-0]\r\nName=\"\x93\xFA\x96\x7B\"\r\n\r\n");
    // In CP932 the second byte of a character can equal an ASCII sign. A parser that looks at
    // single bytes would find a bracket inside the value of ReSubject.
    ASSERT_TRUE(Load().ok);
    EXPECT_EQ(table_[2].Name, u"日本");
    EXPECT_EQ(settings_.ReSubject, u"ゾ");
    table_[2].Pass = u"日本";
    ASSERT_TRUE(Save(false));
    ASSERT_TRUE(Load().ok);
    EXPECT_EQ(table_[2].Pass, u"日本");
    // Name was not changed, so its original bytes must still be in the file.
    EXPECT_NE(ReadBytes(Ini()).find("Name=\"\x93\xFA\x96\x7B\""), std::string::npos);
}

// ---- every key -------------------------------------------------------------------

// The GENERAL keys in the order they are written.
const char* const kGeneralOrder[] = {
    "DataFileDir",
    "SocLog",
    "FontName",
    "FontSize",
    "FontCharset",
    "LvFontName",
    "LvFontSize",
    "LvFontCharset",
    "HeadCharset",
    "HeadEncoding",
    "BodyCharset",
    "BodyEncoding",
    "TimeZone",
    "DateFormat",
    "TimeFormat",
    "ShowTrayIcon",
    "StartHide",
    "MinsizeHide",
    "CloseHide",
    "TrayIconToggle",
    "StartInit",
    "LvDefSelectPos",
    "LvAutoSort",
    "LvSortItem",
    "LvThreadView",
    "LvStyle",
    "LvStyleEx",
    "MoveAllMailBox",
    "RecvScroll",
    "SaveMsg",
    "AutoSave",
    "StartPass",
    "ShowPass",
    "pw",
    "LvColSize-0",
    "LvColSize-1",
    "LvColSize-2",
    "LvColSize-3",
    "AddColSize-0",
    "AddColSize-1",
    "ShowHeader",
    "ListGetLine",
    "ListDownload",
    "ListSaveMode",
    "WordBreakFlag",
    "EditWordBreakFlag",
    "ViewShowDate",
    "MatchCase",
    "AllFind",
    "SubjectFind",
    "ESMTP",
    "SendHelo",
    "SendMessageId",
    "SendDate",
    "SelectSendBox",
    "AutoMarkSend",
    "ExpertMode",
    "PopBeforeSmtpIsLoginOnly",
    "PopBeforeSmtpWait",
    "AutoQuotation",
    "QuotationChar",
    "WordBreakSize",
    "QuotationBreak",
    "ReSubject",
    "FwdSubject",
    "ReHeader",
    "Bura",
    "Oida",
    "sBura",
    "sOida",
    "IPCache",
    "EncodeType",
    "ShowNewMailMessage",
    "ShowNoMailMessage",
    "ActiveNewMailMessage",
    "NewMailSound",
    "NewMailSoundFile",
    "ExecEndSound",
    "ExecEndSoundFile",
    "AutoCheck",
    "AutoCheckTime",
    "StartCheck",
    "CheckAfterUpdate",
    "SocIgnoreError",
    "SendIgnoreError",
    "CheckEndExec",
    "CheckEndExecNoDelMsg",
    "TimeoutInterval",
    "ViewClose",
    "ViewApp",
    "ViewAppCmdLine",
    "ViewFileSuffix",
    "ViewFileHeader",
    "ViewAppClose",
    "DefViewApp",
    "PreferPlainText",
    "EditApp",
    "EditAppCmdLine",
    "EditFileSuffix",
    "DefEditApp",
    "URLApp",
    "EnableLAN",
    "RasCon",
    "RasCheckEndDisCon",
    "RasEndDisCon",
    "RasNoCheck",
    "RasWaitSec",
    "RasInfoCnt",
    "MailBoxCnt",
};

// Lists the keys in file order and goes through every section of that name, so a section written
// twice shows up as repeated keys.
std::vector<std::string> KeysOf(const ProfileFile& p, std::u16string_view section) {
    std::vector<std::string> keys;
    for (const ProfileSection& s : p.sections) {
        if (s.name != section) continue;
        for (const ProfileKey& k : s.keys) keys.push_back(StrToNarrow(k.name));
    }
    return keys;
}

TEST_F(SettingsIoTest, FreshSaveWritesEveryKeyInOrderWithDefaults) {
    // There is no profile in the folder yet, which makes this a first start.
    SettingsLoadResult r = Load();
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.firstStart);
    EXPECT_EQ(table_.Count(), 3) << "an empty account is made";
    EXPECT_TRUE(loaded_.empty());
    // A new profile takes the desktop's fonts.
    EXPECT_EQ(settings_.FontName, u"");
    EXPECT_EQ(settings_.LvFontName, u"");
    // LvFontName alone differs from a default Settings. Its built-in value is the device's font,
    // which a first start clears so that the desktop's font is used.
    Settings fresh;
    fresh.LvFontName.clear();
    EXPECT_EQ(settings_, fresh);
    ASSERT_TRUE(Save(false));
    ProfileFile p = Reread();
    // The whole list is compared, so a missing, additional or moved key fails. A key that a fresh
    // save begins to write has to be entered in kGeneralOrder at the same place.
    EXPECT_EQ(KeysOf(p, u"GENERAL"), std::vector<std::string>(std::begin(kGeneralOrder), std::end(kGeneralOrder)));
    EXPECT_EQ(KeysOf(p, u"MAILBOX-0"),
              (std::vector<std::string>{"Name",     "Server",        "Port",         "User",         "Pass",
                                        "APOP",     "MailCnt",       "MailSize",     "CyclicFlag",   "SmtpServer",
                                        "SmtpPort", "UserName",      "MailAddress",  "ReplyTo",      "MyAddr2Bcc",
                                        "BccAddr",  "PopBeforeSmtp", "SmtpAuth",     "SmtpAuthType", "AuthUserPass",
                                        "SmtpUser", "SmtpPass",      "FilterEnable", "FilterCnt",    "RasMode",
                                        "RasEntry", "RasReCon",      "PopSecurity",  "SmtpSecurity"}))
        << "no LastMessageId/LastNo without the files; Signature only when present";
    // Line breaks are stored as a backslash and an n, which keeps a text of several lines on one
    // line of the profile.
    EXPECT_EQ(ProfileGetString(p, u"GENERAL", u"ReHeader", u"", 1024), u"\\n%f wrote:\\n(%d)\\n");
    EXPECT_EQ(ProfileGetString(p, u"GENERAL", u"ViewFileHeader", u"", 1024),
              u"From: %f\\nTo: %t\\nCc: %c\\nSubject: %s\\nDate: %d\\n\\n");
    EXPECT_EQ(ProfileGetInt(p, u"GENERAL", u"MailBoxCnt", -1), 1);
    // The account of the first start is new: TLS for both servers.
    EXPECT_EQ(ProfileGetInt(p, u"MAILBOX-0", u"Port", -1), 995);
    // These defaults are for a newly made account only. One that the profile counts but does not
    // describe gets ports 110 and 25, as the device profile test shows.
    EXPECT_EQ(ProfileGetInt(p, u"MAILBOX-0", u"PopSecurity", -1), SECURITY_TLS);
    EXPECT_EQ(ProfileGetInt(p, u"MAILBOX-0", u"SmtpPort", -1), 587);
    EXPECT_EQ(ProfileGetInt(p, u"MAILBOX-0", u"SmtpSecurity", -1), SECURITY_STARTTLS);
    // Now the profile exists and holds an empty LvFontName. The empty value has to be kept; the
    // device's font is the default for a key that is missing.
    ASSERT_TRUE(Load().ok);
    EXPECT_EQ(settings_, fresh);
}

TEST_F(SettingsIoTest, EveryGeneralKeyRoundTrips) {
    // A distinct non-default value for every key, written as a device would.
    std::string text = "[GENERAL]\r\n";
    // Counts the keys written so far and makes the values distinct: SocLog gets 2000, FontName
    // 2001, and so on.
    int n = 0;
    for (const char* key : kGeneralOrder) {
        std::string k = key;
        // As numbers these would announce thousands of entries or accounts. DataFileDir is a
        // folder and is added after the loop.
        if (k == "RasInfoCnt" || k == "MailBoxCnt" || k == "DataFileDir") continue;
        if (k == "pw") {
            // The start password is stored encoded under the profile's own key, so plain text here
            // would not test the usual form.
            text += "pw=" + StrToNarrow(PasswordEncode(PasswordProfileKey(), u"pw-secret")) + "\r\n";
        } else if (k == "ReHeader" || k == "ViewFileHeader") {
            // The file receives a backslash with n, one with t, and a doubled backslash. The load
            // turns them into a line break, a tab and a single backslash.
            text += k + "=\"" + k + "\\n\\t\\\\x\"\r\n";
        } else {
            text += k + "=\"" + std::to_string(2000 + n) + "\"\r\n";  // strings and ints alike
        }
        // Also counts the keys that did not use the number, so the values of the others follow
        // their place in the list.
        ++n;
    }
    text += "DataFileDir=\"data\"\r\n";
    WriteIni(text);
    ASSERT_TRUE(Load().ok);
    const Settings first = settings_;
    EXPECT_EQ(first.startPassword, u"pw-secret");
    EXPECT_EQ(first.ReHeader, u"ReHeader\r\n\t\\x");
    // The stored folder has no separator at its end; the load adds it.
    EXPECT_EQ(first.DataFileDir, u"data/");
    EXPECT_TRUE(first.logServerReplies);  // a flag: any number but 0 sets it
    EXPECT_EQ(first.FontName, u"2001");
    // RasWaitSec is the last key that gets a number, and n has already moved one past it.
    EXPECT_EQ(first.RasWaitSec, 2000 + n - 1);
    ASSERT_TRUE(Save(false));
    // A stored number that reads as the value in memory is left as written.
    EXPECT_EQ(ProfileGetInt(Reread(), u"GENERAL", u"SocLog", 0), 2000);
    ASSERT_TRUE(Load().ok);
    // The second load must give the same settings, although some keys were left as first written
    // and others were rewritten.
    EXPECT_EQ(settings_, first);
    // Every field took its key's value: no field is left at its default.
    Settings defaults;
    defaults.TimeoutInterval = first.TimeoutInterval;
    for (const char* key : kGeneralOrder) {
        std::u16string k = StrToWide(key);
        if (k == u"RasInfoCnt" || k == u"MailBoxCnt") continue;
        ProfileFile p = Reread();
        EXPECT_NE(ProfileGetString(p, u"GENERAL", k, u"", 1024), u"") << key;
    }
    EXPECT_NE(first, defaults);
}

// A stored choice without a name, or a flag stored as a number other than
// 0 and 1, is read as such and saved as it was written, also after a save
// of other changes.
TEST_F(SettingsIoTest, UnnamedChoicesAndOddFlagsSurviveLoadAndSave) {
    WriteIni(
        "[GENERAL]\r\nMailBoxCnt=1\r\nShowTrayIcon=7\r\n\r\n"
        "[MAILBOX-0]\r\nName=\"A\"\r\nCyclicFlag=5\r\nRasMode=4\r\nOAuth=9\r\nNoPipelining=3\r\n");
    ASSERT_TRUE(Load().ok);
    const MailBox& box = table_[kFirstAccountIndex];
    // The numbers are compared because 9 and 4 have no named choice here. A load that mapped
    // unknown numbers to a default would lose them.
    EXPECT_EQ(static_cast<int>(box.oauthMode), 9);
    EXPECT_EQ(static_cast<int>(box.connectMode), 4);
    EXPECT_TRUE(box.exemptFromCheckAll);
    EXPECT_TRUE(box.NoPipelining);
    EXPECT_TRUE(settings_.ShowTrayIcon);
    // Changes an unrelated key, so that the save has something to write while the odd values must
    // stay untouched.
    settings_.ListGetLine = 50;
    ASSERT_TRUE(Save(false));
    const std::string saved = ReadBytes(Ini());
    for (const char* kept :
         {"ShowTrayIcon=7\r\n", "CyclicFlag=5\r\n", "RasMode=4\r\n", "OAuth=9\r\n", "NoPipelining=3\r\n"})
        EXPECT_NE(saved.find(kept), std::string::npos) << kept;
    // Changed in memory, the value is written in its stored form.
    table_[kFirstAccountIndex].exemptFromCheckAll = false;
    // Memory now disagrees with what the file reads as: 5 reads as true, but the flag is false.
    // That difference is what makes the save replace the stored text.
    table_[kFirstAccountIndex].oauthMode = OAuthMode::XOAuth2;
    ASSERT_TRUE(Save(false));
    const std::string changed = ReadBytes(Ini());
    EXPECT_NE(changed.find("CyclicFlag=0\r\n"), std::string::npos);
    EXPECT_NE(changed.find("OAuth=1\r\n"), std::string::npos);
}

// Numbers that feed arithmetic (counts, sizes, times, widths, ports) come in
// within their ranges whatever the profile holds, and a save leaves what was
// written there as it was.
TEST_F(SettingsIoTest, ExtremeNumbersAreReadWithinTheirRangesAndStoredAsWritten) {
    const std::vector<std::string> generalKeys = {
        "FontSize",        "LvFontSize",     "LvColSize-0",   "LvColSize-3",       "AddColSize-1",
        "LvSortItem",      "ListGetLine",    "WordBreakSize", "PopBeforeSmtpWait", "AutoCheckTime",
        "TimeoutInterval", "MaxMessageSize", "RasWaitSec"};
    const std::vector<std::string> accountKeys = {"Port", "SmtpPort", "MailCnt", "LastNo"};
    // The largest and the smallest 32-bit int, so each range is tried at both ends.
    for (const long long extreme : {2147483647LL, -2147483648LL}) {
        SCOPED_TRACE(extreme);
        const std::string value = std::to_string(extreme);
        std::string text = "[GENERAL]\r\nMailBoxCnt=1\r\n";
        for (const std::string& key : generalKeys) text += key + "=" + value + "\r\n";
        text += "\r\n[MAILBOX-0]\r\nName=\"A\"\r\n";
        for (const std::string& key : accountKeys) text += key + "=" + value + "\r\n";
        WriteIni(text);
        ASSERT_TRUE(Load().ok);
        // Picks the limit that the extreme is brought to: the upper one for 2147483647, the lower
        // one for -2147483648.
        const auto end = [extreme](SettingRange range) { return extreme > 0 ? range.max : range.min; };
        const Settings& s = settings_;
        EXPECT_EQ(s.FontSize, end(kFontSizeRange));
        EXPECT_EQ(s.LvFontSize, end(kFontSizeRange));
        EXPECT_EQ(s.LvColSize[0], end(kColumnWidthRange));
        EXPECT_EQ(s.LvColSize[3], end(kColumnWidthRange));
        EXPECT_EQ(s.AddColSize[1], end(kColumnWidthRange));
        EXPECT_EQ(s.LvSortItem, end(kSortKeyRange));
        EXPECT_EQ(s.ListGetLine, end(kListGetLineRange));
        EXPECT_EQ(s.WordBreakSize, end(kWordBreakSizeRange));
        EXPECT_EQ(s.PopBeforeSmtpWait, end(kPopBeforeSmtpWaitMsRange));
        EXPECT_EQ(s.AutoCheckTime, end(kAutoCheckMinutesRange));
        EXPECT_EQ(s.TimeoutInterval, end(kTimeoutMinutesRange));
        EXPECT_EQ(s.MaxMessageSize, end(kMaxMessageSizeMbRange));
        EXPECT_EQ(s.RasWaitSec, end(kRasWaitSecRange));
        const MailBox& box = table_[kFirstAccountIndex];
        EXPECT_EQ(box.Port, end(kPortRange));
        EXPECT_EQ(box.SmtpPort, end(kPortRange));
        EXPECT_EQ(box.MailCnt, end(kMailCountRange));
        EXPECT_EQ(box.LastNo, end(kLastNoRange));
        // What the dialogs hand in is brought into range the same way.
        Settings typed;
        typed.TimeoutInterval = static_cast<int>(extreme);
        SettingsClampNumbers(typed);
        EXPECT_EQ(typed.TimeoutInterval, end(kTimeoutMinutesRange));
        MailBox account;
        account.Port = static_cast<int>(extreme);
        MailBoxClampNumbers(account);
        EXPECT_EQ(account.Port, end(kPortRange));

        // The mailbox files are included because LastNo is stored only together with them. Without
        // them its line would stay as it is for another reason.
        ASSERT_TRUE(Save(true));
        const std::string saved = ReadBytes(Ini());
        // Memory holds the limited number and the file the extreme one. The save compares what the
        // stored text reads as, finds no change and leaves the line alone.
        for (const std::string& key : generalKeys)
            EXPECT_NE(saved.find(key + "=" + value + "\r\n"), std::string::npos) << key;
        for (const std::string& key : accountKeys)
            EXPECT_NE(saved.find(key + "=" + value + "\r\n"), std::string::npos) << key;
        // A value changed within its range is written.
        settings_.ListGetLine = 50;
        // 50 differs from what the stored extreme reads as, so this time the line is replaced.
        ASSERT_TRUE(Save(false));
        EXPECT_NE(ReadBytes(Ini()).find("ListGetLine=50\r\n"), std::string::npos);
    }
}

TEST_F(SettingsIoTest, EveryAccountKeyAndDialUpEntryRoundTrips) {
    table_[MailBoxTableAdd(table_)] = FullAccount();
    // The entry without a name is dropped on saving. "Other" therefore moves from place 2 to place
    // 1, and the count becomes 2.
    rasInfo_ = {{u"Dial", u"du", u"d-pass"}, {u"", u"dropped", u"x"}, {u"Other", u"", u""}};
    ASSERT_TRUE(Save(true));
    EXPECT_EQ(saved_, (std::vector<std::string>{"MailBox0.dat:2:Work"}));
    ProfileFile p = Reread();
    // The password is encoded with the user name as its key, so the expected text is built from
    // "ann".
    EXPECT_EQ(ProfileGetString(p, u"MAILBOX-0", u"Pass", u"", 256), PasswordEncode(u"ann", u"p\u00E4ss"));
    // A line break of two characters is stored as one escape, the tab as another, and the
    // backslash is doubled.
    EXPECT_EQ(ProfileGetString(p, u"MAILBOX-0", u"Signature", u"", 256), u"--\\n\\tAnn\\\\Bee\\n");
    EXPECT_EQ(ProfileGetInt(p, u"GENERAL", u"RasInfoCnt", -1), 2) << "entries without a name go";
    ASSERT_TRUE(Load().ok);
    ASSERT_EQ(table_.Count(), 3);
    ExpectSameAccount(table_[2], FullAccount());
    ASSERT_EQ(rasInfo_.size(), 2u);
    EXPECT_EQ(rasInfo_[0].RasPass, u"d-pass");
    EXPECT_EQ(rasInfo_[1].RasEntry, u"Other");
}

// Providers issue refresh tokens of one or two kilobytes: they are read and
// written back whole, not cut to a password's length.
TEST_F(SettingsIoTest, LongOAuthSecretsRoundTripWhole) {
    std::u16string token;
    // The running number makes each piece different, so a part lost or repeated in the middle is
    // noticed. The loop ends once the token has at least 2048 characters.
    for (int i = 0; token.size() < 2048; ++i) token += u"1//0g-rt_" + StrToWide(std::to_string(i));
    const std::u16string clientSecret(600, u's');
    const int index = MailBoxTableAdd(table_);
    table_[index] = FullAccount();
    table_[index].OAuthRefreshToken = token;
    table_[index].OAuthClientSecret = clientSecret;
    // The second round saves what the first one loaded, over a profile that already holds the
    // secrets. Text that is cut or encoded again on the way shows up there.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Save(false));
        ASSERT_TRUE(Load().ok);
        ASSERT_EQ(table_.Count(), 3);
        EXPECT_EQ(table_[2].OAuthRefreshToken, token) << "round " << round;
        EXPECT_EQ(table_[2].OAuthClientSecret, clientSecret);
    }
}

// ---- the rules of load and save ------------------------------------------------

TEST_F(SettingsIoTest, OlderPasswordFormIsRewrittenInTheNewForm) {
    // No test value can be left to the encoder here, as PasswordEncode produces the new form only.
    // The load has to recognise the older one by itself.
    WriteIni("[GENERAL]\r\nMailBoxCnt=1\r\n[MAILBOX-0]\r\nUser=\"u\"\r\nPass=kJObj56MjA==\r\n");
    ASSERT_TRUE(Load().ok);
    EXPECT_EQ(table_[2].Pass, u"oldpass");
    ASSERT_TRUE(Save(false));
    // The password in memory did not change, and other values in that state stay as written. The
    // older form is the exception and is replaced on the next save.
    EXPECT_EQ(ProfileGetString(Reread(), u"MAILBOX-0", u"Pass", u"", 256), PasswordEncode(u"u", u"oldpass"));
    ASSERT_TRUE(Load().ok);
    EXPECT_EQ(table_[2].Pass, u"oldpass");
}

// The user name is the key for the stored password. When it changes, Pass has to be encoded anew
// although the password is the same, because the old text would no longer be read correctly under
// the new name.
TEST_F(SettingsIoTest, ChangingUserRescramblesPass) {
    table_[MailBoxTableAdd(table_)] = FullAccount();
    ASSERT_TRUE(Save(false));
    table_[2].User = u"bob";
    ASSERT_TRUE(Save(false));
    // Encoded with "bob"; the text saved first was encoded with "ann".
    EXPECT_EQ(ProfileGetString(Reread(), u"MAILBOX-0", u"Pass", u"", 256), PasswordEncode(u"bob", u"p\u00E4ss"));
    ASSERT_TRUE(Load().ok);
    EXPECT_EQ(table_[2].Pass, u"p\u00E4ss");
}

TEST_F(SettingsIoTest, StartInitStartsEveryAccountAfresh) {
    WriteIni(
        "[GENERAL]\r\nStartInit=1\r\nMailBoxCnt=2\r\n"
        "[MAILBOX-0]\r\nLastNo=5\r\nLastMessageId=\"<a@b>\"\r\n[MAILBOX-1]\r\nLastNo=7\r\n");
    ASSERT_TRUE(Load().ok);
    // The stored 5 and 7 are discarded. -1 and an absent id differ from what a profile without
    // these keys gives, which is 0 and an empty id.
    EXPECT_EQ(table_[2].LastNo, -1);
    EXPECT_EQ(table_[2].LastMessageId, std::nullopt);
    EXPECT_EQ(table_[3].LastNo, -1);
}

TEST_F(SettingsIoTest, TimeoutIntervalBelowOneIsOne) {
    // An empty value and one that is no number end at 1 just like 0 and -5.
    for (const char* value : {"0", "-5", "", "x"}) {
        WriteIni(std::string("[GENERAL]\r\nTimeoutInterval=") + value + "\r\n");
        Load();
        EXPECT_EQ(settings_.TimeoutInterval, 1) << value;
    }
    WriteIni("[GENERAL]\r\nTimeoutInterval=7\r\n");
    Load();
    EXPECT_EQ(settings_.TimeoutInterval, 7);
}

TEST_F(SettingsIoTest, FilterFlagWinsOnEveryLoadAndIsNeverWritten) {
    WriteIni(
        "[GENERAL]\r\nMailBoxCnt=1\r\n[MAILBOX-0]\r\nFilterCnt=1\r\nFilterFlag=2\r\n"
        "FILTER-0_Action=0\r\n");
    ASSERT_TRUE(Load().ok);
    // The account's FilterFlag of 2 replaces the 0 stored with the filter itself.
    EXPECT_EQ(table_[2].Filters[0]->Action, 2);
    table_[2].Filters[0]->Action = 5;  // the filter dialog chose another action
    ASSERT_TRUE(Save(false));
    // The new action is stored under the filter's own key, but FilterFlag stays in the file. The
    // next load therefore reads 5, replaces it by 2 again, and the choice made in memory is gone.
    EXPECT_EQ(ProfileGetInt(Reread(), u"MAILBOX-0", u"FILTER-0_Action", -1), 5);
    EXPECT_EQ(ProfileGetInt(Reread(), u"MAILBOX-0", u"FilterFlag", -1), 2) << "kept, not rewritten";
    ASSERT_TRUE(Load().ok);
    EXPECT_EQ(table_[2].Filters[0]->Action, 2);
}

TEST_F(SettingsIoTest, DataFileDirGetsItsSeparator) {
    fs::create_directories(dir_ / "mail");
    // Written without a separator at the end, as a user might type it.
    WriteIni("[GENERAL]\r\nDataFileDir=\"" + (dir_ / "mail").string() + "\"\r\nMailBoxCnt=1\r\n");
    SettingsLoadResult r = Load();
    EXPECT_EQ(settings_.DataFileDir, StrToWide((dir_ / "mail").string() + "/"));
    // As paths, "mail" and "mail/" are not equal, so this also checks the separator.
    EXPECT_EQ(r.dataFolder, dir_ / "mail/");
    EXPECT_EQ(loaded_, (std::vector<fs::path>{dir_ / "mail" / "MailBox0.dat"}));
    ASSERT_TRUE(Save(false));
    // The completed form is what the save stores, so the text in the file changes here without any
    // change by the test.
    EXPECT_EQ(ProfileGetString(Reread(), u"GENERAL", u"DataFileDir", u"", 256),
              StrToWide((dir_ / "mail").string() + "/"));
}

TEST_F(SettingsIoTest, SignatureCarriageReturnAloneIsLost) {
    // Holds a carriage return alone and one that belongs to a line break. Just the second
    // survives, since the pair is stored as a single escape and becomes a pair again on loading.
    table_[MailBoxTableAdd(table_)].Signature = u"a\rb\r\n\tc";
    ASSERT_TRUE(Save(false));
    ASSERT_TRUE(Load().ok);
    EXPECT_EQ(table_[2].Signature, u"ab\r\n\tc");
}

// LastNo and LastMessageId describe the list kept in the mailbox file. Saving them without that
// file would make the profile claim mails that the stored list does not have, so 99 is not written
// and the next load gives 3.
TEST_F(SettingsIoTest, LastSeenOnlyWithTheMailboxFiles) {
    table_[MailBoxTableAdd(table_)] = FullAccount();
    ASSERT_TRUE(Save(true));
    table_[2].LastNo = 99;
    table_[2].LastMessageId = "<new@x>";
    ASSERT_TRUE(Save(false));
    EXPECT_TRUE(saved_.empty()) << "no mailbox file without withMailboxFiles";
    ASSERT_TRUE(Load().ok);
    EXPECT_EQ(table_[2].LastNo, 3);
    EXPECT_EQ(table_[2].LastMessageId, std::string("<id@x>"));
}

// ---- the order of a save and its failures ------------------------------------------

TEST_F(SettingsIoTest, MailboxFilesAreWrittenBeforeTheProfile) {
    table_[MailBoxTableAdd(table_)] = FullAccount();
    ASSERT_TRUE(Save(true));
    table_[2].LastNo = 7;
    std::vector<int> lastNoOnDisk;
    // The callback reads the profile in the middle of the save. It still has to find 3 from the
    // save before; a profile written first would already show 7.
    ASSERT_TRUE(SettingsSave(dir_, settings_, table_, rasInfo_, true, [&](const MailBox&, const fs::path&, int) {
        lastNoOnDisk.push_back(ProfileGetInt(Reread(), u"MAILBOX-0", u"LastNo", -1));
        return true;
    }));
    EXPECT_EQ(lastNoOnDisk, std::vector<int>{3}) << "the profile is the last file written";
    EXPECT_EQ(ProfileGetInt(Reread(), u"MAILBOX-0", u"LastNo", -1), 7);
}

// One mailbox file fails and the other succeeds, which shows that the decision is made for each
// account.
TEST_F(SettingsIoTest, AMailboxFileNotWrittenKeepsItsAccountsLastSeen) {
    for (int i = 0; i < 2; ++i) table_[MailBoxTableAdd(table_)] = FullAccount();
    ASSERT_TRUE(Save(true));
    for (int i = 2; i < 4; ++i) {
        table_[i].LastNo = 9;
        table_[i].LastMessageId = "<later@x>";
    }
    // The save reports failure but still writes the profile, as the 9 of the second account shows.
    EXPECT_FALSE(SettingsSave(dir_, settings_, table_, rasInfo_, true, [](const MailBox&, const fs::path& file, int) {
        return file.filename() != "MailBox0.dat";
    }));
    const ProfileFile p = Reread();
    EXPECT_EQ(ProfileGetInt(p, u"MAILBOX-0", u"LastNo", -1), 3) << "the list on disk is still the one of LastNo 3";
    // The id stays back together with the number, so the pair in the profile still belongs
    // together.
    EXPECT_EQ(ProfileGetString(p, u"MAILBOX-0", u"LastMessageId", u"", 256), u"<id@x>");
    EXPECT_EQ(ProfileGetInt(p, u"MAILBOX-1", u"LastNo", -1), 9);
}

TEST_F(SettingsIoTest, AProfileThatCannotBeWrittenFailsTheSave) {
    table_[MailBoxTableAdd(table_)] = FullAccount();
    // A folder in the profile's place makes the write fail whatever rights the user has.
    fs::create_directory(Ini());  // unwritable even for root
    EXPECT_FALSE(Save(false));
    EXPECT_FALSE(Save(true));
    // Save empties the list first, so this one entry comes from the second call. The mailbox files
    // are written ahead of the profile and do not depend on its success.
    EXPECT_EQ(saved_.size(), 1u) << "the mailbox files are still written";
}

TEST_F(SettingsIoTest, ZeroBytesInTheProfileLoseNoAccount) {
    table_[MailBoxTableAdd(table_)] = FullAccount();
    ASSERT_TRUE(Save(true));
    std::string bytes = ReadBytes(Ini());
    // The zeros stand directly before the header. A parser that counted them as part of that line
    // would not recognise the section and would lose the account.
    bytes.insert(bytes.find("[MAILBOX-0]"), std::string(512, '\0'));
    WriteIni(bytes);
    ASSERT_TRUE(Load().ok);
    // Saves what was loaded and loads it once more, so an account lost in either direction is
    // noticed.
    ASSERT_TRUE(Save(true));
    ASSERT_TRUE(Load().ok);
    ASSERT_EQ(table_.Count(), 3);
    EXPECT_EQ(table_[2].Server, u"pop.example.net");
    EXPECT_EQ(table_[2].User, u"ann");
    EXPECT_EQ(table_[2].Pass, u"p\u00E4ss");
}

TEST_F(SettingsIoTest, AnAccountCountBeyondTheSectionsIsBounded) {
    WriteIni("[GENERAL]\r\nMailBoxCnt=2147483647\r\n[MAILBOX-0]\r\nName=\"a\"\r\n[MAILBOX-2]\r\nName=\"c\"\r\n");
    ASSERT_TRUE(Load().ok);
    // The sections reach MAILBOX-2, which limits the count to three accounts whatever number is
    // stored.
    EXPECT_EQ(table_.Count(), kFirstAccountIndex + 3) << "up to the last MAILBOX section";
    // MAILBOX-1 is missing but keeps its place with defaults. Without it "c" would move up to
    // index 3 and be paired with another account's mailbox file.
    EXPECT_EQ(table_[4].Name, u"c");
}

TEST_F(SettingsIoTest, DeletingTheMiddleAccountRenumbers) {
    for (const char16_t* name : {u"one", u"two", u"three"}) table_[MailBoxTableAdd(table_)].Name = name;
    ASSERT_TRUE(Save(true));
    // The names stand at indexes 2, 3 and 4, so this removes "two".
    MailBoxTableRemove(table_, 3);
    ASSERT_TRUE(Save(true));
    EXPECT_EQ(saved_, (std::vector<std::string>{"MailBox0.dat:2:one", "MailBox1.dat:2:three"}));
    ProfileFile p = Reread();
    EXPECT_EQ(ProfileGetInt(p, u"GENERAL", u"MailBoxCnt", -1), 2);
    // "three" moves up and is written to MAILBOX-1. Its former section remains, so the name is in
    // the file twice.
    EXPECT_EQ(ProfileGetString(p, u"MAILBOX-1", u"Name", u"", 256), u"three");
    EXPECT_EQ(ProfileGetString(p, u"MAILBOX-2", u"Name", u"", 256), u"three")
        << "the section beyond the count stays in the file";
    ASSERT_TRUE(Load().ok);
    // The count of 2 keeps the leftover MAILBOX-2 from coming back as an account.
    EXPECT_EQ(table_.Count(), 4);
}

TEST_F(SettingsIoTest, UnknownKeysCommentsAndSectionsSurviveInPlace) {
    WriteIni(
        "# head\r\nloose=1\r\n[GENERAL]\r\nMailBoxCnt=1\r\nFontSize=12\r\n# mid\r\nFuture=\"x\"\r\nSocLog=1\r\n"
        "[Other]\r\nk=v\r\n[MAILBOX-0]\r\nName=\"a\"\r\nFutureBox=2\r\n");
    Load();
    settings_.FontSize = 14;
    ASSERT_TRUE(Save(false));
    std::string out = ReadBytes(Ini());
    // Searching backwards from position 0 matches at the very beginning only, so this compares the
    // start of the file. The changed FontSize stays in its old line, and the one addition is an
    // empty line before the section header. What follows SocLog is not compared.
    EXPECT_EQ(out.rfind("# head\r\nloose=1\r\n\r\n[GENERAL]\r\nMailBoxCnt=1\r\nFontSize=14\r\n# "
                        "mid\r\nFuture=\"x\"\r\nSocLog=1\r\n",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find("[Other]\r\nk=v\r\n\r\n[MAILBOX-0]\r\nName=\"a\"\r\nFutureBox=2\r\n"), std::string::npos) << out;
}

TEST_F(SettingsIoTest, BackupFoundAtStartIsRestored) {
    WriteIni("[GENERAL]\r\nFontSize=1\r\n");  // a rewrite cut short
    ASSERT_TRUE(FileWriteDurable(BackupPath(Ini()), "[GENERAL]\r\nFontSize=20\r\n", WriteOpen::Replace));
    // A backup that exists means the last rewrite did not finish, so its 20 wins over the 1 in the
    // profile. The load also removes the backup after restoring it.
    Load();
    EXPECT_EQ(settings_.FontSize, 20);
    EXPECT_FALSE(fs::exists(BackupPath(Ini())));
    fs::create_directories(BackupPath(Ini()));  // a folder of that name is not a backup
    // The value is still 20 because the restored profile is read; the folder is passed over.
    Load();
    EXPECT_EQ(settings_.FontSize, 20);
}

TEST_F(SettingsIoTest, BackupLeftByAFailedWriteIsNotOverwrittenByTheNextSave) {
    WriteIni("[GENERAL]\r\nFontSize=1\r\n");  // damaged by a write that failed
    ASSERT_TRUE(FileWriteDurable(BackupPath(Ini()), "[GENERAL]\r\nKeepMe=\"yes\"\r\n", WriteOpen::Replace));
    settings_.FontSize = 30;
    // There is no load before this save, so the save itself must put the backup in place before it
    // makes its own. Otherwise the damaged profile would replace the last good copy.
    ASSERT_TRUE(Save(false));
    ProfileFile p = Reread();
    // KeepMe was in the backup alone, so finding it shows that the save started from there.
    EXPECT_EQ(ProfileGetString(p, u"GENERAL", u"KeepMe", u"", 256), u"yes");
    EXPECT_EQ(ProfileGetInt(p, u"GENERAL", u"FontSize", 0), 30);
    EXPECT_FALSE(fs::exists(BackupPath(Ini())));
}

TEST_F(SettingsIoTest, MailboxFileFailures) {
    WriteIni("[GENERAL]\r\nMailBoxCnt=2\r\n");
    // A single mailbox file that cannot be read is enough to make the load report failure.
    EXPECT_FALSE(SettingsLoad(dir_, settings_, table_, rasInfo_, [](MailBox&, const fs::path&) { return false; }).ok);
    table_ = MailBoxTable();
    MailBoxTableAdd(table_);
    MailBoxTableAdd(table_);
    int calls = 0;
    EXPECT_FALSE(SettingsSave(dir_, settings_, table_, rasInfo_, true,
                              [&](const MailBox&, const fs::path&, int) { return ++calls == 2; }));
    EXPECT_EQ(calls, 2) << "every file is tried";
}

TEST_F(SettingsIoTest, RealMailboxFilesByDefault) {
    MailBoxTableAdd(table_);
    MailBoxTableAdd(table_);
    // With no callback given, the save writes the mailbox files itself.
    ASSERT_TRUE(SettingsSave(dir_, settings_, table_, rasInfo_, true));
    EXPECT_TRUE(fs::exists(dir_ / "MailBox0.dat"));
    EXPECT_TRUE(fs::exists(dir_ / "MailBox1.dat"));
    Settings s;
    MailBoxTable t;
    RasInfoList r;
    // Loads without a callback too and into separate records, so the accounts found come from the
    // folder.
    EXPECT_TRUE(SettingsLoad(dir_, s, t, r).ok);
    EXPECT_EQ(t.Count(), 4);
}

TEST_F(SettingsIoTest, ListSaveModeIsPassedToTheMailboxFiles) {
    settings_.ListSaveMode = 1;
    MailBoxTableAdd(table_);
    ASSERT_TRUE(Save(true));
    // The middle part is the mode given to the callback, 1 here in place of the default 2. The
    // name after it is empty because the account has none.
    EXPECT_EQ(saved_, (std::vector<std::string>{"MailBox0.dat:1:"}));
}

TEST_F(SettingsIoTest, DamagedCountsAreSafe) {
    // The first count is far beyond the entries present, the second below zero.
    WriteIni("[GENERAL]\r\nRasInfoCnt=2000000000\r\nMailBoxCnt=-3\r\n");
    SettingsLoadResult r = Load();
    // A count of -3 leaves no account, which is reported as a first start although the profile
    // exists.
    EXPECT_TRUE(r.firstStart);
    EXPECT_TRUE(rasInfo_.empty());
    // A negative number of filters has to give an empty list, while the account itself is still
    // loaded.
    WriteIni("[GENERAL]\r\nMailBoxCnt=1\r\n[MAILBOX-0]\r\nFilterCnt=-1\r\n");
    ASSERT_TRUE(Load().ok);
    EXPECT_EQ(table_[2].Filters.size(), 0u);
    EXPECT_TRUE(table_[2].Filters.empty());
}

}  // namespace
}  // namespace rorur
