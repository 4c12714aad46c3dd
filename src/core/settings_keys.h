// The key tables of the profile: each row names its key string, the field it
// is read into and how the field is stored. The key strings stand here alone;
// core/settings_io.cpp reads and writes the profile by these rows.
#pragma once

#include <climits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "store/mailbox.h"
#include "store/settings.h"

namespace rorur {

// Numbers without arithmetic on them (flags, choices, bit sets) take any value.
inline constexpr SettingRange kAnyNumber{INT_MIN, INT_MAX};

// The stored number of a field's value: a flag is 0 or 1, a choice its
// enumerator's number (which may be one without a name), a number itself.
template <typename T>
constexpr int StoredNumber(T value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? 1 : 0;
    } else if constexpr (std::is_enum_v<T>) {
        static_assert(std::is_same_v<std::underlying_type_t<T>, int>, "a stored choice is an int");
        return static_cast<int>(value);
    } else {
        static_assert(std::is_same_v<T, int>, "a stored number is an int");
        return value;
    }
}

// The field's value of a stored number: any number but 0 is a set flag.
template <typename T>
constexpr T FieldValue(int stored) {
    if constexpr (std::is_same_v<T, bool>) {
        return stored != 0;
    } else {
        return static_cast<T>(stored);
    }
}

// A numeric field of `Record` seen through its stored number.
template <typename Record>
struct NumberField {
    int (*get)(const Record&) = nullptr;
    void (*set)(Record&, int) = nullptr;
    // The stored number that a load of `stored` leaves in the field: a save
    // keeps a stored number that reads as the value in memory as written.
    int (*reads)(int stored) = nullptr;
    explicit operator bool() const { return get != nullptr; }
};

template <typename Record, auto Member>
constexpr NumberField<Record> NumberOf() {
    using T = std::remove_cvref_t<decltype(std::declval<Record&>().*Member)>;
    return {[](const Record& r) { return StoredNumber<T>(r.*Member); },
            [](Record& r, int stored) { r.*Member = FieldValue<T>(stored); },
            [](int stored) { return StoredNumber<T>(FieldValue<T>(stored)); }};
}

// ---- GENERAL -------------------------------------------------------------

// IntIfUsed: a key newer than the device's profile, written only when it
// differs from its default or is already there.
enum class GeneralKind { Int, Text, Template, Scrambled, DataDir, IntIfUsed };

struct GeneralKey {
    const char16_t* key;
    GeneralKind kind;
    NumberField<Settings> number;
    std::u16string* (*text)(Settings&) = nullptr;
    SettingRange range = kAnyNumber;
};

// The keys of GENERAL in the order they are read and written.
std::span<const GeneralKey> GeneralKeys();

// ---- MAILBOX-%d ----------------------------------------------------------

using OptText = std::optional<std::u16string>;

// IntIfUsed/TextIfUsed: keys newer than the device's profile, written only
// when set or already there, so that a profile without them stays as it was.
enum class BoxKind {
    Int,
    Text,
    Scrambled,
    Signature,
    LastMessageId,
    LastNo,
    Filters,
    IntIfUsed,
    TextIfUsed,
    SecretIfUsed
};

struct BoxKey {
    const char16_t* key;
    BoxKind kind;
    // For a password or secret: its keyring marker (1: written empty).
    NumberField<MailBox> number;
    OptText* (*text)(MailBox&) = nullptr;
    OptText* (*scrambleKey)(MailBox&) = nullptr;  // the user name that scrambles a password
    SettingRange range = kAnyNumber;
};

inline constexpr char16_t kFilterCntKey[] = u"FilterCnt";

// The keys of an account's section in the order they are read and written.
std::span<const BoxKey> BoxKeys();

}  // namespace rorur
