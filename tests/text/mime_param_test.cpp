/*
 * Reads and writes the parameters of MIME headers. ParamGet finds a plain "name=value",
 * ParamGetDecoded also resolves encoded words in it, and the two filename functions handle the
 * numbered and percent-encoded form. The encoder's output is fed back to the decoder, so both have
 * to agree on charset, section numbers and escapes.
 */
#include "text/mime_param.h"

#include <gtest/gtest.h>

#include "text/codepage.h"
#include "text/utf8.h"

namespace rorur {
namespace {

// Keeps the process-wide code page at UTF-8 during a test; old_ holds the name that was set when
// the fixture was constructed.
class MimeParam : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CodePage::SetLocal("UTF-8")); }
    void TearDown() override { CodePage::SetLocal(old_); }

private:
    std::string old_ = CodePage::Local().Name();
};

// A semicolon inside quotes does not end a value, and a name has to match whole, so neither
// "names" nor "name*" answers for "name". "name=" gives an empty string, while a missing parameter
// gives nullopt. A closing quote may be absent, and a backslash escape is resolved.
TEST_F(MimeParam, ParamGetCases) {
    struct Case {
        const char* Value;
        const char* Name;
        std::optional<std::string> Out;
    } cases[] = {
        {"text/plain; charset=\"ISO-8859-1\"", "charset", "ISO-8859-1"},
        {"text/plain;charset=us-ascii", "CHARSET", "us-ascii"},
        {"text/plain; charset = koi8-r ; format=flowed", "charset", "koi8-r"},
        {"multipart/mixed;\tboundary=\"a;b\"; x=1", "boundary", "a;b"},
        {"a/b; name=\"x;y\"; name2=z", "name2", "z"},
        {"a/b; title=\"a\\\"b\"", "title", "a\"b"},
        {"a/b; names=q; name*=x", "name", std::nullopt},
        {"a/b; name =q", "name", "q"},
        {"a/b; x=1", "name", std::nullopt},
        {"a/b; name=", "name", ""},
        {"", "name", std::nullopt},
        {"a/b; name=\"unclosed", "name", "unclosed"},
    };
    for (const Case& c : cases) EXPECT_EQ(ParamGet(c.Value, c.Name), c.Out) << c.Value;
    // The same lookup also works on UTF-16 text.
    EXPECT_EQ(ParamGet(std::u16string_view(u"a/b; boundary=XyZ"), u"boundary"), std::optional<std::u16string>(u"XyZ"));
}

TEST_F(MimeParam, ParamGetDecodedDecodesEncodedWords) {
    EXPECT_EQ(ParamGetDecoded(u"application/pdf; name=\"=?UTF-8?B?w7wucGRm?=\"", u"name"),
              std::optional<std::u16string>(W("ü.pdf")));
    EXPECT_FALSE(ParamGetDecoded(u"application/pdf", u"name").has_value());
}

// Sections are joined by number, not by their order in the header, and gaps are skipped: 0 and 5
// give "ab". If a number occurs twice the later one wins. Only sections whose name ends in "*" are
// percent-decoded, so "name%41" stays as it is, as does the malformed "%zz". A plain "filename" or
// a section number that is too large gives nullopt.
TEST_F(MimeParam, FilenameParamDecodeCases) {
    struct Case {
        const char16_t* Disposition;
        std::optional<std::u16string> Name;
    } cases[] = {
        {u"attachment; filename*1=b.txt; filename*0*=ISO-8859-1''a%20", u"a b.txt"},
        {u"attachment; filename*=''x+y", u"x+y"},
        {u"attachment; filename*=UTF-8''%E2%82%AC.txt", u"\u20AC.txt"},
        {u"attachment; filename*=utf-8'de'%C3%BC", u"\u00FC"},
        {u"attachment; filename*0=\"long \"; filename*1=\"name%41\"", u"long name%41"},
        {u"attachment; filename*0*=UTF-8''a; filename*2*=c; filename*1*=%62", u"abc"},
        {u"attachment; filename*0=a; filename*0=b", u"b"},
        {u"attachment; filename*0=a; filename*5=b", u"ab"},
        {u"attachment; filename*99999999999=a", std::nullopt},
        {u"attachment; filename=\"plain.txt\"", std::nullopt},
        {u"attachment; filename*=%zz", u"%zz"},
    };
    for (const Case& c : cases) EXPECT_EQ(FilenameParamDecode(c.Disposition), c.Name) << Utf16ToUtf8(c.Disposition);
}

// A simple name is quoted as it stands. Otherwise the head charset is used if it can hold the
// name, and UTF-8 if not; in the escaped form the dot is written as "%2E" too.
TEST_F(MimeParam, FilenameParamEncodeCases) {
    MimeOptions o;
    EXPECT_EQ(FilenameParamEncode(u"report.pdf", o), u"\r\n filename=\"report.pdf\"");
    EXPECT_EQ(FilenameParamEncode(W("Grüße.txt"), o), u"\r\n filename*0*=ISO-8859-1''Gr%FC%DFe%2Etxt");
    // Names that are not plain (quotes, control characters) also take the %XX form.
    EXPECT_EQ(FilenameParamEncode(u"a\"b", o), u"\r\n filename*0*=ISO-8859-1''a%22b");
    // A name the charset cannot hold goes in UTF-8, in sections of at most 16 bytes.
    const std::u16string cyr = FilenameParamEncode(W("Отчёт за год.txt"), o);
    // The first section holds 15 bytes and the second 11, and no two-byte letter is split between
    // them. The charset stands in section 0 only.
    EXPECT_EQ(cyr,
              u"\r\n filename*0*=UTF-8''%D0%9E%D1%82%D1%87%D1%91%D1%82%20%D0%B7%D0%B0;"
              u"\r\n filename*1*=%20%D0%B3%D0%BE%D0%B4%2Etxt");
    // What we write, we read back.
    std::u16string disposition = u"attachment;" + cyr;
    // Unfolds the header first: each CR LF and the blank after it, three characters, are removed
    // so that the decoder sees one line.
    for (std::size_t fold; (fold = disposition.find(u"\r\n ")) != std::u16string::npos;) disposition.erase(fold, 3);
    EXPECT_EQ(FilenameParamDecode(disposition), std::optional<std::u16string>(W("Отчёт за год.txt")));
    o.HeadCharset = u"ISO-2022-JP";
    const std::u16string jp = FilenameParamEncode(W("日本語.txt"), o);
    // "%1B%24B" switches to the Japanese character set and "%1B%28B" back to ASCII; both have to
    // survive the escaping, or the name could not be read back.
    EXPECT_EQ(jp, u"\r\n filename*0*=ISO-2022-JP''%1B%24BF%7CK%5C8l%1B%28B%2Etxt");
    // One section means one fold, so dropping the first three characters is enough to unfold it.
    EXPECT_EQ(FilenameParamDecode(u"attachment;" + jp.substr(3)), std::optional<std::u16string>(W("日本語.txt")));
}

}  // namespace
}  // namespace rorur
