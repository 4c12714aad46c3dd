// The table of MIME types and extensions; its order decides the reverse lookup.
#include "text/mime_type.h"

#include "text/strings.h"

namespace rorur {
namespace {

// One pairing of a type with an extension. The extension includes its dot, because
// MimeTypeFromName compares it with text cut at the dot; a row written without one would not match
// a normal file name. The views point at string literals, so rows own nothing.
struct MimeRow {
    std::u16string_view type, extension;
};

// A type with several extensions gives the first of them; an extension with
// several types is sent as the first. Registered types stand before the older
// names senders still use, which are kept for the reverse lookup.
constexpr MimeRow kMimeTable[] = {
    {u"application/mac-binhex40", u".hqx"},
    {u"application/postscript", u".eps"},
    {u"application/postscript", u".ps"},
    {u"application/postscript", u".ai"},
    {u"application/rtf", u".rtf"},
    {u"application/x-stuffit", u".sit"},
    {u"application/x-uuencode", u".uue"},
    {u"application/x-uuencode", u".uu"},
    {u"application/zip", u".zip"},
    {u"application/x-zip-compressed", u".zip"},
    {u"audio/basic", u".au"},
    {u"audio/basic", u".snd"},
    {u"audio/x-aiff", u".aiff"},
    {u"audio/x-aiff", u".aif"},
    {u"audio/x-pn-realaudio", u".ra"},
    {u"audio/x-pn-realaudio", u".ram"},
    {u"audio/wav", u".wav"},
    {u"audio/x-wav", u".wav"},
    {u"image/gif", u".gif"},
    {u"image/jpeg", u".jpg"},
    {u"image/jpeg", u".jpeg"},
    {u"image/png", u".png"},
    {u"image/tiff", u".tiff"},
    {u"image/tiff", u".tif"},
    {u"message/rfc822", u".eml"},
    {u"text/html", u".html"},
    {u"text/html", u".htm"},
    {u"text/plain", u".txt"},
    {u"text/vcard", u".vcf"},
    {u"text/x-vcard", u".vcf"},
    {u"video/mpeg", u".mpg"},
    {u"video/mpeg", u".mpeg"},
    {u"video/quicktime", u".qt"},
    {u"video/quicktime", u".mov"},
    {u"video/x-msvideo", u".avi"},
    // Documents.
    {u"application/pdf", u".pdf"},
    {u"application/x-pdf", u".pdf"},
    {u"application/msword", u".doc"},
    {u"application/vnd.openxmlformats-officedocument.wordprocessingml.document", u".docx"},
    {u"application/vnd.ms-excel", u".xls"},
    {u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", u".xlsx"},
    {u"application/vnd.ms-powerpoint", u".ppt"},
    {u"application/vnd.openxmlformats-officedocument.presentationml.presentation", u".pptx"},
    {u"application/vnd.oasis.opendocument.text", u".odt"},
    {u"application/vnd.oasis.opendocument.spreadsheet", u".ods"},
    {u"application/vnd.oasis.opendocument.presentation", u".odp"},
    {u"application/vnd.oasis.opendocument.graphics", u".odg"},
    {u"application/epub+zip", u".epub"},
    {u"application/vnd.ms-outlook", u".msg"},
    {u"application/json", u".json"},
    {u"application/xml", u".xml"},
    {u"text/xml", u".xml"},
    {u"text/csv", u".csv"},
    {u"text/markdown", u".md"},
    {u"text/calendar", u".ics"},
    {u"application/ics", u".ics"},
    {u"application/pkcs7-signature", u".p7s"},
    {u"application/pgp-signature", u".sig"},
    // Archives.
    {u"application/x-7z-compressed", u".7z"},
    {u"application/gzip", u".gz"},
    {u"application/gzip", u".tgz"},
    {u"application/x-gzip", u".gz"},
    {u"application/x-tar", u".tar"},
    {u"application/x-bzip2", u".bz2"},
    {u"application/x-xz", u".xz"},
    {u"application/vnd.rar", u".rar"},
    {u"application/x-rar-compressed", u".rar"},
    // Pictures.
    {u"image/webp", u".webp"},
    {u"image/svg+xml", u".svg"},
    {u"image/heic", u".heic"},
    {u"image/heif", u".heif"},
    {u"image/avif", u".avif"},
    {u"image/bmp", u".bmp"},
    {u"image/vnd.microsoft.icon", u".ico"},
    {u"image/jpg", u".jpg"},
    {u"image/pjpeg", u".jpg"},
    // Sound and video.
    {u"audio/mpeg", u".mp3"},
    {u"audio/mp4", u".m4a"},
    {u"audio/ogg", u".ogg"},
    {u"audio/ogg", u".oga"},
    {u"audio/opus", u".opus"},
    {u"audio/flac", u".flac"},
    {u"video/mp4", u".mp4"},
    {u"video/mp4", u".m4v"},
    {u"video/webm", u".webm"},
    {u"video/ogg", u".ogv"},
    {u"video/x-matroska", u".mkv"},
};

}  // namespace

// Takes the text from the last dot and returns the type of the first row with that extension,
// ignoring case. "photo.JPG" gives image/jpeg because that row stands before image/jpg and
// image/pjpeg, and "a.tar.gz" is judged by ".gz" alone. A new row for an extension already listed
// therefore changes what is sent only if it is placed above the existing one.
std::u16string MimeTypeFromName(std::u16string_view fileName) {
    const std::size_t dot = fileName.rfind(u'.');
    // A name without a dot is compared whole. As every extension in the table begins with a dot,
    // "README" matches nothing and gets the default type; so does "file.", whose extension is just
    // the dot.
    const std::u16string_view ext = dot == fileName.npos ? fileName : fileName.substr(dot);
    // Text files travel as octet streams; the text/plain row serves only the
    // reverse lookup.
    if (!StrEqualNoCase(ext, u".txt")) {
        // The first match ends the search: ".xml" gives application/xml, and the later text/xml
        // row is reached only by the reverse lookup.
        for (const MimeRow& row : kMimeTable)
            if (StrEqualNoCase(ext, row.extension)) return std::u16string(row.type);
    }
    // Reached by ".txt" names, which skip the search, and by extensions that are not in the table,
    // so a type is returned for any name.
    return std::u16string(kDefaultMimeType);
}

// Expects the bare type. With parameters still attached, as in "text/html; charset=x", the
// comparison covers the whole text and no row matches. The trimming only narrows the local view
// and leaves the caller's text as it was.
std::optional<std::u16string> ExtensionFromMimeType(std::u16string_view type) {
    // A Content-Type value cut at its ';' may keep the white space before it.
    while (!type.empty() && (type.back() == u' ' || type.back() == u'\t')) type.remove_suffix(1);
    while (!type.empty() && (type.front() == u' ' || type.front() == u'\t')) type.remove_prefix(1);
    // Here the order decides between extensions: image/jpeg gives ".jpg" and not ".jpeg", and
    // application/postscript gives ".eps". Older names have rows of their own, so
    // application/x-gzip still finds ".gz".
    for (const MimeRow& row : kMimeTable)
        if (StrEqualNoCase(type, row.type)) return std::u16string(row.extension);
    // Unlike MimeTypeFromName there is no default here: an unknown or empty type gives no value,
    // which the caller has to handle.
    return std::nullopt;
}

}  // namespace rorur
