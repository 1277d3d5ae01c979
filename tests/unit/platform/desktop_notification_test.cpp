// Desktop notices against a stand-in notification service on the private
// session bus of the test run, and against buses that are missing or mute.
#include "platform/desktop_notification.hpp"

#include "support/notification_stand_in.hpp"
#include "support/sandbox.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace quellmar::platform {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::NotificationStandIn;
using testing::TempFolder;
using testing::private_session_bus;

// These tests talk to a real D-Bus session bus and skip unless private_session_bus() reports the
// isolated bus, so the developer's own desktop is never notified.
class DesktopNotificationOnSessionBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!private_session_bus()) {
            GTEST_SKIP() << "needs the private session bus of scripts/with-test-keyring.sh "
                            "(DBUS_SESSION_BUS_ADDRESS and QUELLMAR_TEST_KEYRING=1)";
        }
    }
};

// NotificationStandIn records each accepted notice in its journal. Every send must report delivery
// with an empty detail. The journal must show the app name, the title, the body with invalid bytes
// replaced and the NUL removed, and an expire_timeout of -1.
TEST_F(DesktopNotificationOnSessionBus, AcceptedNoticesArriveExactlyAsSent) {
    // With no options, the service accepts every notice.
    NotificationStandIn service({});
    struct Case { std::string title; std::string body; std::string expected_body; };
    const std::vector<Case> cases = {
        {"Fähre wieder frei", "Dagebüll → Wyk / Föhr am 15.07.2026 um 8:15 Uhr: frei",
         "Dagebüll → Wyk / Föhr am 15.07.2026 um 8:15 Uhr: frei"},
        {"Leer", "", ""},
        {"Zeilen", "erste Zeile\nzweite Zeile", "erste Zeile\nzweite Zeile"},
        // Bytes that are no UTF-8 must not stop the notice; a NUL would cut it.
        {"Kaputt", "Dageb\xFCll", "Dageb\xEF\xBF\xBDll"},
        {"Null", std::string("vor\0nach", 8), "vornach"},
    };
    for (const Case& c : cases) {
        const NoticeDelivery delivery = send_desktop_notice({c.title, c.body});
        EXPECT_TRUE(delivery.delivered) << c.title << ": " << delivery.detail;
        EXPECT_EQ(delivery.detail, "") << c.title;
    }
    const std::vector<nlohmann::json> journal = service.journal();
    // ASSERT so that the indexing below stays in range; one journal entry is expected per send, in
    // sending order.
    ASSERT_EQ(journal.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(journal[i]["app_name"], "Quellmar");
        EXPECT_EQ(journal[i]["summary"], cases[i].title);
        EXPECT_EQ(journal[i]["body"], cases[i].expected_body) << cases[i].title;
        EXPECT_EQ(journal[i]["expire_timeout"], -1);
    }
}

// With "--refuse" the service rejects the call. The detail is the service's reason after a fixed
// prefix, and nothing reaches the journal.
TEST_F(DesktopNotificationOnSessionBus, RefusedNoticeIsNotDeliveredAndSaysWhy) {
    NotificationStandIn service({"--refuse"});
    const NoticeDelivery delivery = send_desktop_notice({"Fähre wieder frei", "Text"});
    EXPECT_FALSE(delivery.delivered);
    EXPECT_EQ(delivery.detail,
              "Der Benachrichtigungsdienst hat die Meldung nicht angenommen: Benachrichtigungen sind abgeschaltet.");
    EXPECT_TRUE(service.journal().empty());
}

// No NotificationStandIn is started here, so no notification service owns its name on the bus.
TEST_F(DesktopNotificationOnSessionBus, WithoutServiceNothingIsDelivered) {
    const NoticeDelivery delivery = send_desktop_notice({"Fähre wieder frei", "Text"});
    EXPECT_FALSE(delivery.delivered);
    EXPECT_EQ(delivery.detail, "Auf dem Desktop läuft kein Benachrichtigungsdienst.");
}

// With "--stall" the service takes the call but never replies. Passing 300ms keeps the test short,
// and the detail names the service, unlike the bus-level time-out below.
TEST_F(DesktopNotificationOnSessionBus, ServiceThatNeverAnswersRunsIntoTheTimeOut) {
    NotificationStandIn service({"--stall"});
    const NoticeDelivery delivery = send_desktop_notice({"Fähre wieder frei", "Text"}, 300ms);
    EXPECT_FALSE(delivery.delivered);
    EXPECT_EQ(delivery.detail, "Der Benachrichtigungsdienst hat nicht rechtzeitig geantwortet.");
}

// These never reach a real bus, so they run everywhere.
TEST(DesktopNotificationWithoutBus, MissingOrBrokenBusAddressIsNotDelivered) {
    TempFolder folder;
    // detail_start is only a prefix, because the rest of the message depends on how the connection
    // failed.
    struct Case { const char* name; std::optional<std::string> address; std::string detail_start; };
    const Case cases[] = {
        {"unset", std::nullopt,
         "Es ist keine Desktop-Sitzung erreichbar, weil DBUS_SESSION_BUS_ADDRESS nicht gesetzt ist."},
        {"empty", std::string(),
         "Es ist keine Desktop-Sitzung erreichbar, weil DBUS_SESSION_BUS_ADDRESS nicht gesetzt ist."},
        {"missing socket", "unix:path=" + (folder.path() / "kein-bus").string(),
         "Die Desktop-Sitzung ist nicht erreichbar: "},
        {"no address at all", std::string("kein-bus"), "Die Desktop-Sitzung ist nicht erreichbar: "},
    };
    for (const Case& c : cases) {
        // The "unset" case passes std::nullopt and the "empty" case passes an empty string; both
        // must produce the same "not set" detail.
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", c.address);
        const NoticeDelivery delivery = send_desktop_notice({"Fähre wieder frei", "Text"});
        EXPECT_FALSE(delivery.delivered) << c.name;
        // rfind(prefix, 0) == 0 holds exactly when the detail begins with the prefix.
        EXPECT_EQ(delivery.detail.rfind(c.detail_start, 0), 0U) << c.name << ": " << delivery.detail;
    }
}

TEST(DesktopNotificationWithoutBus, BusThatNeverAnswersRunsIntoTheTimeOut) {
    // A listening socket nobody accepts from: the connection waits for the
    // greeting until the time-out ends it.
    TempFolder folder;
    const std::string socket_path = (folder.path() / "stumm").string();
    // A listening Unix socket that never accepts: connecting can succeed into the backlog of 4,
    // but no bytes ever come back.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room in sun_path for a terminating NUL, which the zeroed address already
    // supplies.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket_path);

    const NoticeDelivery delivery = send_desktop_notice({"Fähre wieder frei", "Text"}, 300ms);
    ::close(listener);
    EXPECT_FALSE(delivery.delivered);
    // This message names the session itself, not the notification service, and differs from the
    // service-level time-out.
    EXPECT_EQ(delivery.detail, "Die Desktop-Sitzung hat nicht rechtzeitig geantwortet.");
}

}  // namespace
}  // namespace quellmar::platform
