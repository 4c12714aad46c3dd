#include "core/settings_io.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>
#include <vector>

#include "text/codepage.h"

#include "store/mailbox_file.h"
#include "store/safe_file.h"

#include "core/folders.h"
#include "core/password.h"
#include "core/settings_keys.h"

namespace rorur {
namespace {

// Limits of stored texts (characters, the terminator of the stored form
// included): ordinary strings, the two escaped templates, a signature, and a
// scrambled password (whose Base64 form is longer than the password).
constexpr std::size_t kTextLimit = 255;
constexpr std::size_t kTemplateLimit = 1023;
constexpr std::size_t kSignatureLimit = 32767;
constexpr std::size_t kScrambledLimit = 1024;
// Refresh tokens of some providers run to a few kilobytes.
constexpr std::size_t kSecretLimit = 16384;
// A count beyond this is damage, not a list: it is read as 0 (filters,
// dial-up entries) or cut to it (accounts).
constexpr int kListCountMax = 65536;

constexpr char16_t kGeneral[] = u"GENERAL";
constexpr char16_t kRasInfo[] = u"RASINFO";
constexpr char16_t kRasInfoCnt[] = u"RasInfoCnt";
constexpr char16_t kMailBoxCnt[] = u"MailBoxCnt";
constexpr char16_t kFilterFlag[] = u"FilterFlag";

// Widens each char by itself, which is right for ASCII only; the callers pass literal prefixes and
// decimal digits.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// `n` counts accounts from 0 and is not the table index: the account at kFirstAccountIndex is
// stored in MAILBOX-0.
std::u16string MailBoxSection(int n) { return Ascii("MAILBOX-" + std::to_string(n)); }
// Builds the key of one field of a numbered entry: prefix "FILTER-", n 2 and field "Enable" give
// FILTER-2_Enable.
std::u16string ListKey(const char* prefix, int n, const char16_t* field) {
    return Ascii(prefix + std::to_string(n) + "_") + field;
}

// ---- GENERAL -------------------------------------------------------------

std::u16string ReadGeneralText(const ProfileFile& p, const GeneralKey& k, const std::u16string& def) {
    switch (k.kind) {
    case GeneralKind::Template:
        // The default is escaped before the look-up because the result is unescaped whether it
        // came from the profile or from the default. An unescaped default holding a backslash or
        // the like could otherwise be changed on the way.
        return UnescapeSettingText(ProfileGetString(p, kGeneral, k.key, EscapeSettingText(def), kTemplateLimit));
    case GeneralKind::Scrambled:
        // `def` plays no part here: without the key, an empty text is decoded.
        return PasswordDecode(PasswordProfileKey(), ProfileGetString(p, kGeneral, k.key, u"", kScrambledLimit));
    case GeneralKind::DataDir:
        // The default goes through the same normalization as a stored folder.
        return DataFileDirNormalize(ProfileGetString(p, kGeneral, k.key, def, kTextLimit));
    default:
        return ProfileGetString(p, kGeneral, k.key, def, kTextLimit);
    }
}

// Gives the text as it goes into the profile. A DataDir value takes the default branch and is
// written unchanged, since normalization belongs to reading only.
std::u16string StoredGeneralText(const GeneralKey& k, const std::u16string& value) {
    switch (k.kind) {
    case GeneralKind::Template:
        return EscapeSettingText(value);
    case GeneralKind::Scrambled:
        return PasswordEncode(PasswordProfileKey(), value);
    default:
        return value;
    }
}

// ---- MAILBOX-%d ----------------------------------------------------------

struct FilterKey {
    const char16_t* key;
    int* (*number)(Filter&);
    OptText* (*text)(Filter&);
};

const FilterKey kFilterKeys[] = {
    {u"Enable", [](Filter& f) { return &f.Enable; }, nullptr},
    {u"Action", [](Filter& f) { return &f.Action; }, nullptr},
    {u"Header1", nullptr, [](Filter& f) { return &f.Header1; }},
    {u"Content1", nullptr, [](Filter& f) { return &f.Content1; }},
    {u"Header2", nullptr, [](Filter& f) { return &f.Header2; }},
    {u"Content2", nullptr, [](Filter& f) { return &f.Content2; }},
};
// Compared by content with the keys of kFilterKeys, so it must stay spelled like the "Action" row
// there.
constexpr const char16_t* kFilterActionKey = u"Action";

// Reading and writing address these by position: 0 the entry, 1 the user, 2 the password, 3 the
// keyring marker. Changing the order would mix up the stored fields.
constexpr const char16_t* kRasKeys[] = {u"RasEntry", u"RasUser", u"RasPass", u"RasPassKeyring"};

// Returns a reference, either into `text` or to a static empty string, so the result must not
// outlive the optional it was given.
const std::u16string& OrEmpty(const OptText& text) {
    static const std::u16string empty;
    return text ? *text : empty;
}

// True when the section holds the key (an absent key reads as its default).
bool HasKey(const ProfileFile& p, std::u16string_view section, std::u16string_view key) {
    // Asks twice with different defaults. An absent key gives "a" and then "b", which differ; a
    // stored value gives the same answer both times, even if it happens to be "a". A limit of 2
    // leaves room for one character and the terminator, which is enough to tell.
    return ProfileGetString(p, section, key, u"a", 2) == ProfileGetString(p, section, key, u"b", 2);
}

// True when the section holds a number beyond `range` that reads as `value`:
// it is left as written, so that a save does not change what a load took in.
template <typename Record>
bool StoredReadsAs(const ProfileFile& p, std::u16string_view section, std::u16string_view key, SettingRange range,
                   const NumberField<Record>& field, int value) {
    if (!HasKey(p, section, key)) return false;
    const int stored = ProfileGetInt(p, section, key, 0);
    return stored != value && field.reads(range.Clamp(stored)) == value;
}

// For counts that drive a loop over keys: 65536 is still accepted, while 65537 or -1 gives 0, so a
// damaged number cannot start a huge loop.
int ReadCount(const ProfileFile& p, std::u16string_view section, std::u16string_view key) {
    int n = ProfileGetInt(p, section, key, 0);
    return n < 0 || n > kListCountMax ? 0 : n;
}

void ReadFilters(const ProfileFile& p, const std::u16string& section, MailBox& box) {
    int count = ReadCount(p, section, kFilterCntKey);
    int flag = ProfileGetInt(p, section, kFilterFlag, -1);
    box.Filters.clear();
    for (int j = 0; j < count; ++j) {
        auto filter = std::make_unique<Filter>();
        for (const FilterKey& k : kFilterKeys) {
            std::u16string key = ListKey("FILTER-", j, k.key);
            if (k.text) {
                *k.text(*filter) = ProfileGetString(p, section, key, u"", kTextLimit);
            } else if (flag != -1 && std::u16string_view(k.key) == kFilterActionKey) {
                *k.number(*filter) = flag;  // an older profile's one action for all
            } else {
                *k.number(*filter) = ProfileGetInt(p, section, key, *k.number(*filter));
            }
        }
        box.Filters.push_back(std::move(filter));
    }
}

void WriteFilters(ProfileFile& p, const std::u16string& section, const MailBox& box) {
    ProfileWriteInt(p, section, kFilterCntKey, static_cast<int>(box.Filters.size()));
    for (std::size_t j = 0; j < box.Filters.size(); ++j) {
        if (!box.Filters[j]) continue;
        Filter filter = *box.Filters[j];
        for (const FilterKey& k : kFilterKeys) {
            std::u16string key = ListKey("FILTER-", static_cast<int>(j), k.key);
            if (k.text) {
                ProfileWriteString(p, section, key, *k.text(filter));
            } else {
                ProfileWriteInt(p, section, key, *k.number(filter));
            }
        }
    }
}

}  // namespace

std::filesystem::path ProfilePath(const std::filesystem::path& programFolder) {
    return programFolder / kProfileFileName;
}

// Uses the same account number as MailBoxSection: MAILBOX-0 belongs to MailBox0.dat. The two must
// keep step, because the section holds the LastNo and LastMessageId of the list in that file.
std::filesystem::path MailBoxFilePath(const std::filesystem::path& dataFolder, int n) {
    return dataFolder / ("MailBox" + std::to_string(n) + ".dat");
}

void SettingsReadGeneral(const ProfileFile& p, Settings& settings) {
    Settings d;  // the defaults
    for (const GeneralKey& k : GeneralKeys()) {
        if (k.number) {
            k.number.set(settings, k.range.Clamp(ProfileGetInt(p, kGeneral, k.key, k.number.get(d))));
        } else {
            *k.text(settings) = ReadGeneralText(p, k, *k.text(d));
        }
    }
}

void SettingsClampNumbers(Settings& settings) {
    for (const GeneralKey& k : GeneralKeys())
        if (k.number) k.number.set(settings, k.range.Clamp(k.number.get(settings)));
}

void SettingsWriteGeneral(ProfileFile& p, const Settings& settings, int rasInfoCnt, int mailBoxCnt) {
    Settings s = settings;
    Settings defaults;
    for (const GeneralKey& k : GeneralKeys()) {
        if (k.kind == GeneralKind::IntIfUsed && k.number.get(s) == k.number.get(defaults) &&
            ProfileGetString(p, kGeneral, k.key, u"a", 2) != ProfileGetString(p, kGeneral, k.key, u"b", 2)) {
            continue;
        }
        if (k.number) {
            if (!StoredReadsAs(p, kGeneral, k.key, k.range, k.number, k.number.get(s)))
                ProfileWriteInt(p, kGeneral, k.key, k.number.get(s));
        } else {
            ProfileWriteString(p, kGeneral, k.key, StoredGeneralText(k, *k.text(s)));
        }
    }
    ProfileWriteInt(p, kGeneral, kRasInfoCnt, rasInfoCnt);
    ProfileWriteInt(p, kGeneral, kMailBoxCnt, mailBoxCnt);
}

// Replaces the list. A damaged count reads as 0 and leaves it empty.
void SettingsReadRasInfo(const ProfileFile& p, RasInfoList& rasInfo) {
    rasInfo.clear();
    int count = ReadCount(p, kGeneral, kRasInfoCnt);
    for (int i = 0; i < count; ++i) {
        RasInfo entry;
        entry.RasEntry = ProfileGetString(p, kRasInfo, ListKey("RASINFO-", i, kRasKeys[0]), u"", kTextLimit);
        entry.RasUser = ProfileGetString(p, kRasInfo, ListKey("RASINFO-", i, kRasKeys[1]), u"", kTextLimit);
        // RasUser is the key of the scrambling, so it must be read before the password is decoded.
        entry.RasPass = PasswordDecode(
            entry.RasUser, ProfileGetString(p, kRasInfo, ListKey("RASINFO-", i, kRasKeys[2]), u"", kScrambledLimit));
        // A missing marker reads as 0, meaning that the password is not in the keyring.
        entry.RasPassKeyring = ProfileGetInt(p, kRasInfo, ListKey("RASINFO-", i, kRasKeys[3]), 0);
        rasInfo.push_back(std::move(entry));
    }
}

// Numbers the entries anew while writing and returns how many were written, which the caller must
// store as RasInfoCnt. Entries without a name are left out: of "A", "" and "B", the last becomes
// RASINFO-1 and the result is 2.
int SettingsWriteRasInfo(ProfileFile& p, const RasInfoList& rasInfo) {
    int n = 0;
    for (const RasInfo& entry : rasInfo) {
        if (entry.RasEntry.empty()) continue;
        ProfileWriteString(p, kRasInfo, ListKey("RASINFO-", n, kRasKeys[0]), entry.RasEntry);
        ProfileWriteString(p, kRasInfo, ListKey("RASINFO-", n, kRasKeys[1]), entry.RasUser);
        const bool inKeyring = entry.RasPassKeyring == 1;
        ProfileWriteString(p, kRasInfo, ListKey("RASINFO-", n, kRasKeys[2]),
                           inKeyring ? std::u16string() : PasswordEncode(entry.RasUser, entry.RasPass));
        const std::u16string marker = ListKey("RASINFO-", n, kRasKeys[3]);
        // Once the marker key exists it is written each time, so a password taken out of the
        // keyring turns a stored 1 back into 0. A profile without the key gets it only when the
        // marker is 1.
        if (inKeyring || HasKey(p, kRasInfo, marker)) ProfileWriteInt(p, kRasInfo, marker, entry.RasPassKeyring);
        ++n;
    }
    return n;
}

void SettingsReadMailBox(const ProfileFile& p, int n, bool startInit, MailBox& box) {
    const std::u16string section = MailBoxSection(n);
    for (const BoxKey& k : BoxKeys()) {
        switch (k.kind) {
        case BoxKind::Int:
        case BoxKind::IntIfUsed:
            k.number.set(box, k.range.Clamp(ProfileGetInt(p, section, k.key, k.number.get(box))));
            break;
        case BoxKind::Text:
        case BoxKind::TextIfUsed:
            *k.text(box) = ProfileGetString(p, section, k.key, u"", kTextLimit);
            break;
        case BoxKind::Scrambled:
            *k.text(box) =
                PasswordDecode(OrEmpty(*k.scrambleKey(box)), ProfileGetString(p, section, k.key, u"", kScrambledLimit));
            break;
        case BoxKind::SecretIfUsed:
            *k.text(box) =
                SecretDecode(OrEmpty(*k.scrambleKey(box)), ProfileGetString(p, section, k.key, u"", kSecretLimit));
            if (k.text(box)->value().empty()) k.text(box)->reset();
            break;
        case BoxKind::Signature:
            *k.text(box) = UnescapeSettingText(ProfileGetString(p, section, k.key, u"", kSignatureLimit));
            break;
        case BoxKind::LastMessageId:
            if (startInit) {
                box.LastMessageId.reset();
            } else {
                box.LastMessageId = StrToNarrow(ProfileGetString(p, section, k.key, u"", kTextLimit));
            }
            break;
        case BoxKind::LastNo:
            box.LastNo = startInit ? -1 : k.range.Clamp(ProfileGetInt(p, section, k.key, 0));
            break;
        case BoxKind::Filters:
            ReadFilters(p, section, box);
            break;
        }
    }
}

void MailBoxClampNumbers(MailBox& box) {
    for (const BoxKey& k : BoxKeys())
        if (k.number && (k.kind == BoxKind::Int || k.kind == BoxKind::LastNo))
            k.number.set(box, k.range.Clamp(k.number.get(box)));
}

void SettingsWriteMailBox(ProfileFile& p, int n, bool withLastSeen, const MailBox& source) {
    const std::u16string section = MailBoxSection(n);
    MailBox& box = const_cast<MailBox&>(source);  // the accessors below only read
    for (const BoxKey& k : BoxKeys()) {
        switch (k.kind) {
        case BoxKind::Int:
            if (!StoredReadsAs(p, section, k.key, k.range, k.number, k.number.get(box)))
                ProfileWriteInt(p, section, k.key, k.number.get(box));
            break;
        case BoxKind::Text:
            ProfileWriteString(p, section, k.key, *k.text(box));
            break;
        case BoxKind::Scrambled:
            ProfileWriteString(p, section, k.key,
                               k.number.get(box) == 1
                                   ? std::u16string()
                                   : PasswordEncode(OrEmpty(*k.scrambleKey(box)), OrEmpty(*k.text(box))));
            break;
        case BoxKind::Signature:
            if (box.Signature) ProfileWriteString(p, section, k.key, EscapeSettingText(*box.Signature));
            break;
        case BoxKind::LastMessageId:
            if (withLastSeen) {
                std::u16string id = StrToWide(box.LastMessageId.value_or(std::string()));
                ProfileWriteString(p, section, k.key, id.substr(0, kTextLimit));
            }
            break;
        case BoxKind::LastNo:
            if (withLastSeen && !StoredReadsAs(p, section, k.key, k.range, k.number, box.LastNo))
                ProfileWriteInt(p, section, k.key, box.LastNo);
            break;
        case BoxKind::Filters:
            WriteFilters(p, section, box);
            break;
        case BoxKind::IntIfUsed:
            if ((k.number.get(box) != 0 || HasKey(p, section, k.key)) &&
                !StoredReadsAs(p, section, k.key, k.range, k.number, k.number.get(box)))
                ProfileWriteInt(p, section, k.key, k.number.get(box));
            break;
        case BoxKind::TextIfUsed:
            if (!OrEmpty(*k.text(box)).empty() || HasKey(p, section, k.key))
                ProfileWriteString(p, section, k.key, *k.text(box));
            break;
        case BoxKind::SecretIfUsed: {
            // A secret kept in the keyring is written empty.
            const bool inKeyring = k.number && k.number.get(box) == 1;
            if (inKeyring || !OrEmpty(*k.text(box)).empty() || HasKey(p, section, k.key))
                ProfileWriteString(
                    p, section, k.key,
                    inKeyring ? std::u16string() : PasswordEncode(OrEmpty(*k.scrambleKey(box)), OrEmpty(*k.text(box))));
            break;
        }
        }
    }
}

namespace {

// A few accounts without their MAILBOX-%d section read with every default;
// a count far beyond the sections is damage.
constexpr int kAccountsWithoutSectionMax = 8;

// A damaged MailBoxCnt is not taken at face value: beyond a few missing
// sections, the accounts go up to the last MAILBOX-%d section, or the last
// mailbox file, that exists.
int AccountCountBound(const ProfileFile& profile, int count, const std::filesystem::path& dataFolder) {
    // Becomes one more than the highest section number found, or stays 0 without such a section;
    // gaps between the numbers do not matter.
    int bound = 0;
    for (const ProfileSection& section : profile.sections) {
        const std::string name = StrToNarrow(section.name);
        constexpr std::string_view kPrefix = "MAILBOX-";
        // Asks for one to five characters after the prefix. Five digits are at most 99999, so
        // std::stoi below cannot overflow.
        if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 5) continue;
        bool prefix = true;
        for (std::size_t i = 0; i < kPrefix.size(); ++i)
            prefix = prefix && std::toupper(static_cast<unsigned char>(name[i])) == kPrefix[i];
        const std::string digits = name.substr(kPrefix.size());
        // Only pure digits count, so a section such as MAILBOX-1x is passed over and std::stoi
        // always gets a number.
        if (!prefix || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        bound = std::max(bound, std::stoi(digits) + 1);
    }
    // With MAILBOX-0 to MAILBOX-2 the bound is 3, so counts up to 11 are taken as they are and 12
    // is doubted.
    if (count <= bound + kAccountsWithoutSectionMax) return count;
    // Goes from the top down, so the first file found is the last account: with a count of 500, a
    // bound of 3 and MailBox7.dat as the highest file, the result is 8. The caller has capped the
    // count, which limits the number of look-ups.
    for (int n = count - 1; n >= bound; --n) {
        std::error_code ec;
        // The error_code form does not throw; a path that cannot be examined counts as not there.
        if (std::filesystem::exists(MailBoxFilePath(dataFolder, n), ec)) return n + 1;
    }
    // The count is above the bound here, so without a file the sections alone decide. The result
    // is 0 if there are none of those either.
    return std::min(count, bound);
}

}  // namespace

SettingsLoadResult SettingsLoad(const std::filesystem::path& programFolder, Settings& settings, MailBoxTable& table,
                                RasInfoList& rasInfo, const MailBoxFileLoad& loadMailBoxFile) {
    SettingsLoadResult result;
    const std::filesystem::path path = ProfilePath(programFolder);
    BackupRestore(path, WriteOpen::InPlace);  // the last save was cut short: its copy is the good profile
    const bool newProfile = !std::filesystem::exists(path);
    ProfileFile profile;
    ProfileRead(profile, path);  // on failure every lookup gives its default
    SettingsReadGeneral(profile, settings);
    if (newProfile) settings.LvFontName.clear();  // the desktop's font, as FontName's default
    result.dataFolder = DataFolderFind(settings.DataFileDir, programFolder);
    SettingsReadRasInfo(profile, rasInfo);

    int count = ProfileGetInt(profile, kGeneral, kMailBoxCnt, 0);
    if (count <= 0) {
        MailBoxTableAddNew(table);  // the first start sets it up
        result.firstStart = true;
        result.ok = true;
        return result;
    }
    count = AccountCountBound(profile, std::min(count, kListCountMax), result.dataFolder);
    for (int n = 0; n < count; ++n) {
        int index = MailBoxTableAdd(table);
        if (index < 0) continue;
        MailBox& box = table[index];
        SettingsReadMailBox(profile, n, settings.startAfresh, box);
        const std::filesystem::path file = MailBoxFilePath(result.dataFolder, n);
        if (!(loadMailBoxFile ? loadMailBoxFile(box, file) : MailBoxLoad(file, box))) {
            return result;
        }
    }
    result.ok = true;
    return result;
}

namespace {

// The guarded rewrite of the profile. An account's LastMessageId and LastNo
// are written only where `withLastSeen` says so (its mailbox file was
// written); elsewhere the stored ones stay, so that they keep describing the
// list on disk. False when the profile could not be rewritten.
bool ProfileSave(const std::filesystem::path& path, const Settings& settings, const MailBoxTable& table,
                 const RasInfoList& rasInfo, const std::vector<bool>& withLastSeen) {
    // A ".bak" left by an earlier failed write of this run is the last good
    // profile: it goes back first, so that it is not replaced by a copy of
    // the damaged file.
    BackupRestore(path, WriteOpen::InPlace);
    // Without a complete copy of the old profile, or when the old profile
    // cannot be read (its unknown keys would be lost), nothing is rewritten.
    ProfileFile profile;
    if (!BackupBegin(path) || !ProfileRead(profile, path)) {
        BackupEnd(path);
        return false;
    }
    // GENERAL first, so that a new profile starts with it; RasInfoCnt is set
    // in its place once the entries are numbered.
    SettingsWriteGeneral(profile, settings, 0, table.Count() - kFirstAccountIndex);
    ProfileWriteInt(profile, kGeneral, kRasInfoCnt, SettingsWriteRasInfo(profile, rasInfo));
    for (int i = kFirstAccountIndex; i < table.Count(); ++i) {
        SettingsWriteMailBox(profile, i - kFirstAccountIndex, withLastSeen[static_cast<std::size_t>(i)], table[i]);
    }
    // A write that fails leaves the ".bak", which the next start puts back.
    if (!ProfileWrite(profile, path)) return false;
    BackupEnd(path);
    return true;
}

}  // namespace

// The mailbox files go first and the profile last: the profile is the commit
// point, and its numbers (LastNo, LastMessageId) must never run ahead of the
// lists they describe.
bool SettingsSave(const std::filesystem::path& programFolder, const Settings& settings, const MailBoxTable& table,
                  const RasInfoList& rasInfo, bool withMailboxFiles, const MailBoxFileSave& saveMailBoxFile) {
    // Has one element for each table index, the places below kFirstAccountIndex included. Without
    // `withMailboxFiles` it stays false throughout, so the profile keeps the last seen values that
    // match the files on disk.
    std::vector<bool> withLastSeen(static_cast<std::size_t>(table.Count()), false);
    bool ok = true;
    if (withMailboxFiles) {
        const std::filesystem::path dataFolder = DataFolderFind(settings.DataFileDir, programFolder);
        for (int i = kFirstAccountIndex; i < table.Count(); ++i) {
            const std::filesystem::path file = MailBoxFilePath(dataFolder, i - kFirstAccountIndex);
            const bool saved = saveMailBoxFile ? saveMailBoxFile(table[i], file, settings.ListSaveMode)
                                               : MailBoxSave(file, table[i], settings.ListSaveMode);
            withLastSeen[static_cast<std::size_t>(i)] = saved;
            // A failed file does not end the loop: the other accounts are still saved, and only
            // the failed one keeps its old last seen values in the profile.
            ok &= saved;
        }
    }
    // The profile is written even when a mailbox file failed, so changed settings are not lost.
    // The result is true only if the profile and each file attempted were written.
    ok &= ProfileSave(ProfilePath(programFolder), settings, table, rasInfo, withLastSeen);
    return ok;
}

}  // namespace rorur
