#include "platform/registry/store.h"

#include <map>
#include <stdexcept>
#include <string>

#include "platform/system/host_root.h"
#include "platform/system/system.h"

namespace qvk::platform_store {
namespace {

std::recursive_mutex g_mutex;
sqlite3* g_db = nullptr;
std::string g_db_path;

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

sqlite3* OpenForCurrentRoot() {
  const std::string path = (sys::HostRoot() / "machine.db").string();
  if (g_db && path == g_db_path) return g_db;
  DropStatements();
  if (g_db) sqlite3_close(g_db);
  g_db = nullptr;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 10000);
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  g_db = db;
  g_db_path = path;
  return g_db;
}

}  // namespace

void WithDatabase(const std::function<void(sqlite3*)>& work) {
  std::lock_guard lock(g_mutex);
  work(OpenForCurrentRoot());
}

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
