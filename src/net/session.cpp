#include "net/session.h"

#include <string.h>

#include "text/codepage.h"

#include "net/pop3_lines.h"

namespace rorur {

bool Session::Send(std::string bytes, std::optional<std::u16string> shown) {
    if (!ahead_.empty() && ahead_.front().bytes == bytes) {
        aheadBytes_ -= ahead_.front().bytes.size();
        ahead_.pop_front();
        return true;
    }
    // The session took another way than foreseen: the commands sent ahead
    // are answered all the same, and their replies are passed over.
    for (const AheadCommand& command : ahead_) skipped_.emplace_back(command.shape, command.bytes.size());
    skippedBytes_ += aheadBytes_;
    ahead_.clear();
    aheadBytes_ = 0;
    held_.reset();
    aheadStale_ = true;
    SessionCommand command{std::move(bytes), std::move(shown)};
    if (command.shown) events_.Show(*command.shown);
    const bool sent = sender_ && sender_(command);
    // A command shown otherwise than sent ("PASS ****") holds a secret.
    if (!command.shown || StrToNarrow(*command.shown) != command.bytes) SecretWipe(command.bytes);
    return sent;
}

void SecretWipe(std::string& secret) {
    if (!secret.empty()) ::explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

bool Session::SendShown(std::string bytes) {
    std::u16string shown = StrToWide(bytes);
    return Send(std::move(bytes), std::move(shown));
}

void Session::PipelineStart(std::size_t byteLimit) {
    pipelineLimit_ = byteLimit;
    aheadStale_ = true;
}

bool Session::SendAhead() {
    if (!Pipelining()) return true;
    if (aheadStale_) {
        held_.reset();
        AheadRestart();
        aheadStale_ = false;
        lastFill_ = 0;
    }
    // The window is topped up once half of it is answered, so that its
    // commands go out in a few large sends rather than one for every reply.
    if (ahead_.size() * 2 > lastFill_) return true;
    for (;;) {
        if (!held_) {
            AheadCommand next;
            if (!NextAhead(next)) break;
            held_ = std::move(next);
        }
        // One command is always let through, so a long one cannot stall.
        if (CommandsInFlight() > 0 && BytesInFlight() + held_->bytes.size() > pipelineLimit_) break;
        SessionCommand command{held_->bytes, StrToWide(held_->bytes)};
        events_.Show(*command.shown);
        aheadBytes_ += held_->bytes.size();
        ahead_.push_back(std::move(*held_));
        held_.reset();
        if (!sender_ || !sender_(command)) return false;
    }
    lastFill_ = ahead_.size();
    return true;
}

bool Session::IsAhead(std::string_view prefix) const {
    for (const AheadCommand& command : ahead_) {
        if (std::string_view(command.bytes).substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

bool Session::AheadBegins(const std::vector<std::string>& commands) const {
    if (ahead_.size() > commands.size()) return false;
    for (std::size_t i = 0; i < ahead_.size(); ++i) {
        if (ahead_[i].bytes != commands[i]) return false;
    }
    return true;
}

bool Session::SkipReply(std::string_view line) {
    if (skipped_.empty()) return false;
    bool done = true;
    switch (skipped_.front().first) {
    case ReplyShape::PopLine:
        break;
    case ReplyShape::PopMultiLine:
        if (!skipInside_) {
            skipInside_ = PopPositive(line);
            done = !skipInside_;
        } else if (line == ".") {
            skipInside_ = false;
        } else {
            done = false;
        }
        break;
    case ReplyShape::SmtpReply:
        done = line.size() < 4 || line[3] != '-';
        break;
    }
    if (done) {
        skippedBytes_ -= skipped_.front().second;
        skipped_.pop_front();
    }
    return true;
}

bool Session::Stop() {
    if (phase_ == SessionPhase::Start || phase_ == SessionPhase::Finished) return false;
    ReplyShape shape = ReplyShape::PopLine;
    bool begun = false;
    const bool pending = phase_ == SessionPhase::Open && ReplyPending(shape, begun);
    const std::size_t before = skipped_.size();
    phase_ = SessionPhase::Finished;
    SendShown("RSET\r\n");
    SendShown("QUIT\r\n");
    // The reply in hand comes after those passed over already and before
    // the replies to the commands sent ahead.
    if (pending) {
        skipped_.insert(skipped_.begin() + static_cast<std::ptrdiff_t>(before), {shape, 0});
        if (before == 0) skipInside_ = begun;
    }
    return true;
}

std::u16string ReplyAppended(std::u16string_view message, std::string_view reply) {
    std::u16string text(message);
    text += StrToWide(reply);
    if (text.size() > kSessionErrorMax) {
        std::size_t cut = kSessionErrorMax;
        // Never leave half of a surrogate pair at the end.
        if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
        text.resize(cut);
    }
    return text;
}

bool CommandArgument(const std::optional<std::u16string>& text, std::string& narrow) {
    narrow = text ? StrToNarrow(*text) : std::string();
    return narrow.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

}  // namespace rorur
