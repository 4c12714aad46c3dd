/*
 * Sends one new-mail notice through a blocking sd-bus call on a connection opened and closed
 * within that call. The texts are converted to UTF-8 first, and a notice without accounts returns
 * before the bus is touched.
 */
#include "core/desktop_notification.h"

#include <cstdint>

#include <systemd/sd-bus.h>

#include "text/utf8.h"

namespace rorur {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// Milliseconds the service keeps it up: its own default.
constexpr std::int32_t kServerDefaultTimeout = -1;
// A new notification, replacing none.
constexpr std::uint32_t kReplacesNone = 0;
constexpr unsigned kNoActions = 0;
constexpr unsigned kHintCount = 2;

}  // namespace

bool NotifyDesktop(const NewMailNotice& notice) {
    if (notice.accounts.empty()) return false;
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return false;
    const std::string summary = Utf16ToUtf8(notice.summary);
    const std::string body = Utf16ToUtf8(notice.body);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // The variadic arguments must match the signature: "as" takes a count, here 0 with no elements
    // after it, and "a{sv}" takes the count 2 followed by key, type and value for each hint.
    const int r =
        sd_bus_call_method(bus, kService, kPath, kService, "Notify", &error, &reply, "susssasa{sv}i", "Rorur",
                           kReplacesNone, kAppId, summary.c_str(), body.c_str(), kNoActions, kHintCount,
                           "desktop-entry", "s", kAppId, "category", "s", "email.arrived", kServerDefaultTimeout);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
    return r >= 0;
}

}  // namespace rorur
