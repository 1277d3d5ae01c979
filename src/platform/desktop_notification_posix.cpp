// Desktop notices through the freedesktop notification service on the
// session bus. We open a private connection to the address of the session
// rather than GLib's shared bus, so nothing lingers and no exit-on-close
// surprise can end the process; a watchdog bounds the whole exchange.
#include "platform/desktop_notification.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace quellmar::platform {
namespace {

// The fixed bus name, object path and interface of the freedesktop notification service. APP_NAME
// is sent as the application name of each notice.
constexpr const char* SERVICE_NAME = "org.freedesktop.Notifications";
constexpr const char* OBJECT_PATH = "/org/freedesktop/Notifications";
constexpr const char* INTERFACE_NAME = "org.freedesktop.Notifications";
constexpr const char* APP_NAME = "Quellmar";

// Deleters that let std::unique_ptr release GLib objects on every return path.
struct ErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
struct ObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant* value) const noexcept { g_variant_unref(value); }
};
struct CharsFree {
    void operator()(gchar* text) const noexcept { g_free(text); }
};
using ErrorHolder = std::unique_ptr<GError, ErrorFree>;
using CancellableHolder = std::unique_ptr<GCancellable, ObjectUnref>;
using ConnectionHolder = std::unique_ptr<GDBusConnection, ObjectUnref>;
using VariantHolder = std::unique_ptr<GVariant, VariantUnref>;
using CharsHolder = std::unique_ptr<gchar, CharsFree>;

// Cancels the exchange once the deadline has passed, unless disarmed first.
class Watchdog {
public:
    // The thread sleeps until the deadline or until it is disarmed. Only a wait that times out
    // with disarmed_ still false cancels, and that flag is read under the mutex.
    Watchdog(GCancellable* cancellable, std::chrono::steady_clock::time_point deadline)
        : thread_([this, cancellable, deadline] {
              std::unique_lock lock(mutex_);
              if (!wake_.wait_until(lock, deadline, [this] { return disarmed_; })) {
                  g_cancellable_cancel(cancellable);
              }
          }) {}
    // Disarming under the lock before the join means a watchdog destroyed before the deadline
    // never cancels. Destruction waits for the thread to end.
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            disarmed_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool disarmed_ = false;
    std::thread thread_;  // last, so it starts after the members it reads
};

// D-Bus strings must be valid UTF-8 without NUL; GLib refuses anything else.
std::string valid_utf8(std::string_view text) {
    std::string cleaned;
    cleaned.reserve(text.size());
    // NULs are removed first because g_utf8_make_valid with length -1 would stop at the first one
    // and drop the rest.
    std::copy_if(text.begin(), text.end(), std::back_inserter(cleaned), [](char c) { return c != '\0'; });
    const CharsHolder valid(g_utf8_make_valid(cleaned.c_str(), -1));
    return valid ? std::string(valid.get()) : std::string();
}

// Appends the GLib message after a colon when there is one, and makes sure the text ends with a
// period. sentence_start must not be empty, since back() is read.
std::string with_reason(std::string_view sentence_start, const GError* error) {
    std::string text(sentence_start);
    if (error != nullptr && error->message != nullptr && *error->message != '\0') {
        text += ": ";
        text += error->message;
    }
    if (text.back() != '.') text += '.';
    return text;
}

// Cancellation counts as a time-out because the watchdog is the only code here that cancels.
bool is_time_out(const GError* error) {
    if (error->domain == G_IO_ERROR) {
        return error->code == G_IO_ERROR_CANCELLED || error->code == G_IO_ERROR_TIMED_OUT;
    }
    if (error->domain == G_DBUS_ERROR) {
        return error->code == G_DBUS_ERROR_TIMEOUT || error->code == G_DBUS_ERROR_TIMED_OUT ||
               error->code == G_DBUS_ERROR_NO_REPLY;
    }
    return false;
}

NoticeDelivery not_delivered(std::string detail) { return {false, std::move(detail)}; }

NoticeDelivery deliver(const DesktopNotice& notice, std::chrono::milliseconds timeout) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') {
        return not_delivered(
            "Es ist keine Desktop-Sitzung erreichbar, weil DBUS_SESSION_BUS_ADDRESS nicht gesetzt ist.");
    }
    const std::string bus_address = address;
    const std::string summary = valid_utf8(notice.title);
    const std::string body = valid_utf8(notice.body);

    // The deadline is at least 1 ms ahead, so a zero or negative timeout still gives the exchange
    // a defined deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::max(timeout, std::chrono::milliseconds(1));
    const CancellableHolder cancellable(g_cancellable_new());
    // Declared after the cancellable, the watchdog is destroyed first. It joins its thread before
    // the cancellable is released.
    const Watchdog watchdog(cancellable.get(), deadline);

    GError* raw_error = nullptr;
    // MESSAGE_BUS_CONNECTION makes GLib register with the bus, which must happen before a named
    // service can be called.
    const ConnectionHolder connection(g_dbus_connection_new_for_address_sync(
        bus_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable.get(), &raw_error));
    if (!connection) {
        const ErrorHolder error(raw_error);
        if (error && is_time_out(error.get())) {
            return not_delivered("Die Desktop-Sitzung hat nicht rechtzeitig geantwortet.");
        }
        return not_delivered(with_reason("Die Desktop-Sitzung ist nicht erreichbar", error.get()));
    }
    // Keeps the closing of this connection from ending the process.
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);

    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The call gets whatever the connect left of the deadline. Example: 10 000 ms with 300 ms
    // spent connecting gives 9 700 ms. The clamp keeps the value positive and within int.
    const int call_timeout = static_cast<int>(std::clamp<long long>(left.count(), 1, INT_MAX - 1));
    // Notify arguments in order: application name, id 0 for a new notice, no icon, summary, body,
    // no actions, no hints, and -1 for the server's default display time.
    GVariant* parameters = g_variant_new("(susss@as@a{sv}i)", APP_NAME, 0U, "", summary.c_str(), body.c_str(),
                                         g_variant_new_array(G_VARIANT_TYPE_STRING, nullptr, 0),
                                         g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), -1);
    // The reply must be one uint32, the notice's id; any other shape comes back as an error.
    const VariantHolder reply(g_dbus_connection_call_sync(connection.get(), SERVICE_NAME, OBJECT_PATH, INTERFACE_NAME,
                                                          "Notify", parameters, G_VARIANT_TYPE("(u)"),
                                                          G_DBUS_CALL_FLAGS_NONE, call_timeout, cancellable.get(),
                                                          &raw_error));
    // The connection is closed before the reply is examined, so no path below leaves it open;
    // errors from closing are ignored.
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    if (reply) return {true, {}};

    // The successful connect left raw_error null, so it holds only this call's error.
    const ErrorHolder error(raw_error);
    if (!error) return not_delivered("Der Benachrichtigungsdienst hat keine Antwort gegeben.");
    if (is_time_out(error.get())) {
        return not_delivered("Der Benachrichtigungsdienst hat nicht rechtzeitig geantwortet.");
    }
    // Nobody owns the service name, which means no notification daemon is running.
    if (error->domain == G_DBUS_ERROR &&
        (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
        return not_delivered("Auf dem Desktop läuft kein Benachrichtigungsdienst.");
    }
    // The D-Bus name of a remote error is of no use to a reader.
    g_dbus_error_strip_remote_error(error.get());
    return not_delivered(with_reason("Der Benachrichtigungsdienst hat die Meldung nicht angenommen", error.get()));
}

}  // namespace

// noexcept holds because deliver's exceptions all end here in a NoticeDelivery.
NoticeDelivery send_desktop_notice(const DesktopNotice& notice, std::chrono::milliseconds timeout) noexcept {
    try {
        return deliver(notice, timeout);
    } catch (const std::exception&) {
        // Only allocation or thread start can fail here; the notice waits for a later run.
        return {false, "Die Benachrichtigung konnte wegen fehlender Systemmittel nicht gesendet werden."};
    } catch (...) {
        return {false, "Die Benachrichtigung konnte nicht gesendet werden."};
    }
}

}  // namespace quellmar::platform
