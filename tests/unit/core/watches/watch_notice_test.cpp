// The wording of the notice for a free watched departure.
#include "core/watches/watch_notice.hpp"

#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

// Station codes become harbour names, the day becomes DD.MM.YYYY (ISO week dates included), the
// clock loses its leading zero and gains "Uhr", and blanks are trimmed. A status text wins over
// the code's label; a code matches its label in any case; a blank text counts as empty. Values
// that cannot be read are shown as stored with no "Uhr" added, and an invalid byte is replaced.
TEST(WatchNotice, NamesRouteDayClockAndStatus) {
    struct Case {
        const char* name;
        WatchNoticeFields watch;
        std::string_view body;
    };
    const Case cases[] = {
        {"usual free departure", {"2026-07-15", "DEDAG", "DEWYK", "08:15", "OK", "frei"},
         "Dagebüll → Wyk / Föhr am 15.07.2026 um 8:15 Uhr: frei"},
        {"other direction, late clock", {"2026-12-31", "DEIAM", "DEDAG", "23:59", "OK", "frei"},
         "Wittdün / Amrum → Dagebüll am 31.12.2026 um 23:59 Uhr: frei"},
        {"Halligen", {"2027-01-02", "DESLQ", "DE72C", "7:05", "OK", "frei"},
         "Schlüttsiel → Langeneß am 02.01.2027 um 7:05 Uhr: frei"},
        {"blanks around stored values", {" 2026-07-15 ", " DEHGE ", "DESLQ ", " 9:30 ", "OK", " frei "},
         "Hooge → Schlüttsiel am 15.07.2026 um 9:30 Uhr: frei"},
        {"week date", {"2026-W29-3", "DEDAG", "DEWYK", "08:15", "OK", "frei"},
         "Dagebüll → Wyk / Föhr am 15.07.2026 um 8:15 Uhr: frei"},
        {"status text wins over the label", {"2026-07-15", "DEDAG", "DEWYK", "08:15", "OK", "Restplätze"},
         "Dagebüll → Wyk / Föhr am 15.07.2026 um 8:15 Uhr: Restplätze"},
        {"label when the text is empty", {"2026-07-15", "DEDAG", "DEWYK", "08:15", "ok", ""},
         "Dagebüll → Wyk / Föhr am 15.07.2026 um 8:15 Uhr: frei"},
        {"unknown code without text", {"2026-07-15", "DEDAG", "DEWYK", "08:15", "XYZ", " "},
         "Dagebüll → Wyk / Föhr am 15.07.2026 um 8:15 Uhr: XYZ"},
        {"nothing known of the status", {"2026-07-15", "DEDAG", "DEWYK", "08:15", "", ""},
         "Dagebüll → Wyk / Föhr am 15.07.2026 um 8:15 Uhr: Ohne Angabe"},
        {"unreadable values shown as stored", {"15.07.2026", "XXAAA", "DEWYK", "8 Uhr", "OK", "frei"},
         "XXAAA → Wyk / Föhr am 15.07.2026 um 8 Uhr: frei"},
        {"impossible day", {"2026-02-30", "DEDAG", "DEWYK", "24:00", "OK", "frei"},
         "Dagebüll → Wyk / Föhr am 2026-02-30 um 24:00: frei"},
        {"broken bytes", {"2026-07-15", "DEDAG", "DEWYK", "08:15", "OK", "fr\xFF" "ei"},
         "Dagebüll → Wyk / Föhr am 15.07.2026 um 8:15 Uhr: fr\xEF\xBF\xBD" "ei"},
    };
    for (const Case& c : cases) {
        const platform::DesktopNotice notice = watch_notice(c.watch);
        // Every case, readable or not, gets the same title.
        EXPECT_EQ(notice.title, "Fähre wieder frei") << c.name;
        EXPECT_EQ(notice.body, c.body) << c.name;
    }
}

}  // namespace
}  // namespace quellmar::core
