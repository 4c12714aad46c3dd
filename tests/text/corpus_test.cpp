// Real-world check: every message of three corpora that Debian packages ship
// is decoded by our code and compared, field by field, with what Python's
// email package makes of it (tests/text/corpus_oracle.py writes those values).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

#include "text/codepage.h"
#include "text/encoded_word.h"
#include "text/header.h"
#include "text/mime_body.h"
#include "text/multipart.h"
#include "text/utf8.h"

namespace rorur {
namespace {

// Where the Debian packages put their messages.
const char* const kCorpora[] = {
    "/usr/lib/python3.11/test/test_email/data",                    // libpython3.11-testsuite
    "/usr/share/gocode/src/github.com/jhillyerd/enmime/testdata",  // golang-github-jhillyerd-enmime-dev
    "/usr/lib/python3/dist-packages/flufl/bounce/tests/data",      // python3-flufl.bounce
};

// The order is fixed by its users: kFieldNames is indexed by it, Ours() loops from kSubject to kCc
// over the header names, and column 1 + f of an oracle line holds field f.
enum Field { kSubject, kFrom, kTo, kCc, kParts, kText, kFieldCount };
const char* const kFieldNames[] = {"Subject", "From", "To", "Cc", "parts", "text"};

using Value = std::optional<std::string>;

// Disagreements where our behaviour is meant to differ from Python's, by
// file name and field.
struct Known {
    // Written as "directory/file", the last two components of the message's path, to match the key
    // built in the test.
    const char* File;
    Field What;
    const char* Why;
};
const Known kKnown[] = {
#include "corpus_known.inc"
};

// Two hex digits make one byte, so "4a6f" gives "Jo". An odd last digit is dropped, and std::stoi
// throws on a pair that does not start with a number.
std::string Unhex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// "-" stands for an absent field and "=" for a present but empty one. The explicit mark also keeps
// the column count right, because std::getline yields no column for an empty one at the end of a
// row.
Value FieldValue(std::string_view hex) {
    if (hex == "-") return std::nullopt;
    if (hex == "=") return std::string();
    return Unhex(hex);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lines end in CR LF, as a POP3 server delivers them.
std::string WithCrLf(std::string_view raw) {
    std::string out;
    out.reserve(raw.size() + raw.size() / 20);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Only a bare LF gets a CR, so "a\nb\r\n" becomes "a\r\nb\r\n" and a line that already
        // ends in CR LF is not changed.
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) out += '\r';
        out += raw[i];
    }
    return out;
}

// Dots doubled at line starts, as a POP3 server sends the message.
std::string DotStuffed(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '.' && (i == 0 || body[i - 1] == '\n')) out += '.';
        out += body[i];
    }
    return out;
}

// Takes out differences that do not matter to the comparison: a CR directly before LF is dropped,
// as are blanks and line ends at the end of the text. A lone CR inside the text stays.
std::string Normalized(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\t' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Reduces a Content-Type value to its lower-case type, so " Text/HTML; charset=x" gives
// "text/html". An absent value or one without a slash counts as text/plain.
std::string MediaType(const std::optional<std::u16string>& contentType) {
    if (!contentType) return "text/plain";
    std::string t = Utf16ToUtf8(*contentType);
    t = t.substr(0, t.find(';'));
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    std::size_t b = 0;
    while (b < t.size() && (t[b] == ' ' || t[b] == '\t')) ++b;
    t = t.substr(b);
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (t.find('/') == std::string::npos) return "text/plain";
    return t;
}

// Runs one message file through our decoders and returns the fields in enum order, with nullopt
// for what the message lacks. It relies on the local code page being UTF-8, which the test sets
// beforehand.
std::array<Value, kFieldCount> Ours(const std::string& path) {
    const std::string raw = WithCrLf(ReadAll(path));
    const std::size_t start = BodyStart(raw);
    // A message without a body is treated as headers to its end. The view points into raw, which
    // must therefore stay alive and unchanged.
    const std::string_view block = std::string_view(raw).substr(0, start == kNotFound ? raw.size() : start);
    std::array<Value, kFieldCount> out;
    const char* names[] = {"Subject:", "From:", "To:", "Cc:"};
    for (int f = kSubject; f <= kCc; ++f)
        if (auto v = HeaderGet(block, names[f])) out[f] = f == kSubject ? HeaderDecode(*v) : HeaderDecodeAddress(*v);

    std::optional<std::u16string> type, encoding;
    if (auto v = HeaderGet(block, "Content-Type:")) type = StrToWide(*v);
    if (auto v = HeaderGet(block, "Content-Transfer-Encoding:")) encoding = StrToWide(*v);
    const bool multipart = type && MediaType(type).rfind("multipart", 0) == 0;
    // The body as the server sends it and the store keeps it.
    std::string stored = start == kNotFound ? std::string() : DotStuffed(raw.substr(start));
    // Transfer decoding works on bytes, so a single-part body is decoded before it is widened. A
    // multipart body goes on as it is, since its parts carry their own encodings.
    if (!multipart) stored = BodyDecodeTransfer(encoding, type, stored);
    const std::optional<std::u16string> body = StrToWide(stored);

    std::vector<MimePart> parts;
    const std::u16string text = MailBodyText({body, type, encoding, multipart}, kMailBodyDecoded, parts);
    std::string listing;
    bool hasText = false;
    for (const MimePart& p : parts) {
        // 0x1E separates parts and 0x1F separates a type from its file name, so the listing needs
        // no escaping for ordinary punctuation in names.
        if (!listing.empty()) listing += '\x1e';
        listing += MediaType(p.ContentType) + '\x1f' + (p.FileName ? Utf16ToUtf8(*p.FileName) : "");
        // A part with no Content-Type counts as text, in line with the default in MediaType().
        hasText = hasText || !p.ContentType || MediaType(p.ContentType).rfind("text/", 0) == 0;
    }
    // A single-part message of another type, such as image/png, has no text even if the part
    // listing suggested some.
    if (!multipart && type && MediaType(type).rfind("text/", 0) != 0) hasText = false;
    out[kParts] = listing;
    // Without a text part the field stays absent, which compares as different from an empty text.
    if (hasText) out[kText] = Normalized(Utf16ToUtf8(text));
    return out;
}

// Makes a value fit for a failure message: at most 160 bytes, with part separators shown as "|",
// name separators as "#" and line ends as "/".
std::string Show(const Value& v) {
    if (!v) return "(absent)";
    std::string s = v->substr(0, 160);
    for (char& c : s)
        if (c == '\x1e') c = '|';
        else if (c == '\x1f') c = '#';
        else if (c == '\r' || c == '\n') c = '/';
    return "\"" + s + "\"";
}

TEST(Corpus, DecodesLikePythonsEmailPackage) {
    std::vector<std::string> dirs;
    for (const char* d : kCorpora)
        if (std::filesystem::is_directory(d)) dirs.push_back(d);
    // All the corpora are required, because the message count and the stale-entry check below
    // would fail on a partial set.
    if (dirs.size() < std::size(kCorpora)) GTEST_SKIP() << "corpus packages missing; run scripts/install-deps";
    const std::string old = CodePage::Local().Name();
    ASSERT_TRUE(CodePage::SetLocal("UTF-8"));

    const std::string script = (std::filesystem::path(RORUR_TEST_SOURCE) / "corpus_oracle.py").string();
    std::string command = "python3 '" + script + "'";
    for (const std::string& d : dirs) command += " '" + d + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string oracle;
    char buf[65536];
    // Reads until the pipe is empty before pclose(), so the script is not stopped by a full or
    // closed pipe and its exit status is meaningful.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) oracle.append(buf, n);
    ASSERT_EQ(::pclose(pipe), 0) << "the oracle script failed";

    std::map<std::pair<std::string, int>, const char*> known;
    for (const Known& k : kKnown) known[{k.File, k.What}] = k.Why;
    int messages = 0;
    int agree[kFieldCount] = {};
    std::set<std::pair<std::string, int>> explainedSeen;
    std::istringstream lines(oracle);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cols;
        std::istringstream row(line);
        for (std::string col; std::getline(row, col, '\t');) cols.push_back(col);
        // One column for the path and one for each field, seven in all.
        ASSERT_EQ(cols.size(), 1u + kFieldCount) << line.substr(0, 200);
        ++messages;
        const std::array<Value, kFieldCount> ours = Ours(cols[0]);
        const std::string file = std::filesystem::path(cols[0]).parent_path().filename().string() + "/" +
                                 std::filesystem::path(cols[0]).filename().string();
        for (int f = 0; f < kFieldCount; ++f) {
            Value theirs = FieldValue(cols[1 + f]);
            // Our text was normalized in Ours(), so the oracle's must go through the same step
            // before the comparison.
            if (f == kText && theirs) theirs = Normalized(*theirs);
            if (theirs == ours[f]) {
                ++agree[f];
                continue;
            }
            const auto why = known.find({file, f});
            if (why != known.end()) {
                // An explained difference is not a failure, but it does not count as agreement
                // either, so it still weighs on the 95 percent limit below.
                explainedSeen.insert(why->first);
                continue;
            }
            ADD_FAILURE() << file << " " << kFieldNames[f] << ":\n  ours   " << Show(ours[f]) << "\n  python "
                          << Show(theirs);
        }
    }
    CodePage::SetLocal(old);
    EXPECT_GT(messages, 200);
    std::ostringstream report;
    for (int f = 0; f < kFieldCount; ++f) {
        report << kFieldNames[f] << " " << agree[f] << "/" << messages << "  ";
        // Multiplying both sides avoids rounding: with 300 messages, 285 agreements give 28500
        // against 28500 and pass, while 284 fail.
        EXPECT_GE(agree[f] * 100, messages * 95) << kFieldNames[f];
    }
    std::cout << "[ corpus   ] agreement: " << report.str() << "\n";
    // An entry that matched no difference in this run fails the test, which keeps the list of
    // exceptions from going stale.
    for (const Known& k : kKnown)
        EXPECT_TRUE(explainedSeen.count({k.File, k.What}))
            << "no longer differs: " << k.File << " " << kFieldNames[k.What];
}

}  // namespace
}  // namespace rorur
