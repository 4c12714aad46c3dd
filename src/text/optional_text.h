// A text that may be absent, held behind one pointer: the header fields of a
// mail item, most of them absent in most items, take 8 bytes each when absent
// (a std::optional<std::u16string> takes 40 whether it holds a text or not).
// It reads and writes like the std::optional<std::u16string> it stands for
// and passes as a `const std::optional<std::u16string>&` that lives as long
// as the field keeps its text: the pointer leads to a held optional, never to
// a temporary copy. Absent and empty stay different.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace rorur {

class OptionalText {
    using Held = std::optional<std::u16string>;
    template <class T>
    static constexpr bool kIsText =
        std::is_constructible_v<std::u16string, T> && !std::is_same_v<std::remove_cvref_t<T>, OptionalText> &&
        !std::is_same_v<std::remove_cvref_t<T>, std::nullopt_t> && !std::is_same_v<std::remove_cvref_t<T>, Held>;

public:
    using value_type = std::u16string;

    OptionalText() noexcept = default;
    OptionalText(std::nullopt_t) noexcept {}
    template <class T, std::enable_if_t<kIsText<T&&>, int> = 0>
    OptionalText(T&& text) : held_(std::make_unique<Held>(std::in_place, std::forward<T>(text))) {}
    OptionalText(const Held& text) {
        if (text) held_ = std::make_unique<Held>(text);
    }
    OptionalText(Held&& text) {
        if (text) held_ = std::make_unique<Held>(std::move(text));
    }
    OptionalText(const OptionalText& other) : OptionalText(other.Optional()) {}
    OptionalText(OptionalText&& other) noexcept = default;
    // Every assignment (a text, std::nullopt, {}, an optional) goes through a
    // constructor above. Once a field has held a text, its optional stays
    // where it is, so a reference to it sees later assignments, as a
    // reference to a std::optional member does.
    OptionalText& operator=(OptionalText other) noexcept {
        if (!held_) held_ = std::move(other.held_);
        else if (other.held_) *held_ = std::move(*other.held_);
        else held_->reset();
        return *this;
    }

    // The field as the optional it stands for (an absent one is a shared
    // empty optional).
    const Held& Optional() const noexcept { return held_ ? *held_ : Absent(); }
    operator const Held&() const noexcept { return Optional(); }

    bool has_value() const noexcept { return held_ && held_->has_value(); }
    explicit operator bool() const noexcept { return has_value(); }
    std::u16string& operator*() & { return **held_; }
    const std::u16string& operator*() const& { return **held_; }
    std::u16string* operator->() { return &**held_; }
    const std::u16string* operator->() const { return &**held_; }
    std::u16string& value() & {
        if (!has_value()) throw std::bad_optional_access();
        return **held_;
    }
    const std::u16string& value() const& { return Optional().value(); }
    template <class U>
    std::u16string value_or(U&& fallback) const {
        return Optional().value_or(std::forward<U>(fallback));
    }
    void reset() noexcept {
        if (held_) held_->reset();
    }
    template <class... Args>
    std::u16string& emplace(Args&&... args) {
        if (held_) return held_->emplace(std::forward<Args>(args)...);
        held_ = std::make_unique<Held>(std::in_place, std::forward<Args>(args)...);
        return **held_;
    }
    void swap(OptionalText& other) noexcept { held_.swap(other.held_); }

    friend bool operator==(const OptionalText& a, const OptionalText& b) { return a.Optional() == b.Optional(); }
    friend bool operator==(const OptionalText& a, std::nullopt_t) { return !a; }
    friend bool operator==(const OptionalText& a, const Held& b) { return a.Optional() == b; }
    template <class T,
              std::enable_if_t<kIsText<const T&> && std::is_convertible_v<const T&, std::u16string_view>, int> = 0>
    friend bool operator==(const OptionalText& a, const T& b) {
        return a && *a == std::u16string_view(b);
    }

private:
    static const Held& Absent() noexcept {
        static const Held absent;
        return absent;
    }

    // Null while the field has never held a text; else the optional, which
    // is empty after a reset.
    std::unique_ptr<Held> held_;
};

}  // namespace rorur
