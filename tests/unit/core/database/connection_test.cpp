/*
 * Tests connect_db and ClosingConnection. A connection scope commits on normal exit and rolls back
 * every change when an exception leaves it; either way the file is closed and no journal is left.
 * Only data-changing statements open a transaction, unless begin_immediate takes the write lock at
 * once, and execute_script commits any open transaction first. RawConnection and open_handles look
 * at the file from outside: one is a second SQLite connection that never waits for locks, the
 * other counts the handles this process holds on the file. The last tests cover row access, column
 * names and the is_data_change and quote_identifier helpers.
 */
#include "core/database/connection.hpp"

#include "core/database/database_error.hpp"
#include "core/database/database_test_support.hpp"
#include "support/sandbox.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#ifdef _WIN32
#define NOMINMAX
#include <windows.h>
#endif

#include <filesystem>
#include <stdexcept>
#include <string>

namespace quellmar::core {
namespace {

namespace fs = std::filesystem;
using testing::query_rows;
using testing::Rows;

// A second connection of the raw C API that never waits for a lock.
class RawConnection {
public:
    explicit RawConnection(const fs::path& file) {
        // sqlite3_open takes a UTF-8 char path, hence the u8string and cast.
        EXPECT_EQ(sqlite3_open(reinterpret_cast<const char*>(file.u8string().c_str()), &db_), SQLITE_OK);
        // With a zero timeout a locked file returns SQLITE_BUSY at once instead of waiting, which
        // keeps the lock tests fast and their results fixed.
        sqlite3_busy_timeout(db_, 0);
    }
    ~RawConnection() { sqlite3_close(db_); }
    int exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    // Returns the first column of the first row, or an empty string when there is no row.
    std::string text(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
        std::string result;
        if (sqlite3_step(statement) == SQLITE_ROW) result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3* db_ = nullptr;
};

#ifdef _WIN32
// Windows has no descriptor list to count; an exclusive open fails with a
// sharing violation exactly while some handle still holds the file.
int open_handles(const fs::path& file) {
    // Share mode 0 asks for exclusive access, which Windows refuses while any other handle has the
    // file open.
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return 0;
    }
    // Yields only 0 or 1, not a count, so the tests compare only against 0 or greater than 0.
    return GetLastError() == ERROR_SHARING_VIOLATION ? 1 : 0;
}
#else
// Open descriptors of this process that point at the file.
int open_handles(const fs::path& file) {
    int count = 0;
    // Each /proc/self/fd link holds a resolved absolute path, so the file is resolved the same way
    // before comparing.
    const fs::path target = fs::weakly_canonical(file);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path points_to = fs::read_symlink(entry.path(), error);
        // Entries whose link cannot be read are skipped rather than counted.
        if (!error && points_to == target) ++count;
    }
    return count;
}
#endif

class ConnectionTest : public ::testing::Test {
protected:
    // connect_db creates the nested folders; the table is committed when this scope ends.
    void SetUp() override {
        ClosingConnection connection = connect_db(file_);
        connection.execute("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT NOT NULL)");
    }
    // Reads through a fresh connection, so it sees only committed rows.
    Rows names() { return query_rows(file_, "SELECT name FROM items ORDER BY id"); }

    quellmar::testing::TempFolder folder_;
    fs::path file_ = folder_.path() / "nested" / "folder" / "test.sqlite3";
};

TEST_F(ConnectionTest, CreatesFolderAndSetsPragmas) {
    ASSERT_TRUE(fs::is_regular_file(file_));
    ClosingConnection connection = connect_db(file_);
    EXPECT_EQ(connection.query_text("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(connection.query_integer("PRAGMA synchronous"), 2);  // FULL
    EXPECT_EQ(connection.query_integer("PRAGMA foreign_keys"), 1);
    // A 20000 ms busy timeout.
    EXPECT_EQ(connection.query_integer("PRAGMA busy_timeout"), 20000);
}

TEST_F(ConnectionTest, NormalScopeEndCommits) {
    {
        ClosingConnection connection = connect_db(file_);
        connection.execute("INSERT INTO items (name) VALUES (?)", "eins");
        // execute binds both a C string and a std::string.
        connection.execute("INSERT INTO items (name) VALUES (?)", std::string("zwei"));
    }
    EXPECT_EQ(names(), (Rows{{"eins"}, {"zwei"}}));
}

TEST_F(ConnectionTest, FailingScopeRollsBackEveryChangeAndPassesTheFailureOn) {
    EXPECT_THROW(
        {
            ClosingConnection connection = connect_db(file_);
            connection.execute("INSERT INTO items (name) VALUES (?)", "eins");
            connection.execute("UPDATE items SET name = ?", "zwei");
            throw std::logic_error("Abbruch");
        },
        std::logic_error);
    // Both the insert and the update are undone, and the -journal file is gone after the rollback.
    EXPECT_TRUE(names().empty());
    EXPECT_FALSE(fs::exists(file_.string() + "-journal"));
}

TEST_F(ConnectionTest, FailingStatementRollsBackTheEarlierChangesOfItsScope) {
    try {
        ClosingConnection connection = connect_db(file_);
        connection.execute("INSERT INTO items (name) VALUES (?)", "eins");
        // nullptr binds SQL NULL, which violates NOT NULL on name.
        connection.execute("INSERT INTO items (name) VALUES (?)", nullptr);
        FAIL() << "NOT NULL was not enforced";
    } catch (const DatabaseError& error) {
        // DatabaseError keeps the extended SQLite code and SQLite's own message.
        EXPECT_EQ(error.sqlite_code(), SQLITE_CONSTRAINT_NOTNULL);
        EXPECT_STREQ(error.what(), "NOT NULL constraint failed: items.name");
    }
    // The exception leaving the scope also undoes the earlier successful insert.
    EXPECT_TRUE(names().empty());
}

TEST_F(ConnectionTest, FailingCommitIsRolledBackAndThrown) {
    {
        ClosingConnection connection = connect_db(file_);
        connection.execute("CREATE TABLE parents (id INTEGER PRIMARY KEY)");
        connection.execute(
            "CREATE TABLE children (parent INTEGER REFERENCES parents(id) DEFERRABLE INITIALLY DEFERRED)");
    }
    auto scope = [&] {
        ClosingConnection connection = connect_db(file_);
        connection.execute("INSERT INTO items (name) VALUES (?)", "eins");
        connection.execute("INSERT INTO children (parent) VALUES (?)", 7);  // checked only at commit
    };
    // The deferred foreign key check fails when the scope ends and the commit runs. That failure
    // becomes a DatabaseError, both inserts are rolled back, and the handle is still closed.
    EXPECT_THROW(scope(), DatabaseError);
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(query_rows(file_, "SELECT * FROM children").empty());
    EXPECT_EQ(open_handles(file_), 0);
}

TEST_F(ConnectionTest, OnlyDataChangesOpenATransaction) {
    ClosingConnection connection = connect_db(file_);
    connection.query_text("SELECT count(*) FROM items");
    connection.query_text("PRAGMA user_version");
    EXPECT_FALSE(connection.in_transaction());
    // Leading spaces, a comment and lower case still count as a data change.
    connection.execute("  -- note\n insert INTO items (name) VALUES (?)", "eins");
    EXPECT_TRUE(connection.in_transaction());
}

TEST_F(ConnectionTest, SchemaStatementsOutsideATransactionStay) {
    EXPECT_THROW(
        {
            ClosingConnection connection = connect_db(file_);
            connection.execute("CREATE TABLE extra (x TEXT)");
            throw std::logic_error("Abbruch");
        },
        std::logic_error);
    // CREATE is not a data change, so it runs outside any transaction and survives the rollback.
    EXPECT_EQ(query_rows(file_, "SELECT name FROM sqlite_master WHERE name = 'extra'"), (Rows{{"extra"}}));
}

TEST_F(ConnectionTest, ScriptCommitsTheOpenTransactionFirst) {
    EXPECT_THROW(
        {
            ClosingConnection connection = connect_db(file_);
            connection.execute("INSERT INTO items (name) VALUES (?)", "vor dem Skript");
            connection.execute_script("CREATE TABLE extra (x TEXT); CREATE INDEX ix_extra ON extra (x);");
            EXPECT_FALSE(connection.in_transaction());
            connection.execute("INSERT INTO items (name) VALUES (?)", "nach dem Skript");
            throw std::logic_error("Abbruch");
        },
        std::logic_error);
    // Only the insert made after the script is undone.
    EXPECT_EQ(names(), (Rows{{"vor dem Skript"}}));
    EXPECT_EQ(query_rows(file_, "SELECT count(*) FROM sqlite_master WHERE name IN ('extra', 'ix_extra')"),
              (Rows{{"2"}}));
}

TEST_F(ConnectionTest, ClosedAfterEveryScopeWithoutJournalLeftBehind) {
    {
        ClosingConnection connection = connect_db(file_);
        connection.execute("INSERT INTO items (name) VALUES (?)", "eins");
        // While a transaction is open in delete journal mode, the -journal file exists and a
        // handle is held.
        EXPECT_TRUE(fs::exists(file_.string() + "-journal"));
        EXPECT_GT(open_handles(file_), 0);
    }
    EXPECT_FALSE(fs::exists(file_.string() + "-journal"));
    EXPECT_EQ(open_handles(file_), 0);
    EXPECT_THROW(
        {
            ClosingConnection connection = connect_db(file_);
            connection.execute("INSERT INTO items (name) VALUES (?)", "zwei");
            throw std::logic_error("Abbruch");
        },
        std::logic_error);
    // After both a normal and a failing scope, the file is closed and has no journal.
    EXPECT_FALSE(fs::exists(file_.string() + "-journal"));
    EXPECT_EQ(open_handles(file_), 0);
}

TEST_F(ConnectionTest, DeferredScopeLeavesTheWriteLockFreeUntilItsFirstChange) {
    RawConnection other(file_);
    ClosingConnection connection = connect_db(file_);
    connection.query_integer("SELECT count(*) FROM items");
    // The connection has only read, so it holds no write lock and the other connection can take
    // one even while this scope is still open.
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    EXPECT_EQ(other.exec("ROLLBACK"), SQLITE_OK);
}

TEST_F(ConnectionTest, ImmediateScopeHoldsTheWriteLockBeforeItsFirstRead) {
    RawConnection other(file_);
    {
        ClosingConnection connection = connect_db(file_);
        connection.begin_immediate();
        EXPECT_TRUE(connection.in_transaction());
        // begin_immediate takes the write lock before any read, so the second connection gets BUSY
        // at once.
        EXPECT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_BUSY);
        connection.query_integer("SELECT count(*) FROM items");
        connection.execute("INSERT INTO items (name) VALUES (?)", "eins");
    }
    EXPECT_EQ(names(), (Rows{{"eins"}}));
    // Once the scope has committed and closed, the lock is free again.
    EXPECT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    other.exec("ROLLBACK");
}

TEST_F(ConnectionTest, WalFileIsSwitchedToDeleteMode) {
    {
        RawConnection raw(file_);
        // Switches the file to WAL and leaves a row in the log.
        ASSERT_EQ(raw.text("PRAGMA journal_mode=WAL"), "wal");
        raw.exec("INSERT INTO items (name) VALUES ('im Log')");
    }
    {
        ClosingConnection connection = connect_db(file_);
        // connect_db switches the file back to delete mode. The row from the log is kept, no -wal
        // file remains, and the mode is stored in the file for later connections.
        EXPECT_EQ(connection.query_text("PRAGMA journal_mode"), "delete");
        connection.execute("INSERT INTO items (name) VALUES (?)", "danach");
    }
    EXPECT_FALSE(fs::exists(file_.string() + "-wal"));
    EXPECT_EQ(names(), (Rows{{"im Log"}, {"danach"}}));
    RawConnection raw(file_);
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), "delete");
}

TEST_F(ConnectionTest, WalFileOpenElsewhereIsRefused) {
    RawConnection holder(file_);
    ASSERT_EQ(holder.text("PRAGMA journal_mode=WAL"), "wal");
    // The read puts the WAL-mode file in use by the holder, so connect_db cannot switch its mode.
    ASSERT_EQ(holder.text("SELECT count(*) FROM items"), "0");
    try {
        connect_db(file_);
        FAIL() << "a file held open in WAL mode was accepted";
    } catch (const DatabaseError& error) {
        // The refusal names the journal mode it found.
        EXPECT_STREQ(error.what(), "SQLite-Journalmodus ist unerwartet: wal");
    }
}

TEST_F(ConnectionTest, RowsReadByNameAndPosition) {
    {
        ClosingConnection connection = connect_db(file_);
        connection.execute("INSERT INTO items (id, name) VALUES (?, ?)", 42, "Föhr");
    }
    ClosingConnection connection = connect_db(file_);
    Statement statement = connection.prepare("SELECT id, name, NULL AS empty FROM items");
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.integer("id"), 42);
    EXPECT_EQ(statement.text(1), "Föhr");
    // value keeps the type: an int64 for the id and a null for the NULL column.
    EXPECT_EQ(statement.value("id"), Value(std::int64_t{42}));
    EXPECT_EQ(statement.value("empty"), Value(nullptr));
    EXPECT_EQ(statement.column_name(1), "name");
    // An unknown column name throws DatabaseError instead of returning a default.
    EXPECT_THROW(statement.text("missing"), DatabaseError);
    EXPECT_FALSE(statement.step());
}

TEST_F(ConnectionTest, ColumnNamesOfTablesWithAnyName) {
    ClosingConnection connection = connect_db(file_);
    connection.execute("CREATE TABLE \"we\"\"ird\" (\"a\"\"b\" TEXT, c INTEGER)");
    // Names with embedded quotes are handled, since the table name is quoted with doubled inner
    // quotes.
    EXPECT_EQ(connection.column_names("we\"ird"), (std::vector<std::string>{"a\"b", "c"}));
    EXPECT_EQ(connection.column_names("items"), (std::vector<std::string>{"id", "name"}));
    // A table that does not exist yields an empty list, not an error.
    EXPECT_TRUE(connection.column_names("absent").empty());
}

TEST(IsDataChange, FirstKeywordDecides) {
    struct Case {
        const char* sql;
        bool change;
    };
    const Case cases[] = {
        {"INSERT INTO t VALUES (1)", true},
        {"insert or replace into t values (1)", true},
        {"  \n\tUpdate t SET x = 1", true},
        {"DELETE FROM t", true},
        {"REPLACE INTO t VALUES (1)", true},
        {"-- comment\nDELETE FROM t", true},
        {"/* comment */ INSERT INTO t VALUES (1)", true},
        {"SELECT * FROM t", false},
        {"PRAGMA foreign_keys=ON", false},
        {"CREATE TABLE t (x)", false},
        {"ALTER TABLE t ADD COLUMN y", false},
        {"INSERTED", false},
        {"", false},
    };
    // Only the first keyword after whitespace and comments counts, as a whole word. INSERTED is
    // not INSERT, schema statements do not count, and an empty text is no change.
    for (const Case& c : cases) EXPECT_EQ(is_data_change(c.sql), c.change) << c.sql;
}

TEST(QuoteIdentifier, DoublesInnerQuotes) {
    EXPECT_EQ(quote_identifier("sailings"), "\"sailings\"");
    EXPECT_EQ(quote_identifier("a\"b"), "\"a\"\"b\"");
    // Even an empty name is quoted.
    EXPECT_EQ(quote_identifier(""), "\"\"");
}

TEST(ConnectDb, FolderThatCannotBeCreatedFails) {
    quellmar::testing::TempFolder folder;
    const fs::path blocker = folder.write("blocker", "no folder");
    // A regular file sits where a folder must be created, and the filesystem_error passes through
    // unchanged.
    EXPECT_THROW(connect_db(blocker / "test.sqlite3"), fs::filesystem_error);
}

TEST(ConnectDb, DefaultFileIsTheTimetableDatabase) {
    quellmar::testing::DataRootSandbox sandbox;
    { ClosingConnection connection = connect_db(); }
    EXPECT_TRUE(fs::is_regular_file(sandbox.path() / "data" / "fahrplaene.sqlite3"));
}

}  // namespace
}  // namespace quellmar::core
