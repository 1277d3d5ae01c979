// Sets TZ for the life of a test and puts the previous zone back after, so
// local-time results do not depend on the machine running the tests.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quellmar::test_support {

// Central European time as each C runtime reads TZ. The Windows runtime knows
// only "NAMEoffsetDST" and applies its own summer-time dates, so tests that
// use it there stay clear of the switch days.
#ifdef _WIN32
inline constexpr const char* BERLIN_ZONE = "CET-1CEST";
#else
inline constexpr const char* BERLIN_ZONE = "Europe/Berlin";
#endif

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
#ifdef _WIN32
        // Wine's runtime keeps the summer-time shift of the zone it read
        // before; a TZ with a summer zone always means one hour.
        _dstbias = -3600;
#endif
    }
    ~ScopedTimeZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

}  // namespace quellmar::test_support
