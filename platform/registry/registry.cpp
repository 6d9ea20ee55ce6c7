#include "platform/registry/registry.h"

#include <unistd.h>

#include <cstring>
#include <functional>
#include <utility>

#include "platform/registry/store.h"
#include "platform/system/byte_order.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"

namespace qvk::reg {
namespace {

using platform_store::Statement;

std::u16string NormalisePath(std::u16string_view path) {
  std::u16string out;
  for (char16_t c : path) {
    if (c == u'\\' && (out.empty() || out.back() == u'\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == u'\\') out.pop_back();
  return out;
}

std::u16string Join(std::u16string_view a, std::u16string_view b) {
  if (a.empty()) return NormalisePath(b);
  if (b.empty()) return std::u16string(a);
  return NormalisePath(std::u16string(a) + u"\\" + std::u16string(b));
}

// Where a key is stored: HKCU lives below HKU under the caller's SID. A named
// struct rather than a pair, as lambdas cannot capture structured bindings in
// every compiler.
struct PhysicalKey {
  int hive;
  std::u16string path;
};

PhysicalKey Physical(Hive hive, std::u16string_view path) {
  if (hive == Hive::CurrentUser) {
    return {static_cast<int>(Hive::Users), Join(CurrentUserSid(), path)};
  }
  return {static_cast<int>(hive), std::u16string(path)};
}

std::string Folded(std::u16string_view path) { return text::ToUtf8(text::FoldCase(path)); }

std::u16string ParentOf(std::u16string_view path) {
  const auto cut = path.rfind(u'\\');
  return cut == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, cut));
}

void BindText(sqlite3_stmt* st, int index, const std::string& value) {
  sqlite3_bind_text(st, index, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

bool KeyExists(sqlite3* db, int hive, const std::u16string& path) {
  if (path.empty()) return true;
  Statement st(db, "SELECT 1 FROM reg_keys WHERE hive=? AND path=?");
  sqlite3_bind_int(st, 1, hive);
  BindText(st, 2, Folded(path));
  return sqlite3_step(st) == SQLITE_ROW;
}

bool InsertKeyChain(sqlite3* db, int hive, const std::u16string& path, bool* created) {
  std::u16string prefix;
  size_t start = 0;
  while (start <= path.size() && !path.empty()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    prefix = path.substr(0, end);
    Statement st(db, "INSERT OR IGNORE INTO reg_keys(hive, path, display, parent) VALUES(?,?,?,?)");
    sqlite3_bind_int(st, 1, hive);
    BindText(st, 2, Folded(prefix));
    BindText(st, 3, text::ToUtf8(prefix));
    BindText(st, 4, Folded(ParentOf(prefix)));
    if (sqlite3_step(st) != SQLITE_DONE) return false;
    if (end == path.size() && created) *created = sqlite3_changes(db) > 0;
    start = end + 1;
  }
  return true;
}

// The status of a call that found no database: ERROR_BADDB for a file that
// is no database or a damaged one, ERROR_REGISTRY_IO_FAILED for one that
// cannot be opened or made (locked too long, unreadable, no room).
uint32_t NoDatabaseStatus() {
  const int result = platform_store::OpenResult() & 0xFF;  // the primary result code
  return result == SQLITE_NOTADB || result == SQLITE_CORRUPT ? ERROR_BADDB
                                                             : ERROR_REGISTRY_IO_FAILED;
}

bool HasNoDatabase() { return platform_store::OpenResult() != SQLITE_OK; }

// The status of a write that did not happen: the database's own failure
// when there is none, else `otherwise`.
uint32_t FailedWriteStatus(uint32_t otherwise) {
  return HasNoDatabase() ? NoDatabaseStatus() : otherwise;
}

std::u16string LastComponent(const std::u16string& display) {
  const auto cut = display.rfind(u'\\');
  return cut == std::u16string::npos ? display : display.substr(cut + 1);
}

// A text column; "" for NULL, which a database this code did not write may hold.
std::u16string ColumnText(sqlite3_stmt* st, int column) {
  const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
  return utf8 ? text::ToUtf16(utf8) : std::u16string();
}

// The row's name, type and data (columns 0 to 2) as a value.
Value ColumnValue(sqlite3_stmt* st) {
  Value value;
  value.name = ColumnText(st, 0);
  value.type = static_cast<uint32_t>(sqlite3_column_int64(st, 1));
  const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(st, 2));
  if (blob) value.data.assign(blob, blob + sqlite3_column_bytes(st, 2));
  return value;
}

}  // namespace

std::u16string CurrentUserSid() {
  return u"S-1-5-21-1000-1000-1000-" + text::ToUtf16(std::to_string(::getuid()));
}

uint32_t CreateKey(Hive hive, std::u16string_view path, Key* out, bool* created) {
  // A NUL ends a caller's text: a key named past one could be made but
  // never found by the database's text functions, nor deleted.
  if (path.find(u'\0') != std::u16string_view::npos) return ERROR_INVALID_NAME;
  const std::u16string normal = NormalisePath(path);
  const PhysicalKey where = Physical(hive, normal);
  if (created) *created = false;
  const bool ok = platform_store::InWriteTransaction(
      [&](sqlite3* db) { return InsertKeyChain(db, where.hive, where.path, created); });
  if (!ok) return FailedWriteStatus(ERROR_ACCESS_DENIED);
  if (out) *out = Key{hive, normal};
  return ERROR_SUCCESS;
}

uint32_t CreateKey(const Key& parent, std::u16string_view sub, Key* out, bool* created) {
  return CreateKey(parent.hive, Join(parent.path, sub), out, created);
}

uint32_t OpenKey(Hive hive, std::u16string_view path, Key* out) {
  const std::u16string normal = NormalisePath(path);
  const PhysicalKey where = Physical(hive, normal);
  uint32_t status = ERROR_SUCCESS;
  platform_store::WithDatabase([&](sqlite3* db) {
    if (!db) {
      status = NoDatabaseStatus();
    } else if (!KeyExists(db, where.hive, where.path)) {
      status = ERROR_FILE_NOT_FOUND;
    }
  });
  if (status != ERROR_SUCCESS) return status;
  if (out) *out = Key{hive, normal};
  return ERROR_SUCCESS;
}

uint32_t OpenKey(const Key& parent, std::u16string_view sub, Key* out) {
  return OpenKey(parent.hive, Join(parent.path, sub), out);
}

std::optional<Value> GetValue(const Key& key, std::u16string_view name) {
  const PhysicalKey where = Physical(key.hive, key.path);
  std::optional<Value> result;
  platform_store::WithDatabase([&](sqlite3* db) {
    Statement st(db, "SELECT name, type, data FROM reg_values WHERE hive=? AND key=? AND folded=?");
    if (!st.ok()) return;
    sqlite3_bind_int(st, 1, where.hive);
    BindText(st, 2, Folded(where.path));
    BindText(st, 3, Folded(name));
    if (sqlite3_step(st) == SQLITE_ROW) result = ColumnValue(st);
  });
  return result;
}

uint32_t QueryValue(const Key& key, std::u16string_view name, uint32_t* type, uint8_t* data,
                    uint32_t* size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  if (const uint32_t status = OpenKey(key.hive, key.path, nullptr); status != ERROR_SUCCESS)
    return status;
  const auto value = GetValue(key, name);
  if (!value) return ERROR_FILE_NOT_FOUND;
  if (type) *type = value->type;
  const auto needed = static_cast<uint32_t>(value->data.size());
  if (!size) return ERROR_SUCCESS;
  if (!data) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed) std::memcpy(data, value->data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

uint32_t SetValue(const Key& key, std::u16string_view name, uint32_t type,
                  std::span<const uint8_t> data) {
  const PhysicalKey where = Physical(key.hive, key.path);
  uint32_t status = ERROR_SUCCESS;
  const bool ok = platform_store::InWriteTransaction([&](sqlite3* db) {
    if (!KeyExists(db, where.hive, where.path)) {
      status = ERROR_FILE_NOT_FOUND;
      return false;
    }
    Statement st(db,
                 "INSERT INTO reg_values(hive, key, folded, name, type, data) VALUES(?,?,?,?,?,?)"
                 " ON CONFLICT(hive, key, folded) DO UPDATE SET type=excluded.type,"
                 " data=excluded.data");
    sqlite3_bind_int(st, 1, where.hive);
    BindText(st, 2, Folded(where.path));
    BindText(st, 3, Folded(name));
    BindText(st, 4, text::ToUtf8(name));
    sqlite3_bind_int64(st, 5, type);
    sqlite3_bind_blob(st, 6, data.empty() ? "" : static_cast<const void*>(data.data()),
                      static_cast<int>(data.size()), SQLITE_TRANSIENT);
    return sqlite3_step(st) == SQLITE_DONE;
  });
  if (!ok && status == ERROR_SUCCESS) status = FailedWriteStatus(ERROR_ACCESS_DENIED);
  return status;
}

uint32_t DeleteValue(const Key& key, std::u16string_view name) {
  const PhysicalKey where = Physical(key.hive, key.path);
  bool removed = false;
  const bool done = platform_store::InWriteTransaction([&](sqlite3* db) {
    Statement st(db, "DELETE FROM reg_values WHERE hive=? AND key=? AND folded=?");
    sqlite3_bind_int(st, 1, where.hive);
    BindText(st, 2, Folded(where.path));
    BindText(st, 3, Folded(name));
    if (sqlite3_step(st) != SQLITE_DONE) return false;
    removed = sqlite3_changes(db) > 0;
    return true;
  });
  if (!done) return FailedWriteStatus(ERROR_FILE_NOT_FOUND);
  return removed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

namespace {

uint32_t DeleteKeyImpl(Hive hive, std::u16string_view path, bool tree) {
  const std::u16string normal = NormalisePath(path);
  if (normal.empty()) return ERROR_ACCESS_DENIED;
  const PhysicalKey where = Physical(hive, normal);
  uint32_t status = ERROR_SUCCESS;
  const bool done = platform_store::InWriteTransaction([&](sqlite3* db) {
    if (!KeyExists(db, where.hive, where.path)) {
      status = ERROR_FILE_NOT_FOUND;
      return false;
    }
    const std::string folded = Folded(where.path);
    const std::string below = folded + "\\";
    if (!tree) {
      Statement children(db, "SELECT 1 FROM reg_keys WHERE hive=? AND parent=?");
      sqlite3_bind_int(children, 1, where.hive);
      BindText(children, 2, folded);
      if (sqlite3_step(children) == SQLITE_ROW) {
        status = ERROR_ACCESS_DENIED;
        return false;
      }
    }
    for (const char* sql :
         {"DELETE FROM reg_keys WHERE hive=?1 AND (path=?2 OR substr(path,1,length(?3))=?3)",
          "DELETE FROM reg_values WHERE hive=?1 AND (key=?2 OR substr(key,1,length(?3))=?3)"}) {
      Statement st(db, sql);
      sqlite3_bind_int(st, 1, where.hive);
      BindText(st, 2, folded);
      BindText(st, 3, below);
      if (sqlite3_step(st) != SQLITE_DONE) {
        status = ERROR_ACCESS_DENIED;
        return false;
      }
    }
    return true;
  });
  // A transaction that could not start or commit deleted nothing.
  if (!done && status == ERROR_SUCCESS) status = FailedWriteStatus(ERROR_WRITE_FAULT);
  return status;
}

}  // namespace

uint32_t DeleteKey(Hive hive, std::u16string_view path) { return DeleteKeyImpl(hive, path, false); }
uint32_t DeleteTree(Hive hive, std::u16string_view path) { return DeleteKeyImpl(hive, path, true); }

namespace {

// Calls `found` with the names of the subkeys of `key` in EnumKey's order,
// from `first` on and at most `count` of them, read in one pass; false when
// there is no database to read.
bool ReadSubKeys(const Key& key, uint32_t first, int64_t count,
                 const std::function<void(std::u16string)>& found) {
  const PhysicalKey where = Physical(key.hive, key.path);
  bool read = false;
  platform_store::WithDatabase([&](sqlite3* db) {
    if (!db) return;
    read = true;
    Statement st(db,
                 "SELECT display FROM reg_keys WHERE hive=? AND parent=? AND path<>''"
                 " ORDER BY path LIMIT ? OFFSET ?");
    if (!st.ok()) return;
    sqlite3_bind_int(st, 1, where.hive);
    BindText(st, 2, Folded(where.path));
    sqlite3_bind_int64(st, 3, count);
    sqlite3_bind_int64(st, 4, first);
    while (sqlite3_step(st) == SQLITE_ROW) {
      found(LastComponent(ColumnText(st, 0)));
    }
  });
  return read;
}

}  // namespace

uint32_t EnumKey(const Key& key, uint32_t index, std::u16string* name) {
  uint32_t status = ERROR_NO_MORE_ITEMS;
  const bool read = ReadSubKeys(key, index, 1, [&](std::u16string found) {
    if (name) *name = std::move(found);
    status = ERROR_SUCCESS;
  });
  return read ? status : NoDatabaseStatus();
}

// Read in one pass: asking for the names index by index costs a scan up to
// each index, which grows with the square of their count (a queue's stuck
// jobs are counted at every GetPrinter).
std::vector<std::u16string> SubKeys(const Key& key) {
  std::vector<std::u16string> names;
  ReadSubKeys(key, 0, -1, [&](std::u16string found) { names.push_back(std::move(found)); });
  return names;
}

uint32_t EnumValue(const Key& key, uint32_t index, Value* value) {
  const PhysicalKey where = Physical(key.hive, key.path);
  uint32_t status = ERROR_NO_MORE_ITEMS;
  platform_store::WithDatabase([&](sqlite3* db) {
    if (!db) {
      status = NoDatabaseStatus();
      return;
    }
    Statement st(db,
                 "SELECT name, type, data FROM reg_values WHERE hive=? AND key=?"
                 " ORDER BY id LIMIT 1 OFFSET ?");
    if (!st.ok()) return;
    sqlite3_bind_int(st, 1, where.hive);
    BindText(st, 2, Folded(where.path));
    sqlite3_bind_int64(st, 3, index);
    if (sqlite3_step(st) != SQLITE_ROW) return;
    if (value) *value = ColumnValue(st);
    status = ERROR_SUCCESS;
  });
  return status;
}

std::optional<std::string> UnreadableDatabase() {
  int result = SQLITE_OK;
  platform_store::WithDatabase([&](sqlite3*) { result = platform_store::OpenResult(); });
  if (result == SQLITE_OK) return std::nullopt;
  const int primary = result & 0xFF;
  const std::string why = primary == SQLITE_NOTADB    ? "not a database"
                          : primary == SQLITE_CORRUPT ? "the database is damaged"
                                                      : sqlite3_errstr(result);
  return platform_store::CurrentDatabasePath() + " cannot be read: " + why;
}

std::u16string StringFromData(std::span<const uint8_t> data) {
  return text::TextFromUtf16Le(data, text::Utf16End::AtNul);
}

std::vector<uint8_t> DataFromString(std::u16string_view text) {
  std::vector<uint8_t> data = text::Utf16LeBytes(text);
  sys::AppendLE16(data, 0);  // the terminator
  return data;
}

std::optional<std::u16string> GetString(const Key& key, std::u16string_view name) {
  const auto value = GetValue(key, name);
  if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return std::nullopt;
  return StringFromData(value->data);
}

std::optional<uint32_t> GetDword(const Key& key, std::u16string_view name) {
  const auto value = GetValue(key, name);
  if (!value || value->type != REG_DWORD || value->data.size() != 4) return std::nullopt;
  return sys::LoadLE32(value->data.data());
}

uint32_t SetString(const Key& key, std::u16string_view name, std::u16string_view value,
                   uint32_t type) {
  return SetValue(key, name, type, DataFromString(value));
}

uint32_t SetDword(const Key& key, std::u16string_view name, uint32_t value) {
  uint8_t data[4];
  sys::StoreLE32(data, value);
  return SetValue(key, name, REG_DWORD, data);
}

uint32_t SetMultiString(const Key& key, std::u16string_view name,
                        const std::vector<std::u16string>& values) {
  std::vector<uint8_t> data;
  for (const auto& v : values) {
    const auto part = DataFromString(v);
    data.insert(data.end(), part.begin(), part.end());
  }
  data.push_back(0);
  data.push_back(0);
  return SetValue(key, name, REG_MULTI_SZ, data);
}

}  // namespace qvk::reg
