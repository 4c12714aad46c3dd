// Splitting mbox files and converting messages between the outside and the
// stored form.
#include "store/mail_outside_form.h"

#include <cstddef>
#include <string_view>

namespace rorur {
namespace {

constexpr std::string_view kFromLine = "From ";
constexpr std::string_view kLengthField = "content-length:";
constexpr std::size_t kLengthDigitsMax = 18;  // fits a std::size_t with room

// The end of the line that starts at `at`: the index after its LF, or the size.
std::size_t LineEnd(std::string_view text, std::size_t at) {
    const std::size_t lf = text.find('\n', at);
    return lf == std::string_view::npos ? text.size() : lf + 1;
}

// A line holding nothing but its line end (LF or CR LF).
bool IsEmptyLine(std::string_view line) { return line == "\n" || line == "\r\n"; }

bool StartsNoCase(std::string_view line, std::string_view lowerName) {
    if (line.size() < lowerName.size()) return false;
    for (std::size_t i = 0; i < lowerName.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerName[i]) return false;
    }
    return true;
}

// The Content-Length of the header that starts at `at` and where the body
// begins (after the empty line, or the end of the file).
struct HeaderScan {
    std::optional<std::size_t> contentLength;
    std::size_t bodyAt = 0;
};

std::optional<std::size_t> LengthValue(std::string_view line) {
    std::size_t i = kLengthField.size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t value = 0, digits = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
        if (digits == kLengthDigitsMax) return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(line[i] - '0');
    }
    if (digits == 0) return std::nullopt;
    return value;
}

HeaderScan ScanHeader(std::string_view file, std::size_t at) {
    HeaderScan scan;
    while (at < file.size()) {
        const std::size_t end = LineEnd(file, at);
        const std::string_view line = file.substr(at, end - at);
        at = end;
        if (IsEmptyLine(line)) break;
        if (!scan.contentLength && StartsNoCase(line, kLengthField)) scan.contentLength = LengthValue(line);
    }
    scan.bodyAt = at;
    return scan;
}

// Where a message bounded by its Content-Length ends, and where the next one
// begins; none when the length does not land on a From_ line or the end.
struct Bounded {
    std::size_t end = 0;
    std::size_t next = 0;
};

std::optional<Bounded> ByLength(std::string_view file, const HeaderScan& scan) {
    if (!scan.contentLength || *scan.contentLength > file.size() - scan.bodyAt) return std::nullopt;
    const std::size_t end = scan.bodyAt + *scan.contentLength;
    std::size_t next = end;
    while (next < file.size()) {
        const std::size_t lineEnd = LineEnd(file, next);
        if (!IsEmptyLine(file.substr(next, lineEnd - next))) break;
        next = lineEnd;
    }
    if (next < file.size() && file.substr(next).substr(0, kFromLine.size()) != kFromLine) return std::nullopt;
    return Bounded{end, next};
}

// The message from `at` runs to the empty line before the next From_ line
// that follows an empty line, or to the end (where one final empty line, the
// separator, is dropped).
Bounded ByFromLine(std::string_view file, std::size_t at) {
    std::size_t emptyAt = std::string_view::npos;  // start of the empty line just before
    while (at < file.size()) {
        const std::size_t end = LineEnd(file, at);
        const std::string_view line = file.substr(at, end - at);
        if (emptyAt != std::string_view::npos && line.substr(0, kFromLine.size()) == kFromLine) return {emptyAt, at};
        emptyAt = IsEmptyLine(line) ? at : std::string_view::npos;
        at = end;
    }
    return {emptyAt != std::string_view::npos ? emptyAt : file.size(), file.size()};
}

}  // namespace

std::optional<MoveError> MboxSplit(std::string_view file, std::vector<MboxMessage>& messages) {
    std::size_t at = 0;
    while (at < file.size()) {
        const std::size_t end = LineEnd(file, at);
        if (!IsEmptyLine(file.substr(at, end - at))) break;
        at = end;
    }
    if (at == file.size()) return std::nullopt;
    if (file.substr(at, kFromLine.size()) != kFromLine)
        return MoveError{MoveErrorKind::Damaged, u"This is not an mbox file: it does not begin with a \"From \" line"};
    while (at < file.size()) {
        const std::size_t start = LineEnd(file, at);  // after the From_ line
        const HeaderScan scan = ScanHeader(file, start);
        if (const auto bounded = ByLength(file, scan)) {
            messages.push_back({file.substr(start, bounded->end - start), false});
            at = bounded->next;
        } else {
            const Bounded found = ByFromLine(file, start);
            messages.push_back({file.substr(start, found.end - start), true});
            at = found.next;
        }
    }
    return std::nullopt;
}

std::string MessageStoredForm(std::string_view bytes, bool fromQuoted) {
    std::string stored;
    stored.reserve(bytes.size() + bytes.size() / 32);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = LineEnd(bytes, at);
        std::string_view line = bytes.substr(at, end - at);
        at = end;
        const bool ended = !line.empty() && line.back() == '\n';
        if (ended) line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r' && ended) line.remove_suffix(1);
        if (fromQuoted && line.starts_with('>')) {
            const std::size_t quotes = line.find_first_not_of('>');
            if (quotes != std::string_view::npos && line.substr(quotes, kFromLine.size()) == kFromLine)
                line.remove_prefix(1);
        }
        if (line.starts_with('.')) stored += '.';
        stored += line;
        if (ended) stored += "\r\n";
    }
    return stored;
}

std::string MessageOutsideForm(std::string_view stored) {
    std::string outside;
    outside.reserve(stored.size());
    std::size_t at = 0;
    while (at < stored.size()) {
        const std::size_t end = LineEnd(stored, at);
        std::string_view line = stored.substr(at, end - at);
        at = end;
        const bool ended = !line.empty() && line.back() == '\n';
        if (ended) line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r' && ended) line.remove_suffix(1);
        if (line.starts_with('.')) line.remove_prefix(1);
        outside += line;
        if (ended) outside += '\n';
    }
    return outside;
}

}  // namespace rorur
