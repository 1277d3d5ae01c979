// Backups go through SQLite's online backup in one step, so the copy is one
// consistent state of the source even while other connections write.
#include "core/database/backup.hpp"

#include "core/database/database_error.hpp"
#include "core/database/initialize.hpp"
#include "frame/clock.hpp"
#include "frame/errors.hpp"

#include <sqlite3.h>

#include <array>
#include <ctime>

namespace quellmar::core {

namespace {

// Only ASCII letters, digits, underscore and hyphen pass, so every byte of a multi-byte character
// fails the test.
bool is_label_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Wait between backup steps while the source is busy or locked.
constexpr int BACKUP_RETRY_MS = 250;

}  // namespace

// Worked example: "Fähre 2!" first becomes "F-hre-2-": the two bytes of "ä" give one "-", and the
// space and "!" give one each. Trimming then yields "F-hre-2".
std::string clean_backup_label(std::string_view label) {
    // Byte-wise is enough: every byte of a multi-byte UTF-8 character is
    // outside the allowed set, so a run of characters is a run of bytes.
    std::string cleaned;
    // in_run is true right after a "-" written for a disallowed byte, so a whole run collapses to
    // one. An allowed "-" clears it, so "a-!b" becomes "a--b".
    bool in_run = false;
    for (const char c : label) {
        if (is_label_character(c)) {
            cleaned.push_back(c);
            in_run = false;
        } else if (!in_run) {
            cleaned.push_back('-');
            in_run = true;
        }
    }
    const std::size_t first = cleaned.find_first_not_of('-');
    // An empty label, or one made only of disallowed bytes and hyphens, leaves nothing after
    // trimming and falls back to "database".
    if (first == std::string::npos) return "database";
    const std::size_t last = cleaned.find_last_not_of('-');
    // last is at or after first here, so the length cannot wrap. For "-ab-" it is 2 - 1 + 1 = 2.
    return cleaned.substr(first, last - first + 1);
}

std::string backup_file_name(std::string_view label, std::chrono::system_clock::time_point when) {
    const frame::LocalTime local = frame::to_local(std::chrono::system_clock::to_time_t(when));
    std::array<char, 32> stamp{};
    // The stamp is always 15 characters, well inside 32 bytes. strftime returns the count without
    // the terminator, and only that many bytes go into the name.
    const std::size_t used = std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &local.tm);
    return clean_backup_label(label) + "-" + std::string(stamp.data(), used) + ".sqlite3";
}

void copy_database(ClosingConnection& source, ClosingConnection& destination) {
    // A null backup object means init failed, with its error recorded on the destination
    // connection, which is where the message is read from.
    sqlite3_backup* backup = sqlite3_backup_init(destination.handle(), "main", source.handle(), "main");
    if (backup == nullptr) throw_database_error(destination.handle(), sqlite3_errcode(destination.handle()));
    int rc = SQLITE_OK;
    do {
        // -1 asks for every remaining page in one step, so success normally arrives as
        // SQLITE_DONE. A busy or locked result sleeps and retries; any other code ends the loop.
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(BACKUP_RETRY_MS);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // finish leaves the step's error, with its text, on the destination.
    const int finished = sqlite3_backup_finish(backup);
    // finish runs before either check, so the backup object is released even when the step ended
    // in an error.
    if (rc != SQLITE_DONE || finished != SQLITE_OK) throw_database_error(destination.handle(), finished);
}

std::filesystem::path backup_database(const std::filesystem::path& path, std::string_view label,
                                      const std::optional<std::filesystem::path>& backup_dir) {
    return backup_database(path, label, backup_dir, std::chrono::system_clock::now());
}

std::filesystem::path backup_database(const std::filesystem::path& path, std::string_view label,
                                      const std::optional<std::filesystem::path>& backup_dir,
                                      std::chrono::system_clock::time_point when) {
    // Initialising first gives the copy the current schema, and creates the source file when it
    // does not exist.
    initialize_database(path);
    const std::filesystem::path folder = backup_dir.value_or(db_backup_dir());
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = folder / backup_file_name(label, when);
    ClosingConnection source = connect_db(path);
    // connect_db creates the target file and its folder when absent; the backup then overwrites
    // whatever pages the file held.
    ClosingConnection destination = connect_db(target);
    copy_database(source, destination);
    return target;
}

std::filesystem::path restore_database(const std::filesystem::path& source_path,
                                       const std::filesystem::path& target_path) {
    // Checked before anything is written, so a missing source leaves both the target and the
    // backup folder untouched.
    if (!std::filesystem::is_regular_file(source_path)) throw NotFoundError(source_path.string());
    const std::filesystem::path safety =
        backup_database(target_path, target_path.stem().string() + "-vor-wiederherstellung");
    {
        ClosingConnection source = connect_db(source_path);
        ClosingConnection target = connect_db(target_path);
        copy_database(source, target);
    }
    initialize_database(target_path);
    return safety;
}

}  // namespace quellmar::core
