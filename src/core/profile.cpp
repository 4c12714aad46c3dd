/*
 * Keeps a profile as an ordered list of sections, each with an ordered list of keys and comments.
 * ProfileParse fills that list line by line, and ProfileText walks it in the same order to rebuild
 * the file. Getters and setters go through the same first-match search, so a write changes the
 * entry that a read would return. Setters change memory only, and nothing reaches the disk until
 * ProfileWrite is called. Index 0 is reserved for lines before the first header, and the code
 * relies on it being there.
 */
#include "core/profile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/codepage.h"
#include "text/strings.h"

#include "store/safe_file.h"

namespace rorur {
namespace {

constexpr std::size_t kGrowStep = 10;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Cuts to at most `max` UTF-16 units without splitting a surrogate pair.
std::u16string_view CutTo(std::u16string_view s, std::size_t max) {
    if (s.size() <= max) return s;
    std::size_t n = max;
    // `max` can be 0 here, when ProfileGetString is given a limit of 0 or 1, hence the test of n
    // before the look back. With max 255 and a high surrogate at index 254, 254 units remain.
    if (n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
    return s.substr(0, n);
}

bool NamesEqual(std::u16string_view a, std::u16string_view b) { return StrEqualNoCase(a, b); }

// Growth in steps of ten entries, as the file's few hundred lines need.
template <class T>
void GrowForOne(std::vector<T>& list) {
    // The reserve may move the elements, so pointers and references into the list must be taken
    // again after an append.
    if (list.size() == list.capacity()) list.reserve(list.capacity() + kGrowStep);
}

// Leaves exactly one unnamed section, so ParseLine can use sections.back() before any header has
// been seen.
void StartProfile(ProfileFile& profile) {
    profile.sections.clear();
    profile.sections.reserve(kGrowStep);
    profile.sections.emplace_back();
}

void AppendSection(ProfileFile& profile, std::u16string_view name) {
    GrowForOne(profile.sections);
    ProfileSection section;
    section.name = std::u16string(CutTo(name, kProfileNameMax));
    // Hashed after the cut, so that the hash belongs to the name as stored.
    section.hash = ProfileHash(section.name);
    profile.sections.push_back(std::move(section));
}

ProfileKey& AppendKey(ProfileSection& section) {
    section.hasKeys = true;
    GrowForOne(section.keys);
    return section.keys.emplace_back();
}

void AppendKeyLine(ProfileSection& section, std::u16string_view line) {
    // Only the first '=' separates: "a=b=c" gives the name "a" and the value "b=c". Without one,
    // the whole line is the name and the value stays empty.
    std::size_t eq = line.find(u'=');
    std::u16string_view name = Trim(line.substr(0, eq));
    if (name.empty()) return;  // nothing to find it by: not kept
    ProfileKey& key = AppendKey(section);
    key.name = std::u16string(CutTo(name, kProfileNameMax));
    key.hash = ProfileHash(key.name);
    // The value is kept untrimmed, so an untouched key is written back with its spacing. Unquote
    // trims it for readers.
    if (eq != std::u16string_view::npos) key.value = std::u16string(line.substr(eq + 1));
}

void AppendComment(ProfileSection& section, std::u16string_view line) {
    ProfileKey& key = AppendKey(section);
    key.name = std::u16string(Trim(line));  // kept whole: it is the user's text
    key.isComment = true;
}

void ParseLine(ProfileFile& profile, std::u16string_view line) {
    // The first character decides, with no trimming before it, so an indented "[x]" or "#x" is
    // taken as a key line. The line must not be empty.
    switch (line.front()) {
    case u'[':
        if (line.size() >= 2 && line.back() == u']') {
            std::u16string_view name = Trim(line.substr(1, line.size() - 2));
            if (!name.empty()) AppendSection(profile, name);
        }
        return;
    case u'#':
        AppendComment(profile.sections.back(), line);
        return;
    default:
        AppendKeyLine(profile.sections.back(), line);
    }
}

const ProfileSection* FindSection(const ProfileFile& profile, std::u16string_view name) {
    if (name.empty()) return nullptr;
    std::uint32_t hash = ProfileHash(name);
    // Starts at 1 because the leading section has no name to ask for; its keys are kept for
    // writing back but cannot be looked up.
    for (std::size_t i = 1; i < profile.sections.size(); ++i) {
        const ProfileSection& s = profile.sections[i];
        // Different names can share a hash, so the names are compared as well; the hash only
        // spares most of those comparisons.
        if (s.hash == hash && NamesEqual(s.name, name)) return &s;
    }
    return nullptr;
}

const ProfileKey* FindKey(const ProfileSection& section, std::u16string_view name) {
    std::uint32_t hash = ProfileHash(name);
    for (const ProfileKey& k : section.keys) {
        if (!k.isComment && k.hash == hash && NamesEqual(k.name, name)) return &k;
    }
    return nullptr;
}

const ProfileKey* Lookup(const ProfileFile& profile, std::u16string_view section, std::u16string_view key) {
    const ProfileSection* s = FindSection(profile, section);
    return s ? FindKey(*s, key) : nullptr;
}

// The stored value as callers see it: trimmed, then one quote off each end.
std::u16string_view Unquote(std::u16string_view value) {
    // Blanks outside the quotes go, those inside stay. The two quotes are taken off independently,
    // and the second emptiness test covers a value that is a single quote character.
    value = Trim(value);
    if (!value.empty() && value.front() == u'"') value.remove_prefix(1);
    if (!value.empty() && value.back() == u'"') value.remove_suffix(1);
    return value;
}

std::int32_t ParseDecimal(std::u16string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || (s[i] >= u'\t' && s[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    long long n = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        n = n * 10 + (s[i] - u'0');
        // Holding n at 2147483648 keeps the next multiplication within range however many digits
        // follow, yet still lets "-2147483648" through. A positive number that reaches the cap
        // comes out as 2147483647.
        if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) n = -n;
    if (n > INT_MAX) n = INT_MAX;
    return static_cast<std::int32_t>(n);
}

// A line break would end the value early and start a line of its own (a
// value could then add keys or sections), and a zero byte would be dropped
// when read: each becomes a space.
void MakeSingleLine(std::u16string& value) {
    for (char16_t& c : value) {
        if (c == u'\r' || c == u'\n' || c == u'\0') c = u' ';
    }
}

bool SetValue(ProfileFile& profile, std::u16string_view section, std::u16string_view key, std::u16string value) {
    if (section.empty() || Trim(key).empty()) return false;
    MakeSingleLine(value);
    // A ProfileFile that was never parsed has no sections. Without this, the first named section
    // would land at index 0, where FindSection does not look.
    if (profile.sections.empty()) StartProfile(profile);
    auto* s = const_cast<ProfileSection*>(FindSection(profile, section));
    if (!s) {
        AppendSection(profile, section);
        // Taken after the append, which may have moved the sections.
        s = &profile.sections.back();
    }
    if (auto* k = const_cast<ProfileKey*>(FindKey(*s, key))) {
        // Only the first match changes; later duplicates stay in the file, and the key keeps the
        // spelling it had there.
        k->value = std::move(value);
        return true;
    }
    ProfileKey& k = AppendKey(*s);
    k.name = std::u16string(CutTo(Trim(key), kProfileNameMax));
    k.hash = ProfileHash(k.name);
    k.value = std::move(value);
    return true;
}

}  // namespace

std::uint32_t ProfileHash(std::u16string_view name) {
    std::uint32_t hash = 0;
    for (char16_t c : name) {
        std::uint32_t folded = (c >= u'A' && c <= u'Z') ? c + 32u : c;
        // Unsigned overflow wraps, so for names over 32 units the early ones no longer count. "ab"
        // and "AB" both give 97 * 2 + 98 = 292, while "ac" and "ba" collide at 293.
        hash = hash * 2u + folded;
    }
    return hash;
}

void ProfileParse(ProfileFile& profile, std::string_view bytes) {
    StartProfile(profile);
    // Zero bytes are skipped, not taken as the end: blocks of them are what a
    // crash commonly leaves in a file, and the keys after them must survive.
    std::string kept;
    if (bytes.find('\0') != std::string_view::npos) {
        kept.reserve(bytes.size());
        for (char c : bytes)
            if (c != '\0') kept += c;
        // `bytes` now points into `kept`, which is declared outside the block so that it lives
        // until the conversion below.
        bytes = kept;
    }
    std::u16string text = StrToWide(bytes);
    std::u16string_view rest = text;
    while (!rest.empty()) {
        std::size_t end = rest.find_first_of(u"\r\n");
        std::u16string_view line = rest.substr(0, end);
        // A line is empty here only when the text begins with a line break, since whole runs of
        // breaks are skipped below. ParseLine reads the first character and needs one.
        if (!line.empty()) ParseLine(profile, line);
        if (end == std::u16string_view::npos) break;
        rest.remove_prefix(end);
        std::size_t next = rest.find_first_not_of(u"\r\n");
        rest.remove_prefix(next == std::u16string_view::npos ? rest.size() : next);
    }
}

std::string ProfileText(const ProfileFile& profile) {
    std::u16string text;
    for (std::size_t i = 0; i < profile.sections.size(); ++i) {
        const ProfileSection& s = profile.sections[i];
        if (!s.hasKeys) continue;
        // The leading section gets no header, so its keys return to index 0 on the next read.
        if (i > 0) text.append(u"[").append(s.name).append(u"]\r\n");
        for (const ProfileKey& k : s.keys) {
            if (k.name.empty()) continue;
            // A key read from an indented line may begin as a header or a
            // comment does; indented again, it reads back as the same key.
            if (!k.isComment && (k.name.front() == u'[' || k.name.front() == u'#')) text.append(u" ");
            text.append(k.name);
            if (!k.isComment) text.append(u"=").append(k.value);
            text.append(u"\r\n");
        }
        // This blank line does not pile up over rewrites, because the parser skips runs of line
        // breaks.
        text.append(u"\r\n");
    }
    return StrToNarrow(text);
}

bool ProfileRead(ProfileFile& profile, const std::filesystem::path& path) {
    // Done before anything can fail, so that a false return still leaves a profile that can be
    // searched.
    StartProfile(profile);
    struct stat st {};
    // lstat looks at a link itself, so a link whose target is missing does not count as a missing
    // file and nothing is created for it here.
    if (::lstat(path.c_str(), &st) != 0) {
        // Created if missing, readable by the user only: the profile holds passwords.
        if (errno != ENOENT) return false;
        const int fd = FileOpenWrite(path, WriteOpen::Append);
        if (fd < 0) return false;
        ::close(fd);
    }
    std::string bytes;
    if (!FileReadAll(path, bytes)) return false;
    ProfileParse(profile, bytes);
    return true;
}

std::u16string ProfileGetString(const ProfileFile& profile, std::u16string_view section, std::u16string_view key,
                                std::u16string_view def, std::size_t limit) {
    const ProfileKey* k = Lookup(profile, section, key);
    std::u16string_view text = k ? Unquote(k->value) : def;
    // `limit` counts a terminator as C buffers do: 256 allows 255 units. Zero is handled apart
    // because 0 - 1 would wrap to a huge length and switch the cut off.
    return std::u16string(CutTo(text, limit == 0 ? 0 : limit - 1));
}

std::int32_t ProfileGetInt(const ProfileFile& profile, std::u16string_view section, std::u16string_view key,
                           std::int32_t def) {
    const ProfileKey* k = Lookup(profile, section, key);
    // `def` stands in only for a missing key; one that is present but empty gives 0.
    return k ? ParseDecimal(Unquote(k->value)) : def;
}

bool ProfileWriteString(ProfileFile& profile, std::u16string_view section, std::u16string_view key,
                        const std::optional<std::u16string>& text) {
    std::u16string value;
    // The added quotes protect blanks at the ends and quotes of the text's own: "x" with its
    // quotes is stored with two on each side, and reading takes one off each.
    if (text && !text->empty()) value.append(u"\"").append(*text).append(u"\"");
    return SetValue(profile, section, key, std::move(value));
}

bool ProfileWriteInt(ProfileFile& profile, std::u16string_view section, std::u16string_view key, std::int32_t number) {
    std::string digits = std::to_string(number);
    return SetValue(profile, section, key, std::u16string(digits.begin(), digits.end()));
}

bool ProfileWrite(const ProfileFile& profile, const std::filesystem::path& path) {
    return FileWriteDurable(path, ProfileText(profile), WriteOpen::InPlace);
}

}  // namespace rorur
