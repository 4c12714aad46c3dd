// What a hostile server can send before and during TLS: lines in the clear to
// the STLS/STARTTLS exchange, and arbitrary bytes in place of a handshake.
// The exchange only ever sends its own few commands and stops once it ended;
// the handshake fails cleanly and the transport never reads past the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/tls_transport.h"
#include "net/tls_upgrade.h"

namespace {

bool Allowed(const std::string& command) {
    return command.empty() || command == "STLS\r\n" || command == "EHLO fuzz.test\r\n" || command == "STARTTLS\r\n" ||
           command == "QUIT\r\n";
}

void Exchange(bool smtp, std::string_view input) {
    rorur::TlsUpgrade upgrade(smtp ? rorur::Protocol::Smtp : rorur::Protocol::Pop3, "fuzz.test");
    bool ended = false;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        rorur::SessionCommand command;
        std::u16string error;
        const auto result = upgrade.Step(line, command, error);
        if (!Allowed(command.bytes) || (ended && !command.bytes.empty())) __builtin_trap();
        if (result == rorur::TlsUpgrade::Result::Failed && error.empty()) __builtin_trap();
        ended = ended || result != rorur::TlsUpgrade::Result::More;
    }
}

// The server's side of the stream: the fuzz input in small pieces, then its end.
class ScriptedServer final : public rorur::Transport {
public:
    explicit ScriptedServer(std::string_view bytes) : bytes_(bytes) {}
    rorur::IoResult Send(std::string_view bytes) override { return {rorur::IoStatus::Done, bytes.size()}; }
    rorur::IoResult Receive(char* buffer, std::size_t capacity) override {
        if (bytes_.empty()) return {rorur::IoStatus::Closed, 0};
        const std::size_t n = std::min({capacity, bytes_.size(), std::size_t{517}});
        std::copy_n(bytes_.data(), n, buffer);
        bytes_.remove_prefix(n);
        return {rorur::IoStatus::Done, n};
    }
    void Close() override { closed_ = true; }
    int NativeHandle() const override { return closed_ ? -1 : 0; }

private:
    std::string_view bytes_;
    bool closed_ = false;
};

void Handshake(std::string_view input) {
    rorur::TlsOptions options;
    options.host = "localhost";
    rorur::TlsTransport tls(std::make_unique<ScriptedServer>(input), options);
    for (int i = 0; i < 1000; ++i) {
        const rorur::IoStatus step = tls.Handshake();
        if (step == rorur::IoStatus::Failed) {
            if (tls.ErrorText().empty()) __builtin_trap();
            return;
        }
        if (step == rorur::IoStatus::Done) __builtin_trap();  // nothing verifies without a certificate
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        Exchange(false, input);
        break;
    case 1:
        Exchange(true, input);
        break;
    default:
        Handshake(input);
        break;
    }
    return 0;
}
