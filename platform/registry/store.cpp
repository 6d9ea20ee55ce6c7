#include "platform/registry/store.h"

#include <stdexcept>
#include <string>

#include "platform/system/system.h"

namespace qvk::platform_store {
namespace {

std::recursive_mutex g_mutex;
sqlite3* g_db = nullptr;
std::string g_db_path;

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
    sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  });
  return ok;
}

Statement::Statement(sqlite3* db, const char* sql) {
  if (db) sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
}
Statement::~Statement() { sqlite3_finalize(stmt_); }

}  // namespace qvk::platform_store
