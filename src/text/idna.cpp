/*
 * Converts domain names between Unicode and ASCII with ICU's UTS #46 processing. Both directions
 * share one option set and one test of the reported errors, and each call opens its own ICU
 * handle, which is closed on return. A handle that fails to open, input over 1024 units, an ICU
 * failure or a disqualifying error all end in an absent result.
 */
#include "text/idna.h"

#include <memory>
#include <unicode/uidna.h>

namespace rorur {
namespace {

constexpr uint32_t kOptions = UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_CHECK_BIDI |
                              UIDNA_CHECK_CONTEXTJ | UIDNA_USE_STD3_RULES;

using IdnaPtr = std::unique_ptr<UIDNA, void (*)(UIDNA*)>;

IdnaPtr Open() {
    UErrorCode err = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(kOptions, &err);
    // A failed open yields a null pointer, for which unique_ptr does not run uidna_close, so
    // callers need only test for null.
    return IdnaPtr(U_FAILURE(err) ? nullptr : idna, uidna_close);
}

// Errors that make a name unusable; a trailing dot or an empty label (which
// look-ups accept) are not among them.
bool Usable(const UIDNAInfo& info) {
    const uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
    // One error bit outside the mask is enough to reject the name.
    return (info.errors & ~ignored) == 0;
}

}  // namespace

std::optional<std::string> IdnaToAscii(std::u16string_view domain) {
    const IdnaPtr idna = Open();
    if (!idna || domain.size() > 1024) return std::nullopt;
    // Leaves room for growth: 10 input units get 104. A longer result makes ICU report a buffer
    // overflow, which U_FAILURE catches below, so n stays within the buffer.
    std::u16string out(domain.size() * 4 + 64, u'\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = uidna_nameToASCII(idna.get(), domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                        static_cast<int32_t>(out.size()), &info, &err);
    if (U_FAILURE(err) || !Usable(info)) return std::nullopt;
    std::string ascii;
    for (int32_t i = 0; i < n; ++i) {
        if (out[static_cast<std::size_t>(i)] >= 0x80) return std::nullopt;
        ascii += static_cast<char>(out[static_cast<std::size_t>(i)]);
    }
    return ascii;
}

std::optional<std::u16string> IdnaToUnicode(std::string_view domain) {
    const IdnaPtr idna = Open();
    if (!idna || domain.size() > 1024) return std::nullopt;
    std::u16string in(domain.begin(), domain.end());
    std::u16string out(in.size() + 64, u'\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = uidna_nameToUnicode(idna.get(), in.data(), static_cast<int32_t>(in.size()), out.data(),
                                          static_cast<int32_t>(out.size()), &info, &err);
    if (U_FAILURE(err) || !Usable(info)) return std::nullopt;
    // Drops the unused zero units after the n that ICU wrote.
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace rorur
