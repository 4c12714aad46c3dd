/*
 * Looks up a MIME type by file name and a file extension by MIME type. The two directions are not
 * inverses: several extensions share a type, older type names are only understood on the way in,
 * and "notes.txt" gives the general binary type although "text/plain" gives ".txt". An unknown
 * name falls back to that general type, while an unknown type gives nullopt.
 */
#include "text/mime_type.h"

#include <gtest/gtest.h>

namespace rorur {
namespace {

// Only what follows the last dot counts, in either case, so "archive.tar.gz" is gzip. A dot in a
// directory name is no extension, as in "dir.v2/README", but a name that consists of nothing else,
// ".zip", is one.
TEST(MimeTypeFromName, ByExtension) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"photo.JPG", u"image/jpeg"},
        {u"photo.jpeg", u"image/jpeg"},
        {u"a.b.ps", u"application/postscript"},
        {u"notes.txt", u"application/octet-stream"},
        {u"NOTES.TXT", u"application/octet-stream"},
        {u"archive.tar.gz", u"application/gzip"},
        {u"archive.tgz", u"application/gzip"},
        {u"report.PDF", u"application/pdf"},
        {u"letter.docx", u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {u"sums.xlsx", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {u"talk.pptx", u"application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {u"letter.odt", u"application/vnd.oasis.opendocument.text"},
        {u"photo.heic", u"image/heic"},
        {u"photo.webp", u"image/webp"},
        {u"logo.svg", u"image/svg+xml"},
        {u"backup.7z", u"application/x-7z-compressed"},
        {u"invite.ics", u"text/calendar"},
        {u"card.vcf", u"text/vcard"},
        {u"song.mp3", u"audio/mpeg"},
        {u"clip.mp4", u"video/mp4"},
        {u"data.json", u"application/json"},
        {u"table.csv", u"text/csv"},
        {u"sound.wav", u"audio/wav"},
        {u"README", u"application/octet-stream"},
        {u"dir.v2/README", u"application/octet-stream"},
        {u"clip.MoV", u"video/quicktime"},
        {u".zip", u"application/zip"},
        {u"", u"application/octet-stream"},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(MimeTypeFromName(name), type);
}

// Where a type has several extensions, the order of the table decides: "a.b.ps" gives
// application/postscript above, but that type gives ".eps" here. Moving rows therefore changes the
// names given to files. Case and surrounding blanks or tabs are ignored.
TEST(ExtensionFromMimeType, FirstRowOfTheType) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"IMAGE/GIF", u".gif"},    {u"image/jpeg", u".jpg"}, {u"text/html", u".html"},
        {u"video/mpeg", u".mpg"},   {u"text/plain", u".txt"}, {u"application/postscript", u".eps"},
        {u" image/png\t", u".png"},
    };
    for (const auto& [type, ext] : cases) EXPECT_EQ(ExtensionFromMimeType(type), ext);
    // Types senders use today, and older names for them.
    const std::pair<const char16_t*, const char16_t*> received[] = {
        {u"application/pdf", u".pdf"},
        {u"application/x-pdf", u".pdf"},
        {u"image/jpg", u".jpg"},
        {u"application/x-zip-compressed", u".zip"},
        {u"text/x-vcard", u".vcf"},
        {u"audio/x-wav", u".wav"},
        {u"application/x-gzip", u".gz"},
        {u"text/calendar", u".ics"},
        {u"image/heic", u".heic"},
        {u"application/vnd.openxmlformats-officedocument.wordprocessingml.document", u".docx"},
    };
    for (const auto& [type, ext] : received) EXPECT_EQ(ExtensionFromMimeType(type), ext);
    EXPECT_EQ(ExtensionFromMimeType(u"application/x-no-such-type"), std::nullopt);
    // Parameters are not cut off here, so callers have to pass the bare type.
    EXPECT_EQ(ExtensionFromMimeType(u"image/gif; name=x"), std::nullopt);
    EXPECT_EQ(ExtensionFromMimeType(u""), std::nullopt);
}

}  // namespace
}  // namespace rorur
