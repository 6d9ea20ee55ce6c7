#pragma once
// The host root's machine database (SQLite), shared by every process that
// uses the same root. Internal to the platform layer.
#include <sqlite3.h>

#include <functional>
#include <mutex>
#include <string>

namespace qvk::platform_store {

// Runs `work` with the database of the current host root under the process
// lock. Writers should wrap their statements in BEGIN IMMEDIATE/COMMIT.
// `work` is handed null when the database cannot be opened (OpenResult).
void WithDatabase(const std::function<void(sqlite3*)>& work);

// Why the last WithDatabase handed null: the SQLite result of the opening
// (SQLITE_NOTADB for a file that is no database, SQLITE_CORRUPT, SQLITE_CANTOPEN,
// SQLITE_BUSY ...); SQLITE_OK while the database is open.
int OpenResult();
// The current host root's database file ("<root>/machine.db").
std::string CurrentDatabasePath();

// Runs `work` inside one write transaction; returns false (and rolls back) if
// `work` returns false or the database fails.
bool InWriteTransaction(const std::function<bool(sqlite3*)>& work);

// A prepared statement for the scope. Statements of the database's own
// connection are kept prepared for the next use of the same text (parsing
// costs more than running most of them); one still in use further up the
// stack is not shared: a nested use gets a statement of its own.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  operator sqlite3_stmt*() const { return stmt_; }
  bool ok() const { return stmt_ != nullptr; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool* busy_ = nullptr;  // the kept statement's in-use mark, when it is one
};

}  // namespace qvk::platform_store
