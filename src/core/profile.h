// The profile file engine: reads a whole "Zavo.ini"-style file into memory,
// answers lookups by section and key, takes changed values and writes the
// whole file back. Everything it does not touch (comments, unknown keys and
// sections, duplicates) is written back in its place.
//
// On disk the file is 8-bit text in the local code page (converted losslessly
// as a whole); any run of CR and LF ends a line when read, CR LF when written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rorur {

// Section and key names are cut to this many characters; comment lines and
// values have no limit.
inline constexpr std::size_t kProfileNameMax = 255;

struct ProfileKey {
    std::u16string name;     // key name, or the whole line of a comment
    std::uint32_t hash = 0;  // ProfileHash(name); 0 for comments
    std::u16string value;    // text after '=', as read or as last set
    bool isComment = false;
};

struct ProfileSection {
    std::u16string name;  // empty for the leading section
    std::uint32_t hash = 0;
    std::vector<ProfileKey> keys;
    // A section is written only once it has had a key (a header read with
    // nothing under it is dropped on the next write).
    bool hasKeys = false;
};

// The in-memory profile. `sections[0]` is the unnamed leading section.
struct ProfileFile {
    std::vector<ProfileSection> sections;
};

// Quick prefilter of names: hash*2 + c per UTF-16 unit, ASCII capitals folded.
std::uint32_t ProfileHash(std::u16string_view name);

// Builds the profile from file bytes (zero bytes are skipped). Never
// fails: every input gives some profile.
void ProfileParse(ProfileFile& profile, std::string_view bytes);
// The bytes ProfileWrite puts on disk.
std::string ProfileText(const ProfileFile& profile);

// Reads `path` into `profile`, creating an empty file (mode 0600) when none
// exists. False when the file cannot be opened or read; `profile` then holds
// an empty profile, so lookups give their defaults.
bool ProfileRead(ProfileFile& profile, const std::filesystem::path& path);

// First matching section, first matching non-comment key; the value trimmed of
// spaces and tabs, then one leading and one trailing double quote removed, cut
// to limit - 1 characters. Missing: `def`, cut the same way.
std::u16string ProfileGetString(const ProfileFile& profile, std::u16string_view section, std::u16string_view key,
                                std::u16string_view def, std::size_t limit);
// The value as signed decimal (leading white space, optional sign, digits);
// no digits gives 0. Missing section or key: `def`.
std::int32_t ProfileGetInt(const ProfileFile& profile, std::u16string_view section, std::u16string_view key,
                           std::int32_t def);

// Stores a non-empty text between double quotes, an empty or absent one as
// nothing. CR, LF and zero characters of the text are stored as spaces (the
// format has no escapes; callers escape multi-line text first). The section and key are found (first match) or appended
// at the end. False for an empty section or key name.
bool ProfileWriteString(ProfileFile& profile, std::u16string_view section, std::u16string_view key,
                        const std::optional<std::u16string>& text);
bool ProfileWriteInt(ProfileFile& profile, std::u16string_view section, std::u16string_view key, std::int32_t number);

// Writes the whole profile to `path`, readable by the user only (0600), and
// flushes it to disk before returning. False when it cannot be written.
bool ProfileWrite(const ProfileFile& profile, const std::filesystem::path& path);

}  // namespace rorur
