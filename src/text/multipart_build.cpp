// The multipart/mixed body of an outgoing message with attached files.
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/codepage.h"
#include "text/md5.h"
#include "text/mime_body.h"
#include "text/mime_param.h"
#include "text/mime_type.h"
#include "text/multipart.h"
#include "text/strings.h"

namespace rorur {
namespace {

// Builds the body of an outgoing message in one pass: the already encoded text comes first, then
// each listed file in list order, read whole and written as Base64. One boundary, derived from the
// attachment list and the sending time, separates the parts and is also put into the message's
// Content-Type, so MessageType and MessageBody belong together. A single file that cannot be read
// discards everything built so far.
constexpr char16_t kAttachSeparator = u'\u00A0';

// The whole content of a regular file; false when it is missing, a folder or unreadable.
bool ReadFile(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        // The size taken here is the one the loop must fill; an empty file skips the loop and
        // succeeds.
        out.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < out.size()) {
            const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // A read of 0 before that size means the file shrank meanwhile, which fails rather
            // than leaving stale or zero bytes at the end.
            if (n <= 0) ok = false;
            else done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

void AppendAscii(std::string_view s, std::u16string& out) {
    const std::size_t at = out.size();
    out.resize(at + s.size());
    // Going through unsigned char stops sign extension: byte 0xE9 becomes U+00E9, not U+FFE9.
    for (std::size_t i = 0; i < s.size(); ++i) out[at + i] = static_cast<unsigned char>(s[i]);
}

// The views point into the caller's list, which must outlive them. Empty pieces are dropped, so
// doubled or trailing separators add no path.
std::vector<std::u16string_view> SplitAttachList(std::u16string_view list) {
    std::vector<std::u16string_view> paths;
    while (!list.empty()) {
        const std::size_t sep = list.find(kAttachSeparator);
        const std::u16string_view path = list.substr(0, sep);
        if (!path.empty()) paths.push_back(path);
        if (sep == std::u16string_view::npos) break;
        list.remove_prefix(sep + 1);
    }
    return paths;
}

}  // namespace

// The same list within the same second gives the same boundary. Its length is 49: 16 characters of
// prefix, 32 hex digits and the final "_", within MIME's limit of 70.
std::string MultipartBoundary(std::u16string_view attachList, const std::tm& t) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    const Md5Digest digest = HmacMd5(StrToNarrow(attachList), stamp);
    std::string boundary = "-----_MULTIPART_";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (uint8_t b : digest) {
        boundary += kHex[b >> 4];
        boundary += kHex[b & 15];
    }
    return boundary + "_";
}

MultipartBuilt MultipartBuild(const MultipartRequest& request, const MimeOptions& options) {
    MultipartBuilt built;
    if (!request.AttachList || request.AttachList->empty()) return built;
    const std::u16string boundary = StrToWide(MultipartBoundary(*request.AttachList, request.LocalTime));
    std::u16string& out = built.MessageBody;
    out += u"--" + boundary + u"\r\nContent-Type: " + request.BodyType + u"\r\nContent-Transfer-Encoding: " +
           request.BodyEncoding + u"\r\n\r\n" + request.EncodedBody + u"\r\n\r\n";
    std::string content;
    for (std::u16string_view path : SplitAttachList(*request.AttachList)) {
        if (!ReadFile(StrToNarrow(path), content)) {
            built = {};
            built.Result = kMultipartFileError;
            return built;
        }
        std::u16string name(PathFileName(path));
        // The type is looked up before the name may become an encoded word, which would hide its
        // extension.
        const std::u16string type = MimeTypeFromName(name);
        if (options.EncodeType == FILENAME_ENCODED_WORD) name = HeaderEncode(name, false, options);
        out += u"--" + boundary + u"\r\nContent-Type: " + type + u"\r\nContent-Disposition: attachment;" +
               FilenameParamEncode(name, options) + u"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        AppendAscii(Base64Lines(content), out);
        out += u"\r\n\r\n";
    }
    out += u"--" + boundary + u"--\r\n";
    built.MessageType = u"multipart/mixed;\r\n boundary=\"" + boundary + u"\"";
    built.Result = kMultipartBuilt;
    return built;
}

}  // namespace rorur
