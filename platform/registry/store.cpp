#include "platform/registry/store.h"

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "platform/system/host_root.h"
#include "platform/system/system.h"

namespace qvk::platform_store {
namespace {

std::string DatabasePath() { return (sys::HostRoot() / "machine.db").string(); }

std::recursive_mutex g_mutex;
sqlite3* g_db = nullptr;
std::string g_db_path;
// Why the last opening handed no database (SQLITE_OK when it handed one).
int g_open_result = SQLITE_OK;

// Prepared statements of g_db by their text; `busy` while a Statement holds one.
struct CachedStatement {
  sqlite3_stmt* stmt = nullptr;
  bool busy = false;
};
std::map<std::string, CachedStatement, std::less<>> g_statements;

void DropStatements() {
  for (auto& [sql, cached] : g_statements) sqlite3_finalize(cached.stmt);
  g_statements.clear();
}

const char kSchema[] =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "CREATE TABLE IF NOT EXISTS reg_keys(hive INTEGER, path TEXT, display TEXT,"
    " parent TEXT, PRIMARY KEY(hive, path));"
    "CREATE TABLE IF NOT EXISTS reg_values(id INTEGER PRIMARY KEY AUTOINCREMENT, hive INTEGER,"
    " key TEXT, folded TEXT, name TEXT, type INTEGER, data BLOB, UNIQUE(hive, key, folded));";

// Whether every page of the database reads as SQLite's: SQLITE_OK, or why
// not (SQLITE_NOTADB, SQLITE_CORRUPT; SQLITE_BUSY, SQLITE_IOERR, ... when
// the file cannot be read now). Only reads: a file that fails it is left as
// it is.
int CheckReadable(sqlite3* db) {
  sqlite3_stmt* check = nullptr;
  int result = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr);
  if (result == SQLITE_OK) {
    result = sqlite3_step(check);
    if (result == SQLITE_ROW) {
      const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
      result = verdict && std::string_view(verdict) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
    }
  }
  sqlite3_finalize(check);
  // A header SQLite does not take ("unsupported file format"), or one whose
  // sizes it cannot hold in memory, is a damaged database too, not a
  // failure to reach the file.
  return result == SQLITE_ERROR || result == SQLITE_NOMEM ? SQLITE_CORRUPT : result;
}

// How long a process waits for the others' locks on the database, at its
// opening and at each statement.
constexpr int kBusyTimeoutMs = 10000;
constexpr auto kBusyRetryPause = std::chrono::milliseconds(20);

// One try at opening the database of `path`, made when missing; null with
// the SQLite result in `result` when it cannot be opened. A file that is no
// database, or a damaged one, is found so before the schema writes anything
// (its journal mode among them), and is left as it is.
sqlite3* OpenOnce(const std::string& path, int* result) {
  sqlite3* db = nullptr;
  *result = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (*result == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    *result = CheckReadable(db);
  }
  if (*result == SQLITE_OK) *result = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  if (*result == SQLITE_OK) return db;
  sqlite3_close(db);
  return nullptr;
}

bool Locked(int result) {
  const int primary = result & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The database of `path`. Another process that holds it locked meanwhile
// (making it, changing its journal mode) is waited for, up to the busy
// time-out: SQLite does not wait itself at every step of an opening, and a
// database locked for a moment is no database that cannot be opened.
sqlite3* Open(const std::string& path, int* result) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    sqlite3* db = OpenOnce(path, result);
    if (db || !Locked(*result) || std::chrono::steady_clock::now() >= deadline) return db;
    std::this_thread::sleep_for(kBusyRetryPause);
  }
}

// Each call after a failure tries again: a database mended meanwhile serves.
sqlite3* OpenForCurrentRoot() {
  const std::string path = DatabasePath();
  if (g_db && path == g_db_path) return g_db;
  DropStatements();
  if (g_db) sqlite3_close(g_db);
  g_db = Open(path, &g_open_result);
  g_db_path = g_db ? path : std::string();
  return g_db;
}

}  // namespace

void WithDatabase(const std::function<void(sqlite3*)>& work) {
  std::lock_guard lock(g_mutex);
  work(OpenForCurrentRoot());
}

int OpenResult() {
  std::lock_guard lock(g_mutex);
  return g_db ? SQLITE_OK : g_open_result;
}

std::string CurrentDatabasePath() { return DatabasePath(); }

bool InWriteTransaction(const std::function<bool(sqlite3*)>& work) {
  bool ok = false;
  WithDatabase([&](sqlite3* db) {
    if (!db || sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
    ok = work(db);
    // A commit can fail too (a full disk): the work is then undone, not done.
    if (ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) ok = false;
    if (!ok) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  });
  return ok;
}

// Statements are made under the process lock (WithDatabase), so the cache
// needs no lock of its own.
Statement::Statement(sqlite3* db, const char* sql) {
  if (!db) return;
  if (db == g_db) {
    CachedStatement& cached = g_statements[sql];
    if (!cached.busy) {
      if (!cached.stmt) {
        sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached.stmt, nullptr);
      }
      if (cached.stmt) {
        cached.busy = true;
        stmt_ = cached.stmt;
        busy_ = &cached.busy;
        return;
      }
    }
  }
  sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
}

Statement::~Statement() {
  if (!busy_) {
    sqlite3_finalize(stmt_);
    return;
  }
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  *busy_ = false;
}

}  // namespace qvk::platform_store
