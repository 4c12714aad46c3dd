#include "text/mime_type.h"

#include <gtest/gtest.h>

namespace rorur {
namespace {

TEST(MimeTypeFromName, ByExtension) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"photo.JPG", u"image/jpeg"},
        {u"photo.jpeg", u"image/jpeg"},
        {u"a.b.ps", u"application/postscript"},
        {u"notes.txt", u"application/octet-stream"},
        {u"NOTES.TXT", u"application/octet-stream"},
        {u"archive.tar.gz", u"application/octet-stream"},
        {u"README", u"application/octet-stream"},
        {u"dir.v2/README", u"application/octet-stream"},
        {u"clip.MoV", u"video/quicktime"},
        {u".zip", u"application/x-zip-compressed"},
        {u"", u"application/octet-stream"},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(MimeTypeFromName(name), type);
}

TEST(ExtensionFromMimeType, FirstRowOfTheType) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"IMAGE/GIF", u".gif"}, {u"image/jpeg", u".jpg"}, {u"text/html", u".html"},
        {u"video/mpeg", u".mpg"}, {u"text/plain", u".txt"}, {u"application/postscript", u".eps"},
        {u" image/png\t", u".png"},
    };
    for (const auto& [type, ext] : cases) EXPECT_EQ(ExtensionFromMimeType(type), ext);
    EXPECT_EQ(ExtensionFromMimeType(u"application/pdf"), std::nullopt);
    EXPECT_EQ(ExtensionFromMimeType(u"image/gif; name=x"), std::nullopt);
    EXPECT_EQ(ExtensionFromMimeType(u""), std::nullopt);
}

}  // namespace
}  // namespace rorur
