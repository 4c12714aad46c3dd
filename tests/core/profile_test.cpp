/*
 * Checks a profile of sections and keys on its whole way from bytes to memory and back.
 * ProfileParse fills a ProfileFile, the Get functions look values up in it, ProfileWriteString and
 * ProfileWriteInt change it in memory, and ProfileText turns it into bytes again. ProfileRead and
 * ProfileWrite do the same with a file, so a change reaches the disk only with ProfileWrite. Bytes
 * are read by the local code page, which two tests set for themselves.
 */
#include "core/profile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "text/codepage.h"
#include "text/utf8.h"

#include "store/safe_file.h"
#include "store/store_test_util.h"

namespace rorur {
namespace {

ProfileFile Parse(std::string_view bytes) {
    ProfileFile p;
    ProfileParse(p, bytes);
    return p;
}

std::string RoundTrip(std::string_view bytes) { return ProfileText(Parse(bytes)); }

struct RoundTripCase {
    const char* name;
    const char* in;
    const char* out;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

// What a read followed by an unchanged write gives back.
const RoundTripCase kRoundTrips[] = {
    {"NoHeaderGoesFirstWithEmptyLine", "a=1\nb=2", "a=1\r\nb=2\r\n\r\n"},
    {"SectionGetsEmptyLineAfter", "[S]\r\nk=v\r\n", "[S]\r\nk=v\r\n\r\n"},
    {"EmptyLinesAreNotKept", "[S]\r\n\r\n\n\rk=v\r\n\r\n[T]\nx=y", "[S]\r\nk=v\r\n\r\n[T]\r\nx=y\r\n\r\n"},
    {"HeaderWithTrailingSpaceIsDropped", "[A]\r\na=1\r\n[GENERAL] \r\nb=2\r\n", "[A]\r\na=1\r\nb=2\r\n\r\n"},
    {"HeaderNameIsTrimmed", "[ \tGeneral \t]\nk=v", "[General]\r\nk=v\r\n\r\n"},
    {"EmptyHeaderIgnored", "[A]\na=1\n[]\nb=2\n[  ]\nc=3", "[A]\r\na=1\r\nb=2\r\nc=3\r\n\r\n"},
    {"LoneBracketIgnored", "[A]\na=1\n[\nb=2", "[A]\r\na=1\r\nb=2\r\n\r\n"},
    {"KeyTrimmedValueNot", "[S]\n  Port = 110 \n", "[S]\r\nPort= 110 \r\n\r\n"},
    {"LineWithoutEqualsIsEmptyKey", "[S]\nlonely\n", "[S]\r\nlonely=\r\n\r\n"},
    {"EmptyKeyIsNotKept", "[S]\n =x\n=y\nk=v", "[S]\r\nk=v\r\n\r\n"},
    {"LeadingSpacesMakeAKeyNotAHeader", "[S]\n  [Word]\n", "[S]\r\n [Word]=\r\n\r\n"},
    {"LeadingSpacesMakeAKeyNotAComment", "[S]\n  #x=1\n", "[S]\r\n #x=1\r\n\r\n"},
    {"KeyLikeAHeaderStaysAKey", "[S]\n\t[T]=v]\nk=1\n", "[S]\r\n [T]=v]\r\nk=1\r\n\r\n"},
    {"CommentKeptAndTrimmedAtEnd", "[S]\n#  note = x \t\nk=v", "[S]\r\n#  note = x\r\nk=v\r\n\r\n"},
    {"CommentBeforeFirstHeader", "# top\n[S]\nk=v", "# top\r\n\r\n[S]\r\nk=v\r\n\r\n"},
    {"DuplicatesKept", "[S]\nk=1\nk=2\n[s]\nk=3", "[S]\r\nk=1\r\nk=2\r\n\r\n[s]\r\nk=3\r\n\r\n"},
    {"SectionWithoutKeysDropped", "[Empty]\r\n[S]\r\nk=v", "[S]\r\nk=v\r\n\r\n"},
    {"EqualsInValueKept", "[S]\nk=a=b\"c\"", "[S]\r\nk=a=b\"c\"\r\n\r\n"},
    {"EmptyFile", "", ""},
    {"OnlyLineEnds", "\r\n\n\r", ""},
};

class ProfileRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// The output is a normal form, not a copy: lines end in CR LF and an empty line closes each
// section. Names are trimmed but values are not, so the 110 of Port keeps its spaces on both
// sides. A key whose name starts with [ or # is written with one space before it, since it would
// otherwise read back as a header or a comment. An empty header opens no section, so the keys
// below it stay in the one above.
TEST_P(ProfileRoundTrip, WritesBack) { EXPECT_EQ(RoundTrip(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(Cases, ProfileRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ProfileRead, ZeroBytesAreSkipped) {
    // A block of zero bytes, as a crash leaves it, between two sections.
    const std::string bytes = "[S]\r\nk=v\r\n" + std::string(4096, '\0') + "\r\n[T]\r\n" + std::string("x=y\0z\r\n", 7);
    ProfileFile p = Parse(bytes);
    EXPECT_EQ(ProfileGetString(p, u"S", u"k", u"", 256), u"v");
    EXPECT_EQ(ProfileGetString(p, u"T", u"x", u"none", 256), u"yz");
}

struct GetStringCase {
    const char* name;
    const char* value;  // as stored after "k="
    const char16_t* expected;
};
void PrintTo(const GetStringCase& c, std::ostream* os) { *os << c.name; }

const GetStringCase kGetStrings[] = {
    {"OuterQuotesOnly", "\"a\"b\"", u"a\"b"},
    {"OnlyLeadingQuote", "\"abc", u"abc"},
    {"OnlyTrailingQuote", "abc\"", u"abc"},
    {"SingleQuote", "\"", u""},
    {"TwoQuotes", "\"\"", u""},
    {"TrimmedBeforeUnquote", " \t\"x y\" \t", u"x y"},
    {"SpacesInsideQuotesKept", "\" x \"", u" x "},
    {"Empty", "", u""},
};

class ProfileGetStringValue : public testing::TestWithParam<GetStringCase> {};

TEST_P(ProfileGetStringValue, Unquotes) {
    ProfileFile p = Parse(std::string("[S]\nk=") + GetParam().value + "\n");
    // Spaces are trimmed first, then at most one quote is taken from each end. A value that is
    // just one quote must not lose it twice, and gives an empty text.
    EXPECT_EQ(ProfileGetString(p, u"S", u"k", u"def", 256), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileGetStringValue, testing::ValuesIn(kGetStrings),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ProfileGetString, MissingGivesDefaultUntrimmed) {
    ProfileFile p = Parse("[S]\nk=v\n#c=1\n");
    // A default is returned as given; trimming and unquoting are for stored values.
    EXPECT_EQ(ProfileGetString(p, u"S", u"missing", u" \"d\" ", 256), u" \"d\" ");
    EXPECT_EQ(ProfileGetString(p, u"T", u"k", u"d", 256), u"d");
    EXPECT_EQ(ProfileGetString(p, u"S", u"#c", u"d", 256), u"d") << "comments are never found";
}

TEST(ProfileGetString, CutToLimitMinusOne) {
    ProfileFile p = Parse("[S]\nk=\"abcdef\"\n");
    // The limit counts one place more than the text may have, and it applies after the quotes are
    // gone, so 4 gives abc. Defaults are cut as well, and limits 1 and 0 both give an empty text.
    EXPECT_EQ(ProfileGetString(p, u"S", u"k", u"", 4), u"abc");
    EXPECT_EQ(ProfileGetString(p, u"S", u"x", u"defgh", 3), u"de");
    EXPECT_EQ(ProfileGetString(p, u"S", u"k", u"", 1), u"");
    EXPECT_EQ(ProfileGetString(p, u"S", u"k", u"", 0), u"");
}

TEST(ProfileGetString, NamesIgnoreCaseFirstMatchWins) {
    ProfileFile p = Parse("[ General ]\nKey=1\nkey=2\n[GENERAL]\nKey=3\nOther=4\n");
    EXPECT_EQ(ProfileGetString(p, u"general", u"KEY", u"", 256), u"1");
    EXPECT_EQ(ProfileGetString(p, u"GENERAL", u"Other", u"none", 256), u"none")
        << "only the first section of a name is searched";
    EXPECT_EQ(ProfileGetString(p, u"", u"Key", u"none", 256), u"none");
}

TEST(ProfileGetString, LeadingSectionIsNotFoundByName) {
    // k=top stands before the first header and belongs to no named section, so it cannot hide the
    // k of S.
    ProfileFile p = Parse("k=top\n[S]\nk=s\n");
    EXPECT_EQ(ProfileGetString(p, u"S", u"k", u"", 256), u"s");
}

struct GetIntCase {
    const char* name;
    const char* stored;  // the whole key line, or nullptr for no key
    int expected;
};
void PrintTo(const GetIntCase& c, std::ostream* os) { *os << c.name; }

// The default -99 is for a missing key alone: an empty value, text without digits and a line
// without = give 0. Numbers beyond int stop at its limits. The lowest is written as -2147483647 -
// 1 because the literal 2147483648 does not fit a 32-bit int.
const GetIntCase kGetInts[] = {
    {"Plain", "k=42", 42},
    {"Negative", "k=-7", -7},
    {"Plus", "k=+7", 7},
    {"Quoted", "k=\"15\"", 15},
    {"SpacesAround", "k=  12  ", 12},
    {"DigitsThenText", "k=12abc", 12},
    {"NoDigits", "k=abc", 0},
    {"EmptyValueIsZero", "k=", 0},
    {"NoEqualsIsZero", "k", 0},
    {"MissingIsDefault", nullptr, -99},
    {"OverflowSaturates", "k=99999999999", 2147483647},
    {"UnderflowSaturates", "k=-99999999999", -2147483647 - 1},
};

class ProfileGetIntValue : public testing::TestWithParam<GetIntCase> {};

TEST_P(ProfileGetIntValue, Converts) {
    std::string text = "[S]\n";
    if (GetParam().stored) text += GetParam().stored;
    EXPECT_EQ(ProfileGetInt(Parse(text), u"S", u"k", -99), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileGetIntValue, testing::ValuesIn(kGetInts),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ProfileWrite, SetsFirstDuplicateAndAppendsNew) {
    ProfileFile p = Parse("[S]\nk=1\nK=2\n# note\n[T]\nx=1\n");
    // s and K find [S] and its first key k, whose spelling stays; the second key keeps its 2.
    EXPECT_TRUE(ProfileWriteString(p, u"s", u"K", std::u16string(u"new")));
    // A new key goes behind the last line of its section, here a comment, and a number is written
    // without quotes.
    EXPECT_TRUE(ProfileWriteInt(p, u"S", u"n", -5));
    // Section U does not exist yet and is added at the end. An empty text and nullopt both leave
    // nothing after the =.
    EXPECT_TRUE(ProfileWriteString(p, u"U", u"e", std::u16string()));
    EXPECT_TRUE(ProfileWriteString(p, u"U", u"absent", std::nullopt));
    EXPECT_EQ(ProfileText(p),
              "[S]\r\nk=\"new\"\r\nK=2\r\n# note\r\nn=-5\r\n\r\n"
              "[T]\r\nx=1\r\n\r\n"
              "[U]\r\ne=\r\nabsent=\r\n\r\n");
    EXPECT_EQ(ProfileGetString(p, u"S", u"k", u"", 256), u"new");
}

TEST(ProfileWrite, ValueCannotAddLinesOrEndTheFile) {
    ProfileFile p;
    // The count 16 takes in the zero byte. CR, LF and zero each become one space, so the CR LF
    // after a turns into two spaces and the whole value stays on one line.
    ProfileWriteString(p, u"S", u"k", std::u16string(u"a\r\n[EVIL]\nk2=x\0y", 16));
    ProfileWriteInt(p, u"S", u"after", 1);
    ProfileFile again;
    ProfileParse(again, ProfileText(p));
    EXPECT_EQ(ProfileGetString(again, u"S", u"k", u"", 256), std::u16string(u"a  [EVIL] k2=x y"));
    EXPECT_EQ(ProfileGetInt(again, u"S", u"after", 0), 1);
    EXPECT_EQ(ProfileGetString(again, u"EVIL", u"k2", u"none", 256), u"none");
}

TEST(ProfileWrite, CommentIsNotReplacedByKeyOfSameText) {
    ProfileFile p = Parse("[S]\n#k\n");
    // The comment #k does not count as an existing key, so a new one is added behind it.
    ProfileWriteInt(p, u"S", u"#k", 1);
    // Indented, the key reads back as a key, not as a second comment.
    EXPECT_EQ(ProfileText(p), "[S]\r\n#k\r\n #k=1\r\n\r\n");
    EXPECT_EQ(ProfileGetInt(Parse(ProfileText(p)), u"S", u"#k", -1), 1);
}

TEST(ProfileWrite, EmptyNamesFail) {
    ProfileFile p;
    EXPECT_FALSE(ProfileWriteInt(p, u"", u"k", 1));
    EXPECT_FALSE(ProfileWriteInt(p, u"S", u"", 1));
    EXPECT_EQ(ProfileText(p), "");
    EXPECT_TRUE(ProfileWriteInt(p, u"S", u"k", 1)) << "an empty profile is started";
    EXPECT_EQ(ProfileText(p), "[S]\r\nk=1\r\n\r\n");
}

TEST(ProfileHash, FoldsOnlyAsciiCapitals) {
    EXPECT_EQ(ProfileHash(u""), 0u);
    EXPECT_EQ(ProfileHash(u"Ab"), ProfileHash(u"aB"));
    // For each character the hash is doubled and the code added: a gives 97, then b gives 97 * 2 +
    // 98 = 292.
    EXPECT_EQ(ProfileHash(u"ab"), 97u * 2u + 98u);
    EXPECT_NE(ProfileHash(u"\u00C4"), ProfileHash(u"\u00E4"));
    // Large names wrap in 32 bits instead of overflowing.
    EXPECT_EQ(ProfileHash(std::u16string(40, u'a')), ProfileHash(std::u16string(40, u'A')));
}

TEST(ProfileNames, LongNamesCutValuesAndCommentsWhole) {
    std::string longName(300, 'n');
    std::string longValue(100000, 'v');
    std::string longComment = "#" + std::string(1000, 'c');
    ProfileFile p = Parse("[" + longName + "]\n" + longName + "=" + longValue + "\n" + longComment);
    // One header gives two sections: entry 0 is there for lines before the first header, so the
    // named one is entry 1.
    ASSERT_EQ(p.sections.size(), 2u);
    EXPECT_EQ(p.sections[1].name.size(), kProfileNameMax);
    // A comment sits in the key list with its whole text as the name. The cut to kProfileNameMax
    // is for section and key names, not for comments or values.
    ASSERT_EQ(p.sections[1].keys.size(), 2u);
    EXPECT_EQ(p.sections[1].keys[0].name.size(), kProfileNameMax);
    EXPECT_EQ(p.sections[1].keys[0].value.size(), longValue.size());
    EXPECT_EQ(p.sections[1].keys[1].name.size(), longComment.size());
    // The lookup uses the cut name, as that is the stored one. The limit of 200000 lies above the
    // 100000 characters of the value, so nothing is lost.
    std::u16string section(kProfileNameMax, u'n');
    EXPECT_EQ(ProfileGetString(p, section, section, u"", 200000).size(), longValue.size());
}

TEST(ProfileCodePage, Cp932BytesSurviveIncludingBracketTrailBytes) {
    ASSERT_TRUE(CodePage::SetLocal("CP932"));
    // 0x83 0x5D is KATAKANA LETTER ZO; its trail byte is ']' but the line
    // does not end in ']' as a character, so it is not a header.
    std::string bytes = "[\x83\x5D]\r\nName=\"\x93\xFA\x96\x7B\"\r\n[x\x83\x5D\r\nk=\x83\x5D\r\n";
    ProfileFile p = Parse(bytes);
    EXPECT_EQ(ProfileGetString(p, u"ゾ", u"Name", u"", 256), u"日本");
    // The [x line is dropped and does not become a key, so k ends up in the section above it.
    EXPECT_EQ(ProfileGetString(p, u"ゾ", u"k", u"", 256), u"ゾ");
    EXPECT_EQ(ProfileText(p), "[\x83\x5D]\r\nName=\"\x93\xFA\x96\x7B\"\r\nk=\x83\x5D\r\n\r\n");
    CodePage::SetLocal("UTF-8");
}

TEST(ProfileCodePage, InvalidUtf8BytesSurvive) {
    ASSERT_TRUE(CodePage::SetLocal("UTF-8"));
    // 0xE9 before t and the byte 0xFF are not valid UTF-8. Reading must carry such bytes along so
    // that writing gives them back unchanged, in values and in comments.
    std::string bytes = "[S]\r\nk=\"\xE9t\xE9\xFF\"\r\n# caf\xE9\r\n\r\n";
    EXPECT_EQ(RoundTrip(bytes), bytes);
}

class ProfileFileTest : public testing::Test {
protected:
    test::TempDir temp_;
    // Refers into temp_, so temp_ has to be declared before it: members are constructed in the
    // order of declaration.
    const std::filesystem::path& dir_ = temp_.path();
};

TEST_F(ProfileFileTest, MissingFileIsCreatedEmptyAndPrivate) {
    std::filesystem::path path = dir_ / "Zavo.ini";
    ProfileFile p;
    // Reading a missing file succeeds and creates it at once, so its size and mode can be checked
    // before the first write.
    EXPECT_TRUE(ProfileRead(p, path));
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ProfileWriteString(p, u"GENERAL", u"FontName", u"Tahoma");
    EXPECT_TRUE(ProfileWrite(p, path));
    std::string bytes;
    ASSERT_TRUE(FileReadAll(path, bytes));
    EXPECT_EQ(bytes, "[GENERAL]\r\nFontName=\"Tahoma\"\r\n\r\n");
}

TEST_F(ProfileFileTest, RewriteMakesAWideOpenFilePrivate) {
    std::filesystem::path path = dir_ / "Zavo.ini";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the profile is read.
    std::ofstream(path) << "[S]\nk=1\n";
    ::chmod(path.c_str(), 0644);
    ProfileFile p;
    ASSERT_TRUE(ProfileRead(p, path));
    ASSERT_TRUE(ProfileWrite(p, path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Rewriting does not carry the old 0644 over; read and write for the owner are all that
    // remain.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProfileFileTest, FailuresAreReported) {
    // k starts out as 1 so that the lookup after the failed read tells a cleared profile, which
    // gives the default 7, from one left as it was.
    ProfileFile p = Parse("[S]\nk=1\n");
    EXPECT_FALSE(ProfileRead(p, dir_)) << "a folder is not a profile";
    EXPECT_EQ(ProfileGetInt(p, u"S", u"k", 7), 7) << "a failed read leaves an empty profile";
    // A missing file would be created, but missing folders on its path are not, so both calls
    // fail.
    EXPECT_FALSE(ProfileRead(p, dir_ / "no" / "such" / "Zavo.ini"));
    EXPECT_FALSE(ProfileWrite(p, dir_ / "no" / "such" / "Zavo.ini"));
}

}  // namespace
}  // namespace rorur
