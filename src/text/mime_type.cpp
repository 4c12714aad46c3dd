// The table of MIME types and extensions; its order decides the reverse lookup.
#include "text/mime_type.h"

#include "text/strings.h"

namespace rorur {
namespace {

struct MimeRow {
    std::u16string_view type, extension;
};

constexpr MimeRow kMimeTable[] = {
    {u"application/mac-binhex40", u".hqx"}, {u"application/postscript", u".eps"},
    {u"application/postscript", u".ps"},    {u"application/postscript", u".ai"},
    {u"application/rtf", u".rtf"},          {u"application/x-stuffit", u".sit"},
    {u"application/x-uuencode", u".uue"},   {u"application/x-uuencode", u".uu"},
    {u"application/x-zip-compressed", u".zip"}, {u"audio/basic", u".au"},
    {u"audio/basic", u".snd"},              {u"audio/x-aiff", u".aiff"},
    {u"audio/x-aiff", u".aif"},             {u"audio/x-pn-realaudio", u".ra"},
    {u"audio/x-pn-realaudio", u".ram"},     {u"audio/x-wav", u".wav"},
    {u"image/gif", u".gif"},                {u"image/jpeg", u".jpg"},
    {u"image/jpeg", u".jpeg"},              {u"image/png", u".png"},
    {u"image/tiff", u".tiff"},              {u"image/tiff", u".tif"},
    {u"message/rfc822", u".eml"},           {u"text/html", u".html"},
    {u"text/html", u".htm"},                {u"text/plain", u".txt"},
    {u"text/x-vcard", u".vcf"},             {u"video/mpeg", u".mpg"},
    {u"video/mpeg", u".mpeg"},              {u"video/quicktime", u".qt"},
    {u"video/quicktime", u".mov"},          {u"video/x-msvideo", u".avi"},
};

}  // namespace

std::u16string MimeTypeFromName(std::u16string_view fileName) {
    const std::size_t dot = fileName.rfind(u'.');
    const std::u16string_view ext = dot == fileName.npos ? fileName : fileName.substr(dot);
    // Text files travel as octet streams; the text/plain row serves only the
    // reverse lookup.
    if (!StrEqualNoCase(ext, u".txt")) {
        for (const MimeRow& row : kMimeTable)
            if (StrEqualNoCase(ext, row.extension)) return std::u16string(row.type);
    }
    return std::u16string(kDefaultMimeType);
}

std::optional<std::u16string> ExtensionFromMimeType(std::u16string_view type) {
    // A Content-Type value cut at its ';' may keep the white space before it.
    while (!type.empty() && (type.back() == u' ' || type.back() == u'\t')) type.remove_suffix(1);
    while (!type.empty() && (type.front() == u' ' || type.front() == u'\t')) type.remove_prefix(1);
    for (const MimeRow& row : kMimeTable)
        if (StrEqualNoCase(type, row.type)) return std::u16string(row.extension);
    return std::nullopt;
}

}  // namespace rorur
