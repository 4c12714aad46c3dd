/*
 * Converts between narrow bytes and UTF-16 through one of two implementations: UTF-8 by the
 * project's own helpers, any other name by a pair of iconv descriptors. Open picks the
 * implementation and keeps it in a cache under gCacheMutex; LocalSlot holds the page that
 * StrToWide and StrToNarrow use. Undecodable bytes travel through UTF-16 as lone low surrogates
 * and become the same bytes again on the way out. iconv descriptors carry conversion state, so
 * each iconv page has a mutex, and its private methods that take no lock run under the caller's or
 * in the constructor.
 */
#include "text/codepage.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <map>
#include <mutex>

#include "text/utf8.h"

namespace rorur {
namespace {

// The byte order is spelled out because iconv reads and writes char16_t buffers directly; plain
// "UTF-16" could add or expect a byte order mark.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
const char* const kUtf16 = kLittleEndian ? "UTF-16LE" : "UTF-16BE";

// Drops '-' and '_' and raises ASCII letters by hand, so "utf8", "UTF-8" and "Utf_8" all match
// whatever the C locale is.
bool IsUtf8Name(std::string_view name) {
    std::string n;
    for (char c : name)
        if (c != '-' && c != '_') n += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return n == "UTF8";
}

class Utf8CodePage final : public CodePage {
public:
    Utf8CodePage() : CodePage("UTF-8", true) {}
    std::u16string ToWide(std::string_view narrow) const override { return Utf8ToUtf16(narrow); }
    std::string ToNarrow(std::u16string_view wide) const override { return Utf16ToUtf8(wide); }
    bool CanEncode(std::u16string_view wide) const override {
        for (std::size_t i = 0; i < wide.size(); ++i) {
            const char16_t u = wide[i];
            // A proper pair is skipped as one character. Among lone surrogates, U+DC80..U+DCFF
            // pass because they stand for raw bytes; any other has no UTF-8 form.
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
                ++i;
            } else if (u >= 0xD800 && u <= 0xDFFF && !(u >= 0xDC80 && u <= 0xDCFF)) {
                return false;
            }
        }
        return true;
    }
};

// Any other code page, through iconv. Bytes iconv cannot read are kept as
// U+DC00+byte; characters it cannot write become '?'.
class IconvCodePage final : public CodePage {
public:
    // Takes ownership of both descriptors, which the destructor closes; copying is deleted so that
    // they are not closed twice.
    IconvCodePage(std::string name, iconv_t toWide, iconv_t toNarrow)
        : CodePage(std::move(name), false), toWide_(toWide), toNarrow_(toNarrow) {
        stateful_ = name_.find("2022") != std::string::npos || name_.find("UTF-7") != std::string::npos ||
                    name_.find("utf-7") != std::string::npos || name_.find("HZ") != std::string::npos;
        FindLeadBytes();
    }
    ~IconvCodePage() override {
        iconv_close(toWide_);
        iconv_close(toNarrow_);
    }
    IconvCodePage(const IconvCodePage&) = delete;
    IconvCodePage& operator=(const IconvCodePage&) = delete;

    std::u16string ToWide(std::string_view narrow) const override {
        // Held over the decode, the check and the exact pass, which share the descriptors.
        // std::mutex is not recursive, so call EncodeLocked below, not Encode.
        std::lock_guard lock(mutex_);
        std::u16string out = Decode(narrow);
        // Some code pages read two byte sequences as one character (CP932 has
        // duplicate rows). Where the text does not come back the same, read it
        // character by character and keep the bytes of such characters as escapes.
        if (!stateful_) {
            bool lossless = true;
            // Stateful charsets skip this check: their shift sequences can be written in more than
            // one way, so differing bytes do not prove that a character was misread.
            if (EncodeLocked(out, lossless) != narrow) out = DecodeExact(narrow);
        }
        return out;
    }

    std::string ToNarrow(std::u16string_view wide) const override {
        bool lossless = true;
        return Encode(wide, lossless);
    }

    bool CanEncode(std::u16string_view wide) const override {
        bool lossless = true;
        Encode(wide, lossless);
        return lossless;
    }

private:
    std::string Encode(std::u16string_view wide, bool& lossless) const {
        std::lock_guard lock(mutex_);
        return EncodeLocked(wide, lossless);
    }

    std::u16string Decode(std::string_view narrow) const {
        std::u16string out;
        out.reserve(narrow.size());
        // Puts the descriptor back in its initial state, since an earlier call may have stopped in
        // the middle of a character. The caller holds mutex_.
        iconv(toWide_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(narrow.data());
        std::size_t inLeft = narrow.size();
        char16_t buf[1024];
        while (inLeft > 0) {
            char* o = reinterpret_cast<char*>(buf);
            std::size_t oLeft = sizeof buf;
            const std::size_t r = iconv(toWide_, &in, &inLeft, &o, &oLeft);
            out.append(buf, static_cast<std::size_t>(reinterpret_cast<char16_t*>(o) - buf));
            // Success means that all input is used up and the loop ends. E2BIG means that buf is
            // full: iconv has moved `in` forward, and the next round goes on from there with an
            // empty buffer.
            if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            // EILSEQ or EINVAL (cut at the end): keep one byte and go on after it.
            out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(*in)));
            ++in;
            --inLeft;
            iconv(toWide_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

    std::u16string DecodeExact(std::string_view narrow) const {
        std::u16string out;
        for (std::size_t pos = 0; pos < narrow.size();) {
            // Cuts by lead byte, so a two-byte character is tested as a whole. A byte pair that
            // iconv would write back differently, say 0xEE 0xF9, is kept as U+DCEE U+DCF9.
            const std::size_t len = CharLength(narrow, pos);
            const std::string_view bytes = narrow.substr(pos, len);
            const std::u16string one = Decode(bytes);
            bool lossless = true;
            if (EncodeLocked(one, lossless) == bytes) {
                out += one;
            } else {
                for (unsigned char b : bytes) out.push_back(static_cast<char16_t>(0xDC00 + b));
            }
            pos += len;
        }
        return out;
    }

    std::string EncodeLocked(std::u16string_view wide, bool& lossless) const {
        std::string out;
        out.reserve(wide.size() * 2);
        std::size_t i = 0;
        while (i < wide.size()) {
            std::size_t j = i;
            // Finds the next escaped byte. A low surrogate right after a high one is half of a
            // real character and stays in the run for iconv. "A", U+DC81, "B" gives the run "A",
            // the byte 0x81 and the run "B".
            while (j < wide.size() && !(wide[j] >= 0xDC00 && wide[j] <= 0xDCFF &&
                                        (j == 0 || !(wide[j - 1] >= 0xD800 && wide[j - 1] <= 0xDBFF))))
                ++j;
            // Each run ends in the initial shift state, so the raw byte that follows is not
            // written inside a shifted section.
            EncodeRun(wide.substr(i, j - i), out, lossless);
            if (j < wide.size()) out.push_back(static_cast<char>(wide[j] - 0xDC00));  // escaped byte
            i = j + 1;
        }
        return out;
    }

    // Appends to `out` and can only clear `lossless`, so callers must set it to true first; one
    // flag then covers all runs of a text.
    void EncodeRun(std::u16string_view run, std::string& out, bool& lossless) const {
        iconv(toNarrow_, nullptr, nullptr, nullptr, nullptr);
        const char16_t* u = run.data();
        const char16_t* end = u + run.size();
        char buf[4096];
        while (u < end) {
            char* in = reinterpret_cast<char*>(const_cast<char16_t*>(u));
            std::size_t inLeft = static_cast<std::size_t>(end - u) * 2;
            char* o = buf;
            std::size_t oLeft = sizeof buf;
            const std::size_t r = iconv(toNarrow_, &in, &inLeft, &o, &oLeft);
            out.append(buf, static_cast<std::size_t>(o - buf));
            // iconv leaves `in` at the first unit it did not convert, which is where the next
            // round or the replacement below starts.
            u = reinterpret_cast<const char16_t*>(in);
            if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            // A character without a form here, or a broken surrogate pair.
            lossless = false;
            out.push_back('?');
            const bool pair = *u >= 0xD800 && *u <= 0xDBFF && u + 1 < end && u[1] >= 0xDC00 && u[1] <= 0xDFFF;
            u += pair ? 2 : 1;
        }
        // Back to the initial shift state (stateful code pages).
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        iconv(toNarrow_, nullptr, nullptr, &o, &oLeft);
        out.append(buf, static_cast<std::size_t>(o - buf));
    }

    // A lead byte is one that iconv finds incomplete on its own.
    void FindLeadBytes() {
        // Bytes below 0x80 are left out because CharLength counts them as one byte before it looks
        // at lead_. In CP932, 0x81 alone gives EINVAL and is marked; a byte that converts or gives
        // EILSEQ is not.
        for (int b = 0x80; b < 0x100; ++b) {
            iconv(toWide_, nullptr, nullptr, nullptr, nullptr);
            char byte = static_cast<char>(b);
            char* in = &byte;
            std::size_t inLeft = 1;
            char16_t buf[4];
            char* o = reinterpret_cast<char*>(buf);
            std::size_t oLeft = sizeof buf;
            if (iconv(toWide_, &in, &inLeft, &o, &oLeft) == static_cast<std::size_t>(-1) && errno == EINVAL)
                lead_[b] = true;
        }
        iconv(toWide_, nullptr, nullptr, nullptr, nullptr);
    }

    iconv_t toWide_;
    iconv_t toNarrow_;
    bool stateful_ = false;
    mutable std::mutex mutex_;
};

std::string LocaleCodeset() {
    // A non-empty variable wins and is returned as it stands, without the ASCII mapping at the
    // end.
    if (const char* env = std::getenv("RORUR_CODEPAGE"); env && *env) return env;
    std::string codeset = "UTF-8";
    // Opens the environment's locale as a separate object, so the process-wide locale is not
    // changed. If that fails, "UTF-8" stays.
    if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        // The string belongs to `loc`, so it is copied before freelocale.
        if (const char* cs = nl_langinfo_l(CODESET, loc); cs && *cs) codeset = cs;
        freelocale(loc);
    }
    // The C/POSIX locale reports ASCII; we read it as UTF-8.
    if (codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII") codeset = "UTF-8";
    return codeset;
}

std::mutex gCacheMutex;
// Callers must hold gCacheMutex. std::less<> lets Open search with a string_view without building
// a string.
std::map<std::string, std::shared_ptr<const CodePage>, std::less<>>& Cache() {
    static std::map<std::string, std::shared_ptr<const CodePage>, std::less<>> cache;
    return cache;
}

std::shared_ptr<const CodePage>& LocalSlot() {
    // Runs once, on first use. An unknown codeset falls back to UTF-8, which Open builds without
    // iconv, so the slot is not null.
    static std::shared_ptr<const CodePage> local = [] {
        auto cp = CodePage::Open(LocaleCodeset());
        return cp ? cp : CodePage::Open("UTF-8");
    }();
    return local;
}

}  // namespace

std::size_t CodePage::CharLength(std::string_view s, std::size_t pos) const {
    if (pos >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) return 1;
    if (utf8_) {
        const std::size_t n = Utf8SequenceLength(s, pos);
        return n ? n : 1;
    }
    // A lead byte at the very end has no partner and counts as 1, which keeps the length inside
    // the string.
    return lead_[b] && pos + 1 < s.size() ? 2 : 1;
}

std::shared_ptr<const CodePage> CodePage::Open(std::string_view name) {
    std::lock_guard lock(gCacheMutex);
    auto& cache = Cache();
    // Keys are the names as given, so "UTF-8" and "utf8" have an entry each. Unknown names are not
    // stored and are tried again on the next call.
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    std::shared_ptr<const CodePage> cp;
    if (IsUtf8Name(name)) {
        cp = std::make_shared<Utf8CodePage>();
    } else {
        const std::string n(name);
        iconv_t toWide = iconv_open(kUtf16, n.c_str());
        if (toWide == reinterpret_cast<iconv_t>(-1)) return nullptr;
        iconv_t toNarrow = iconv_open(n.c_str(), kUtf16);
        if (toNarrow == reinterpret_cast<iconv_t>(-1)) {
            // The page that would own this descriptor is not built, so it is closed here.
            iconv_close(toWide);
            return nullptr;
        }
        cp = std::make_shared<IconvCodePage>(n, toWide, toNarrow);
    }
    cache.emplace(std::string(name), cp);
    return cp;
}

// The reference outlives a later SetLocal, because the cache keeps a share of each page that Open
// has returned.
const CodePage& CodePage::Local() { return *LocalSlot(); }

bool CodePage::SetLocal(std::string_view name) {
    auto cp = Open(name);
    if (!cp) return false;
    // Replaces the slot without a lock, so no other thread may be calling Local() at that moment.
    LocalSlot() = std::move(cp);
    return true;
}

std::u16string StrToWide(std::string_view narrow) { return CodePage::Local().ToWide(narrow); }
std::string StrToNarrow(std::u16string_view wide) { return CodePage::Local().ToNarrow(wide); }

}  // namespace rorur
