// Runs the README's usage example, extracted by the CI stage and compiled
// apart, against a real SQLite database, SQL NULL included.
#include <sqlite3.h>

#include <cstdio>
#include <optional>
#include <string>

// Declared by hand, so these must match the example's definitions: a changed parameter type fails
// at link time, but a changed return type may not.
void Store(sqlite3_stmt* insert, const std::u16string& name);
std::optional<std::u16string> Load(sqlite3_stmt* select);
std::u16string Both();

namespace {

int failures = 0;

// Counts a failure and carries on, so one run can report several; main turns the count into the
// exit code.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "readme example: %s failed\n", what);
    ++failures;
  }
}

// The SQL text doubles as the failure label. The caller must finalize the returned statement,
// which is null if preparation failed.
sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK, sql);
  return stmt;
}

} // namespace

int main() {
  sqlite3* db = nullptr;
  Check(sqlite3_open(":memory:", &db) == SQLITE_OK, "opening a database");
  Check(sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT)", nullptr, nullptr,
                     nullptr) == SQLITE_OK,
        "CREATE TABLE");

  const std::u16string name = u"Z\u00FCrich \u6771\u4EAC \U0001F600";
  sqlite3_stmt* insert = Prepare(db, "INSERT INTO t(id, name) VALUES(1, ?)");
  // Must come before the step, since SQLite refuses to bind to a running statement.
  Store(insert, name);
  Check(sqlite3_step(insert) == SQLITE_DONE, "INSERT");
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db, "INSERT INTO t(id, name) VALUES(2, NULL)", nullptr, nullptr, nullptr) ==
            SQLITE_OK,
        "INSERT NULL");

  // The order fixes which row each Load sees: id 1 holds the text, id 2 the NULL.
  sqlite3_stmt* select = Prepare(db, "SELECT name FROM t ORDER BY id");
  Check(sqlite3_step(select) == SQLITE_ROW, "SELECT, first row");
  // An empty optional compares unequal to the name, so a lost text fails here without throwing.
  Check(Load(select) == name, "Load of the stored text");
  Check(sqlite3_step(select) == SQLITE_ROW, "SELECT, second row");
  Check(!Load(select).has_value(), "Load of SQL NULL giving no text");
  // Finalized first, because sqlite3_close returns SQLITE_BUSY while statements remain.
  sqlite3_finalize(select);
  sqlite3_close(db);

  Check(Both() == u"d\u00E9j\u00E0 vu", "Both");
  if (failures == 0) {
    std::puts("readme example: ok");
  }
  return failures == 0 ? 0 : 1;
}
