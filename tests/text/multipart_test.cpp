/*
 * Exercises the multipart code in both directions: MultipartParse turns a body into a flat list of
 * parts, MailBodyText picks the text to show, MultipartStripAttachments reduces a message to its
 * text, and MultipartBuild writes a message with files attached. Expected texts are compared as
 * UTF-8, and the local code page is UTF-8 while a test runs. The build tests add a temporary
 * folder with real files, and one of them feeds its result back into MultipartParse, so builder
 * and parser have to agree on the layout.
 */
#include "text/multipart.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "text/codepage.h"
#include "text/utf8.h"

namespace rorur {
namespace {

using WideOpt = std::optional<std::u16string>;

// The local code page is shared by the whole process, so it has to be put back after each test.
// GoogleTest calls TearDown even when SetUp or the test body has failed.
class Multipart : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CodePage::SetLocal("UTF-8")); }
    void TearDown() override { CodePage::SetLocal(old_); }

private:
    // Initialised when the fixture object is made, which is before SetUp, so it holds the code
    // page from before the switch.
    std::string old_ = CodePage::Local().Name();
};

std::string U8(std::u16string_view w) { return Utf16ToUtf8(w); }

// Two levels: the first OUTER part is itself a multipart with text and HTML inside, followed by a
// PDF, a PNG and a GIF. The line "--outer trailing text" differs in case and has text after it,
// yet must still separate parts. The last three parts carry their file name in different
// parameters to test which one wins.
const char kMixed[] =
    "preamble\r\n"
    "--OUTER\r\n"
    "Content-Type: multipart/alternative; boundary=\"inner\"\r\n"
    "\r\n"
    "--inner\r\n"
    "Content-Type: text/plain; charset=ISO-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Gr=FC=DFe\r\n"
    "--inner\r\n"
    "Content-Type: text/html\r\n"
    "\r\n"
    "<p>x</p>\r\n"
    "--inner--\r\n"
    "--outer trailing text\r\n"
    "Content-Type: application/pdf; name=\"ct.pdf\"\r\n"
    "Content-Disposition: attachment; filename=\"cd.pdf\"; filename*=UTF-8''%E2%82%AC.pdf\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "JVBERg==\r\n"
    "--OUTER\r\n"
    "Content-Type: image/png; name=\"=?UTF-8?Q?=C3=BC.png?=\"\r\n"
    "Content-Disposition: attachment; filename=\"cd.png\"\r\n"
    "\r\n"
    "iVBO\r\n"
    "--OUTER\r\n"
    "Content-Type: image/gif; name=\"only-ct.gif\"\r\n"
    "\r\n"
    "R0lG\r\n"
    "--OUTER--\r\n"
    "epilogue\r\n";

TEST_F(Multipart, NestedPartsGiveOneFlatListWithFileNames) {
    const WideOpt type = u"multipart/mixed; boundary=OUTER";
    const WideOpt body = W(kMixed);
    std::vector<MimePart> parts;
    // Five, because the inner multipart is replaced by its two children and not listed itself. The
    // assertion stops the test here on another count, as the indexes below would otherwise reach
    // past the end.
    ASSERT_EQ(MultipartParse(type, body, parts), 5u);
    EXPECT_EQ(parts[0].ContentType, WideOpt(u"text/plain; charset=ISO-8859-1"));
    EXPECT_EQ(parts[0].Encoding, WideOpt(u"quoted-printable"));
    // The part's text is still in its transfer encoding. Only MailBodyText below decodes it,
    // turning =FC and =DF into ü and ß by way of ISO-8859-1.
    EXPECT_EQ(U8(MimePartText(parts[0], *body)), "Gr=FC=DFe");
    EXPECT_EQ(U8(MimePartText(parts[1], *body)), "<p>x</p>");
    EXPECT_EQ(parts[2].FileName, WideOpt(u"\u20AC.pdf"));  // filename* first
    EXPECT_EQ(U8(MimePartText(parts[2], *body)), "JVBERg==");
    EXPECT_EQ(parts[3].FileName, WideOpt(u"cd.png"));       // then the disposition's filename
    EXPECT_EQ(parts[4].FileName, WideOpt(u"only-ct.gif"));  // then the type's name
    EXPECT_FALSE(parts[0].FileName.has_value());
    std::vector<MimePart> shown;
    EXPECT_EQ(U8(MailBodyText({body, type, std::nullopt, true}, kMailBodyDecoded, shown)), "Grüße");
    EXPECT_EQ(shown.size(), 5u);
}

// A part's name as the view window lists and offers it: no override turns
// its ending round, no control character comes with it, whichever parameter
// gives it.
TEST_F(Multipart, FileNamesLoseControlAndBidiCharacters) {
    const WideOpt type = u"multipart/mixed; boundary=B";
    // The names hide U+202E (E2 80 AE), an escape sequence with a BEL, and U+2066 (E2 81 A6) with
    // a line feed. They arrive percent-encoded or as an encoded word, so cleaning has to come
    // after decoding.
    const WideOpt body =
        u"--B\r\nContent-Type: text/plain\r\n\r\nsee\r\n"
        u"--B\r\nContent-Disposition: attachment; filename*=UTF-8''invoice%E2%80%AEtxt.exe\r\n\r\nMZ\r\n"
        u"--B\r\nContent-Type: application/octet-stream; name=\"=?UTF-8?Q?a=1B[2Jb=07.bin?=\"\r\n\r\nx\r\n"
        u"--B\r\nContent-Type: application/octet-stream; name*=UTF-8''c%E2%81%A6d%0A.bin\r\n\r\ny\r\n"
        u"--B--\r\n";
    std::vector<MimePart> parts;
    ASSERT_EQ(MultipartParse(type, body, parts), 4u);
    EXPECT_EQ(parts[1].FileName, WideOpt(u"invoicetxt.exe"));
    // The whole sequence ESC [2J goes, not just the ESC; otherwise "[2J" would be left in the
    // name.
    EXPECT_EQ(parts[2].FileName, WideOpt(u"ab.bin"));
    EXPECT_EQ(parts[3].FileName, WideOpt(u"cd.bin"));
}

TEST_F(Multipart, BoundaryFindAtLineStartsIgnoringCase) {
    // The "--b" after the x stands at offset 1, the line "--B2" at 6 and the last "--b" at 12.
    const std::u16string text = u"x--b\r\n--B2\r\n--b";
    EXPECT_EQ(BoundaryFind(text, 0, u"b2"), 6u);
    EXPECT_EQ(BoundaryFind(text, 0, u"b"), 12u);  // "--B2" is another boundary, not "b" with text after it
    EXPECT_EQ(BoundaryFind(u"--b text", 0, u"b"), 0u);
    EXPECT_EQ(BoundaryFind(u"--b--", 0, u"b"), 0u);
    // "-" and "." may be part of a boundary, so "--b-x" and "--b.1" are longer boundaries and the
    // result is the text's length, 12. The "--" that closes a multipart is the exception, as the
    // line before shows.
    EXPECT_EQ(BoundaryFind(u"--b-x\n--b.1\n", 0, u"b"), 12u);
    EXPECT_EQ(BoundaryFind(text, 7, u"b"), 12u);
    EXPECT_EQ(BoundaryFind(text, 1, u"b"), 1u);  // the start counts as a line start
    // Not found is reported as the length of the text, so a caller can use the result as an end
    // position without a special case.
    EXPECT_EQ(BoundaryFind(text, 0, u"zz"), text.size());
    EXPECT_EQ(BoundaryFind(u"--", 0, u"b"), 2u);
}

TEST_F(Multipart, MalformedStructures) {
    // LastText is null exactly where no part is expected, as there is then no last part to read.
    // The line break before a boundary line belongs to the boundary, so a closed part reads "x",
    // while one that runs to the end of the body keeps its own break and reads "two\r\n".
    struct Case {
        const char* Name;
        const char* Type;
        const char* Body;
        std::size_t Parts;
        const char* LastText;
    } cases[] = {
        {"no closing line", "multipart/mixed; boundary=b", "--b\r\n\r\none\r\n--b\r\n\r\ntwo\r\n", 2, "two\r\n"},
        {"part without content type is text", "multipart/mixed; boundary=b", "--b\r\n\r\nx\r\n--b--", 1, "x"},
        {"no boundary parameter", "multipart/mixed", "--b\r\n\r\nx\r\n--b--", 0, nullptr},
        {"empty boundary", "multipart/mixed; boundary=\"\"", "--\r\n\r\nx", 0, nullptr},
        {"part without empty line ends the parse", "multipart/mixed; boundary=b",
         "--b\r\n\r\nx\r\n--b\r\nContent-Type: text/plain\r\n", 1, "x"},
        {"nested part without boundary adds nothing", "multipart/mixed; boundary=b",
         "--b\r\nContent-Type: multipart/alternative\r\n\r\n--c\r\n\r\nq\r\n--b\r\n\r\ny\r\n--b--", 1, "y"},
        {"empty content", "multipart/mixed; boundary=b", "--b\r\n\r\n--b--", 1, ""},
        {"nothing but preamble", "multipart/mixed; boundary=b", "hello", 0, nullptr},
        {"cut in the boundary line", "multipart/mixed; boundary=b", "--b", 0, nullptr},
        {"rfc 2231 boundary", "multipart/signed; boundary*=\"us-ascii''b\"", "--b\r\n\r\nx\r\n--b--", 1, "x"},
        {"nested part reusing the outer boundary is not descended into", "multipart/mixed; boundary=b",
         "--b\r\nContent-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\n\r\nx\r\n--b--", 1, "x"},
        {"longer boundary is another one", "multipart/mixed; boundary=b",
         "--b\r\n\r\none\r\n--b2\r\n\r\nstill one\r\n--b--", 1, "one\r\n--b2\r\n\r\nstill one"},
    };
    for (const Case& c : cases) {
        const WideOpt body = W(c.Body);
        std::vector<MimePart> parts;
        // Asserts instead of expecting, because parts.back() on an empty list is undefined.
        ASSERT_EQ(MultipartParse(W(c.Type), body, parts), c.Parts) << c.Name;
        if (c.LastText) {
            EXPECT_EQ(U8(MimePartText(parts.back(), *body)), c.LastText) << c.Name;
        }
    }
    std::vector<MimePart> none;
    EXPECT_EQ(MultipartParse(std::nullopt, u"--b", none), 0u);
    EXPECT_EQ(MultipartParse(u"multipart/mixed; boundary=b", std::nullopt, none), 0u);
}

TEST_F(Multipart, DeepNestingStopsInsteadOfOverflowing) {
    std::string body;
    // Every piece is a multipart header that names the same boundary again and holds no text, so
    // the parser has to get through 5000 of them and come back with an empty list.
    for (int i = 0; i < 5000; ++i) body += "--b\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
    std::vector<MimePart> parts;
    EXPECT_EQ(MultipartParse(u"multipart/mixed; boundary=b", W(body), parts), 0u);
}

TEST_F(Multipart, MailBodyTextModes) {
    // The second line begins with a doubled dot, as mail transfer protocols send a line that
    // starts with a dot. Both modes give back the single dot; only the decoded mode resolves =FC
    // and =DF.
    const WideOpt body = u"Gr=FC=DFe\r\n..dot";
    const WideOpt type = u"text/plain; charset=iso-8859-1";
    const WideOpt qp = u"quoted-printable";
    std::vector<MimePart> parts;
    EXPECT_EQ(U8(MailBodyText({body, type, qp, false}, kMailBodyDecoded, parts)), "Grüße\r\n.dot");
    std::vector<MimePart> source;
    EXPECT_EQ(U8(MailBodyText({body, type, qp, false}, kMailBodySource, source)), "Gr=FC=DFe\r\n.dot");
    // The source view describes its part without a content type, although the message has one.
    EXPECT_FALSE(source[0].ContentType.has_value());
    EXPECT_FALSE(parts[0].FileName.has_value());
    // A single text part with a name is still shown as text, and named.
    std::vector<MimePart> csv;
    EXPECT_EQ(U8(MailBodyText({u"a;b", u"text/csv; name=\"t.csv\"", std::nullopt, false}, kMailBodyDecoded, csv)),
              "a;b");
    EXPECT_EQ(csv[0].FileName, WideOpt(u"t.csv"));
    // A single part that is not text names its file and shows the body as it is.
    std::vector<MimePart> image;
    const WideOpt png = u"image/png; name=\"a.png\"";
    EXPECT_EQ(U8(MailBodyText({u"iVBO", png, u"base64", false}, kMailBodyDecoded, image)), "iVBO");
    EXPECT_EQ(image[0].FileName, WideOpt(u"a.png"));
    // Flagged multipart without a boundary shows as one part.
    std::vector<MimePart> one;
    // Without a boundary MultipartParse finds nothing, so the body is shown as a single part
    // instead of as an empty message.
    EXPECT_EQ(U8(MailBodyText({u"text", u"multipart/mixed", std::nullopt, true}, kMailBodyDecoded, one)), "text");
    EXPECT_EQ(one.size(), 1u);
    std::vector<MimePart> absent;
    EXPECT_EQ(MailBodyText({std::nullopt, std::nullopt, std::nullopt, false}, kMailBodyDecoded, absent), u"");
}

TEST_F(Multipart, StripAttachmentsKeepsTheFirstTextPart) {
    WideOpt body = W(kMixed), type = u"multipart/mixed; boundary=OUTER", encoding, attach;
    // Body, type and encoding are read and then overwritten with those of the first text part,
    // still encoded, and attach is set to "_".
    ASSERT_TRUE(MultipartStripAttachments(body, type, encoding, attach));
    EXPECT_EQ(body, WideOpt(u"Gr=FC=DFe"));
    EXPECT_EQ(type, WideOpt(u"text/plain; charset=ISO-8859-1"));
    EXPECT_EQ(encoding, WideOpt(u"quoted-printable"));
    EXPECT_EQ(attach, WideOpt(u"_"));
    WideOpt images = u"--b\r\nContent-Type: image/png\r\n\r\nx\r\n--b--", itype = u"multipart/mixed; boundary=b";
    // With an image alone there is no text part to keep, so the call reports false and the type
    // stays as it was.
    EXPECT_FALSE(MultipartStripAttachments(images, itype, encoding, attach));
    EXPECT_EQ(itype, WideOpt(u"multipart/mixed; boundary=b"));
}

class MultipartBuildTest : public Multipart {
protected:
    void SetUp() override {
        // The base comes first so that UTF-8 is set before Write converts any path. TearDown runs
        // in the opposite order.
        Multipart::SetUp();
        // The process number keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = std::filesystem::temp_directory_path() / ("rorur-mp-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        Multipart::TearDown();
    }
    std::u16string Write(const std::string& name, const std::string& content) {
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before its path is handed out.
        std::ofstream(dir_ / name, std::ios::binary) << content;
        return StrToWide((dir_ / name).string());
    }
    std::filesystem::path dir_;
};

TEST_F(MultipartBuildTest, LayoutOfTheMessage) {
    // A fixed time makes the boundary repeatable, so the test can compute the same one below.
    // tm_year counts from 1900 and tm_mon from 0.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 22;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    MultipartRequest r;
    // A no-break space, U+00A0, separates the paths in the list. One file needs more than one
    // Base64 line and the other is empty.
    r.AttachList = Write("a.txt", std::string(60, 'x')) + u"\u00A0" + Write("ü.bin", "");
    r.BodyType = u"text/plain; charset=\"US-ASCII\"";
    r.BodyEncoding = u"7bit";
    r.EncodedBody = u"Hello";
    r.LocalTime = t;
    const MultipartBuilt b = MultipartBuild(r, MimeOptions{});
    ASSERT_EQ(b.Result, kMultipartBuilt);
    const std::string boundary = MultipartBoundary(*r.AttachList, t);
    // The prefix checked next takes 16 of the 49 characters.
    ASSERT_EQ(boundary.size(), 49u);
    EXPECT_EQ(boundary.rfind("-----_MULTIPART_", 0), 0u);
    EXPECT_EQ(U8(b.MessageType), "multipart/mixed;\r\n boundary=\"" + boundary + "\"");
    const std::string got = U8(b.MessageBody);
    // Stops after "Content-Type: ", so the type chosen for the attachment is left open.
    const std::string head = "--" + boundary +
                             "\r\nContent-Type: text/plain; charset=\"US-ASCII\"\r\n"
                             "Content-Transfer-Encoding: 7bit\r\n\r\nHello\r\n\r\n--" +
                             boundary + "\r\nContent-Type: ";
    ASSERT_EQ(got.substr(0, head.size()), head);
    const std::size_t disp = got.find(
        "Content-Disposition: attachment;\r\n filename=\"a.txt\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n");
    ASSERT_NE(disp, std::string::npos);
    const std::size_t data = got.find("\r\n\r\n", disp) + 4;
    std::string lines;
    for (int i = 0; i < 19; ++i) lines += "eHh4";
    // 60 bytes give 80 Base64 characters: 19 groups of "eHh4" fill a line of 76 and one group is
    // left. With its line break, that group and the empty line this makes 76 + 2 + 4 + 4 = 86.
    EXPECT_EQ(got.substr(data, 86), lines + "\r\neHh4\r\n\r\n");
    // The name ü.bin cannot be written in ASCII, so it goes out as an extended parameter in
    // ISO-8859-1, where ü is FC and the dot is escaped as 2E.
    EXPECT_NE(got.find("filename*0*=ISO-8859-1''%FC%2Ebin\r\nContent-Transfer-Encoding: base64\r\n\r\n\r\n\r\n--"),
              std::string::npos);  // an empty file: no Base64 lines, the empty line still follows
    // The closing line adds two dashes in front and two dashes with CRLF behind, six characters
    // beyond the boundary.
    EXPECT_EQ(got.substr(got.size() - boundary.size() - 6), "--" + boundary + "--\r\n");
    // What we build, we parse back.
    std::vector<MimePart> parts;
    ASSERT_EQ(MultipartParse(b.MessageType, b.MessageBody, parts), 3u);
    EXPECT_EQ(parts[1].FileName, WideOpt(u"a.txt"));
    EXPECT_EQ(parts[2].FileName, WideOpt(W("ü.bin")));
}

TEST_F(MultipartBuildTest, ResultsAndBoundaryStability) {
    MultipartRequest r;
    EXPECT_EQ(MultipartBuild(r, MimeOptions{}).Result, kMultipartNone);
    r.AttachList = u"";
    EXPECT_EQ(MultipartBuild(r, MimeOptions{}).Result, kMultipartNone);
    // The first file can be read; a missing second one still makes the whole build fail.
    r.AttachList = Write("ok.txt", "x") + u"\u00A0" + StrToWide((dir_ / "missing").string());
    EXPECT_EQ(MultipartBuild(r, MimeOptions{}).Result, kMultipartFileError);
    r.AttachList = StrToWide(dir_.string());  // a folder
    EXPECT_EQ(MultipartBuild(r, MimeOptions{}).Result, kMultipartFileError);
    std::tm t{};
    t.tm_year = 126;
    const std::string first = MultipartBoundary(u"/a", t);
    EXPECT_EQ(MultipartBoundary(u"/a", t), first);
    // The boundary depends on the list and the time alone, so one second more must change it.
    t.tm_sec = 1;
    EXPECT_NE(MultipartBoundary(u"/a", t), first);
}

TEST_F(MultipartBuildTest, EncodeTypeOneSendsAnEncodedWordName) {
    MultipartRequest r;
    r.AttachList = Write("ü.txt", "x");
    MimeOptions o;
    o.EncodeType = 1;
    const std::string got = U8(MultipartBuild(r, o).MessageBody);
    // With EncodeType 1 the name travels as an encoded word in a plain filename parameter, not as
    // the filename*0* form of the default options.
    EXPECT_NE(got.find("\r\n filename=\"=?ISO-8859-1?Q?=FC.txt?=\"\r\n"), std::string::npos) << got;
    // A long name becomes several encoded words; their folds stay inside the quotes.
    r.AttachList = Write("\xC3\xBC" + std::string(30, 'a') + "\xC3\xBC.txt", "x");
    const std::string folded = U8(MultipartBuild(r, o).MessageBody);
    EXPECT_NE(folded.find("\r\n filename=\"=?ISO-8859-1?Q?=FC"), std::string::npos) << folded;
    // Encoded words are separated by a line break and a blank. A decoder drops the blank space
    // between neighbouring encoded words, so the name comes back in one piece.
    EXPECT_NE(folded.find("?=\r\n =?ISO-8859-1?Q?"), std::string::npos) << folded;
}

}  // namespace
}  // namespace rorur
