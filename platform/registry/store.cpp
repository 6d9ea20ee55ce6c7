#include "platform/registry/store.h"

#include <map>
#include <stdexcept>
#include <string>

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

// The database of `path`, made when missing; null with the SQLite result in
// `result` when it cannot be opened. A file that is no database (or a
// damaged one) fails at its first read, the schema's, and is left as it is:
// nothing is written to it.
sqlite3* Open(const std::string& path, int* result) {
  sqlite3* db = nullptr;
  *result = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (*result == SQLITE_OK) {
    sqlite3_busy_timeout(db, 10000);
    *result = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  }
  if (*result == SQLITE_OK) return db;
  sqlite3_close(db);
  return nullptr;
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
