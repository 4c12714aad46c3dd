// MIME decoding beside GMime in the same run: a 50 MB multipart/mixed message
// with three Base64 attachments (parse, walk, decode every part), and decoding
// 200,000 Subject and From values.
#include <benchmark/benchmark.h>
#include <cstring>
#include <gmime/gmime.h>
#include <random>
#include <string>
#include <vector>

#include "text/base64.h"
#include "text/codepage.h"
#include "text/encoded_word.h"
#include "text/header.h"
#include "text/multipart.h"

namespace rorur {
namespace {

// Runs the project's MIME code and GMime over the same inputs, in two pairs of benchmarks. The
// large message is built once and kept in two forms: raw bytes, which GMime parses header and all,
// and the wide content type and body that MultipartParse takes. The header values are likewise
// built once and shared. Each loop adds up decoded sizes so that the work can't be optimised away,
// and both sides of a pair divide by the same byte or item count, which makes their rates
// comparable.
constexpr char kBoundary[] = "----=_Part_0_1234567890.1700000000000";
// One attachment encodes to 16,533,336 characters, cut into 217,544 lines; with a CR LF on each
// that is 16,968,424 bytes, or about 50.9 million for three.
constexpr std::size_t kAttachmentBytes = 12'400'000;  // three of them make ~50 MB of Base64 lines

// Cuts the encoded text into lines of 76 characters, each ended by CR LF. append() stops at the
// end of the string, so the last line may be shorter: 100 bytes encode to 136 characters, giving
// lines of 76 and 60. Empty input gives no line at all.
std::string Base64Lines76(std::string_view bytes) {
    const std::string flat = Base64Encode(bytes);
    std::string out;
    for (std::size_t i = 0; i < flat.size(); i += 76) out.append(flat, i, 76).append("\r\n");
    return out;
}

struct Message {
    std::string Raw;             // the whole message, 8-bit
    std::u16string ContentType;  // as a mail item keeps it
    std::u16string Body;         // the stored body: everything after the header
};

const Message& BigMessage() {
    static const Message m = [] {
        // A fixed seed makes the attachments the same in every run, so timings from different runs
        // cover identical input.
        std::mt19937 rng(42);
        Message msg;
        const std::string type = std::string("multipart/mixed; boundary=\"") + kBoundary + "\"";
        // Text ahead of the first boundary line is preamble and not a part, so the message has
        // four parts: the text and three attachments.
        std::string body = "This is a multi-part message in MIME format.\r\n\r\n";
        body += std::string("--") + kBoundary +
                "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
        for (int i = 0; i < 200; ++i) body += "Here are the files you asked for, with the figures.\r\n";
        for (int a = 0; a < 3; ++a) {
            std::string bytes(kAttachmentBytes, '\0');
            // The cast keeps the low 8 bits of each random number, so all byte values can occur.
            for (char& c : bytes) c = static_cast<char>(rng());
            // The leading CR LF belongs to the boundary delimiter, not to the part before it. As
            // the preceding text already ends its last line, that part keeps its own final line
            // break.
            body += std::string("\r\n--") + kBoundary + "\r\nContent-Type: application/octet-stream; name=\"file" +
                    std::to_string(a) + ".bin\"\r\nContent-Disposition: attachment; filename=\"file" +
                    std::to_string(a) + ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines76(bytes);
        }
        // The two hyphens after the boundary mark the end of the multipart.
        body += std::string("\r\n--") + kBoundary + "--\r\n";
        msg.Raw =
            "From: a@example.com\r\nTo: b@example.com\r\nSubject: files\r\nMIME-Version: 1.0\r\nContent-Type: " + type +
            "\r\n\r\n" + body;
        msg.ContentType = StrToWide(type);
        msg.Body = StrToWide(body);
        return msg;
    }();
    return m;
}

void BM_Rorur_MultipartParseAndDecode50MB(benchmark::State& state) {
    CodePage::SetLocal("UTF-8");
    const Message& m = BigMessage();
    // The optionals are filled before the loop, so copying some 51 million UTF-16 units is not
    // timed.
    const std::optional<std::u16string> type = m.ContentType;
    const std::optional<std::u16string> body = m.Body;
    for (auto _ : state) {
        std::vector<MimePart> parts;
        MultipartParse(type, body, parts);
        std::size_t total = 0;
        // Parts are decoded against the same body they were parsed from, so the two calls must be
        // given the same text.
        for (const MimePart& part : parts) total += MimePartDecode(part, *body).size();
        benchmark::DoNotOptimize(total);
        // Guards the figure: a parse that missed attachments would otherwise just look fast.
        if (parts.size() != 4) state.SkipWithError("wrong part count");
    }
    // Counts the raw message, header included, although only the body and content type were parsed
    // here, to match the GMime figure.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.Raw.size()));
}
BENCHMARK(BM_Rorur_MultipartParseAndDecode50MB)->Unit(benchmark::kMillisecond);

void BM_GMime_MultipartParseAndDecode50MB(benchmark::State& state) {
    // GMime must be initialised before any other call to it; doing so again in the other benchmark
    // is harmless.
    g_mime_init();
    const Message& m = BigMessage();
    GByteArray* array = g_byte_array_sized_new(static_cast<guint>(m.Raw.size()));
    g_byte_array_append(array, reinterpret_cast<const guint8*>(m.Raw.data()), static_cast<guint>(m.Raw.size()));
    for (auto _ : state) {
        GMimeStream* stream = g_mime_stream_mem_new_with_byte_array(array);
        // Without ownership, releasing the stream leaves the array alone; it is reused by each
        // iteration and freed only after the loop.
        g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream), FALSE);
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
        std::size_t total = 0, parts = 0;
        GMimePartIter* iter = g_mime_part_iter_new(GMIME_OBJECT(message));
        do {
            GMimeObject* current = g_mime_part_iter_get_current(iter);
            // The walk also meets the multipart container, which is not a GMimePart; the test
            // leaves just the four leaf parts to be decoded and counted.
            if (current != nullptr && GMIME_IS_PART(current)) {
                GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(current));
                GMimeStream* out = g_mime_stream_mem_new();
                // Writing the wrapper out is what undoes the Base64. The content is borrowed from
                // its part and must not be released here, unlike the output stream.
                g_mime_data_wrapper_write_to_stream(content, out);
                total += static_cast<std::size_t>(g_mime_stream_length(out));
                g_object_unref(out);
                ++parts;
            }
        } while (g_mime_part_iter_next(iter));
        g_mime_part_iter_free(iter);
        g_object_unref(message);
        g_object_unref(parser);
        g_object_unref(stream);
        benchmark::DoNotOptimize(total);
        if (parts != 4) state.SkipWithError("wrong part count");
    }
    // TRUE frees the bytes along with the array.
    g_byte_array_free(array, TRUE);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.Raw.size()));
}
BENCHMARK(BM_GMime_MultipartParseAndDecode50MB)->Unit(benchmark::kMillisecond);

// 100,000 Subject and 100,000 From values of the kinds real mail carries.
const std::vector<std::string>& HeaderValues() {
    static const std::vector<std::string> values = [] {
        const char* subjects[] = {
            "Re: Meeting notes for the quarterly review",
            "=?ISO-8859-1?Q?Gr=FC=DFe_aus_M=FCnchen?=",
            "=?UTF-8?B?0J/RgNC40LLQtdGCLCDQvNC40YAh?=",
            "=?utf-8?q?Caf=C3=A9_au_lait?= and =?utf-8?q?cr=C3=A8me_br=C3=BBl=C3=A9e?=",
            "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=",
            "Fwd: =?windows-1252?Q?=93quoted=94_text?=",
        };
        const char* froms[] = {
            "John Smith <john.smith@example.com>",
            "=?UTF-8?Q?J=C3=B6rg_M=C3=BCller?= <joerg@example.de>",
            "\"=?ISO-8859-1?Q?Andr=E9?= Pirard\" <pirard@example.be>",
            "=?UTF-8?B?5bGx55Sw5aSq6YOO?= <yamada@example.jp>",
        };
        std::vector<std::string> v;
        v.reserve(200'000);
        // Each round adds one subject and one sender, cycling through six and four samples: round
        // 7 takes subject 1 and sender 3, counted from 0.
        for (int i = 0; i < 100'000; ++i) {
            v.emplace_back(subjects[i % std::size(subjects)]);
            v.emplace_back(froms[i % std::size(froms)]);
        }
        return v;
    }();
    return values;
}

void BM_Rorur_HeaderDecode200k(benchmark::State& state) {
    CodePage::SetLocal("UTF-8");
    const auto& values = HeaderValues();
    for (auto _ : state) {
        std::size_t total = 0;
        // The total only keeps the decoded text in use; it is not checked against GMime's.
        for (const std::string& v : values) total += HeaderDecode(v).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_Rorur_HeaderDecode200k)->Unit(benchmark::kMillisecond);

void BM_GMime_HeaderDecode200k(benchmark::State& state) {
    g_mime_init();
    const auto& values = HeaderValues();
    for (auto _ : state) {
        std::size_t total = 0;
        for (const std::string& v : values) {
            // The result is a newly allocated string that the caller frees, so GMime's time
            // includes that allocation and its release. A null first argument selects the default
            // parser options.
            char* decoded = g_mime_utils_header_decode_text(nullptr, v.c_str());
            total += std::strlen(decoded);
            g_free(decoded);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_GMime_HeaderDecode200k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rorur

BENCHMARK_MAIN();
