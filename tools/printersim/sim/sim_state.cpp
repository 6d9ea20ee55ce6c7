/*
 * Keeps the simulated printer's state as text keys and values, in memory and, when a path is set,
 * in a "key = value" file that can be edited while the simulator runs. Reads go through Get, which
 * first lays the file over fresh defaults; changes go through Put, Erase or Count, which refresh,
 * alter the values under mutex_, release it and then call Save. The typed accessors sit on top and
 * convert between bytes and hex text. SetNamed checks fields given by name and SetNamedFields
 * applies several as one change. Fault knobs are stored as text too: ParseFault reads them,
 * FaultKnob::Value writes them back, and TakeFault counts requests to decide when one acts.
 */
#include "tools/printersim/sim/sim_state.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/printerport/packets/command_packet.h"
#include "common/printerport/packets/settings_groups.h"
#include "platform/system/byte_order.h"
#include "platform/text/text.h"
#include "tools/printersim/sim/sim_card.h"

namespace qvk::printersim {
namespace {

// The extra one is the status area, which Defaults() adds beside the settings groups; SetBlock's
// limit relies on this count.
static_assert(kFreshBlocks == printerport::kBlockGroups.size() + 1);

// The casts matter: isspace is undefined for a negative char. Text of blanks alone gives an empty
// string.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// A plain information block: ribbon code 0 (YMCK, the ribbon of the queue's
// default settings and one the driver supports) at byte 10, a duplex unit
// (byte 14 bit 0), accepted ribbons 0x0000000F at bytes 20-23, laminator 0 at 33.
std::vector<uint8_t> DefaultInfo() {
  // 48 bytes is above kInfoMinimum, so setting a named field on a default block never has to
  // lengthen it.
  std::vector<uint8_t> info(48, 0);
  info[0] = 'Q';
  info[1] = 'V';
  info[2] = 'K';
  info[10] = 0;
  info[14] = 0x01;
  info[20] = 0x0F;
  return info;
}

// Where the named fields live: in the information block, and in the data of
// the card input reply (whose data starts at reply byte 22).
constexpr size_t kInfoMinimum = 40;
constexpr size_t kRibbonByte = 10;
constexpr size_t kDuplexByte = 14;
// First of four bytes, least significant first: 0F 00 00 00 is the mask 0x0000000F.
constexpr size_t kRibbonMaskByte = 20;
constexpr size_t kLaminatorByte = 33;
constexpr char kCardInputCode[] = "1C020200";
// An index into the stored block, not the reply: reply byte 23 is data byte 1.
constexpr size_t kCardInputDataByte = 23 - 22;

// The counters of the maintenance brackets and commits.
constexpr std::string_view kCounters[] = {"begins", "ends", "commits"};
// An array, so std::size counts the terminating zero; code that strips the prefix subtracts 1.
constexpr char kFaultPrefix[] = "fault.";
constexpr char kSeenPrefix[] = "seen.";        // a fault kind's requests since its knob was set
constexpr char kQuietUntil[] = "quiet-until";  // ms since the epoch

// Request kinds a fault can be bound to, beside a packet's code.
constexpr std::string_view kFaultKinds[] = {
    "status", "read",   "write",    "cleaning", "clear",          "restore", "begin",
    "end",    "commit", "password", "customer", "customer-write", "card",    "any",
    "query"};

// Exactly eight digits with no spaces, unlike ParseHex, because the text becomes part of a key
// that is looked up literally.
bool IsCodeHex(std::string_view text) {
  return text.size() == 8 &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(uint8_t(c)); });
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The keys whose values are hex bytes.
bool IsHexKey(std::string_view key) {
  // ParseFile relies on this both to check the value and to upper-case what follows the key's dot.
  return key == "info" || key == "cleaning" || key == "customer" || key.starts_with("block.") ||
         key.starts_with("reply.") || key.starts_with("factory.");
}

// The system clock rather than a steady one, because the time is stored in the state and must
// still mean the same after a restart or in another process.
uint64_t WallClockMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

// Takes decimal, 0x hex or leading-zero octal, as strtoull does with base 0: "0x10" is 16 and
// "010" is 8. Empty text, trailing characters and values above max give nullopt.
std::optional<uint32_t> ParseNumber(std::string_view text, uint32_t max) {
  const std::string copy(text);
  // strtoull would accept a sign and wrap "-1" round to a huge value instead of failing.
  if (copy.empty() || copy[0] == '-' || copy[0] == '+') return std::nullopt;
  char* end = nullptr;
  // strtoull reports overflow only through errno and never clears it, so an older error would
  // otherwise be taken for this one.
  errno = 0;
  const unsigned long long value = std::strtoull(copy.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || value > max) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace

// White space is skipped wherever it stands, so "1C02" and "1C 02" give the same two bytes. Empty
// text is a valid empty list; an odd number of digits or any other character gives nullopt.
std::optional<std::vector<uint8_t>> ParseHex(std::string_view text) {
  std::vector<uint8_t> out;
  // The first digit of a pair waiting for its second, or -1 between pairs: for "1C", 1 waits, then
  // C makes 1 << 4 | 12 = 0x1C.
  int high = -1;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    const int v =
        std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) return std::nullopt;
  return out;
}

// Upper case with one space between bytes. Code that builds a key from it removes the spaces, so
// keys and values differ in form.
std::string FormatHex(std::span<const uint8_t> bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xF];
  }
  return out;
}

// Gives the eight-digit form that follows "block." in a key, so Defaults() and lookups by code
// agree.
std::string GroupReadCode(uint64_t group) {
  std::string hex = FormatHex(printerport::MakeCommandCode(group, printerport::kGroupRead));
  std::erase(hex, ' ');
  return hex;
}

// A fresh printer: the information block, every settings group at its size
// in zero bytes, a ready status area, no cleaning records, no customer
// characters.
SimState SimState::Defaults() {
  SimState s;
  s.values_["credential"] = "qerlo";
  s.values_["mode"] = "answer";
  s.values_["info"] = FormatHex(DefaultInfo());
  for (const printerport::BlockGroup& group : printerport::kBlockGroups) {
    s.values_["block." + GroupReadCode(group.bit)] = FormatHex(std::vector<uint8_t>(group.size, 0));
  }
  s.values_[std::string("block.") + kStatusCode] =
      FormatHex(std::span<const uint8_t>(kReadyStatusArea));
  s.values_["cleaning"] = FormatHex(std::vector<uint8_t>(printerport::kCleaningSize, 0));
  s.values_["customer"] = FormatHex(std::vector<uint8_t>(kCustomerSize, 0));
  return s;
}

// The mutex is not copied: the new object has its own, and only the source needs locking while its
// values are read.
SimState::SimState(const SimState& other) {
  std::lock_guard lock(other.mutex_);
  path_ = other.path_;
  values_ = other.values_;
}

// scoped_lock takes both mutexes without risking a deadlock when two threads assign in opposite
// directions. The self check keeps it from being given the same mutex twice.
SimState& SimState::operator=(const SimState& other) {
  if (this != &other) {
    std::scoped_lock lock(mutex_, other.mutex_);
    path_ = other.path_;
    values_ = other.values_;
  }
  return *this;
}

// Lays the file's lines over what *values already holds, so a key the file lacks keeps its value
// and a repeated key takes the last line. On failure the earlier lines have already been applied,
// so the caller must discard *values.
bool SimState::ParseFile(const std::filesystem::path& path, Values* values, std::string* error) {
  std::error_code ec;
  std::ifstream in(path);
  // The regular-file test is needed beside the stream's own state, since on Linux a directory can
  // be opened as a stream.
  if (!std::filesystem::is_regular_file(path, ec) || !in) {
    *error = "cannot read the state file " + path.string();
    return false;
  }
  std::string line;
  // Blank and comment lines are counted too, so that the number in an error matches the file.
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    // Only the first '=' separates, so a value may itself contain one.
    const size_t eq = trimmed.find('=');
    if (eq == std::string::npos) {
      *error = path.string() + ":" + std::to_string(number) + ": expected key = value";
      return false;
    }
    std::string key = Trim(trimmed.substr(0, eq));
    std::string value = Trim(trimmed.substr(eq + 1));
    const std::string where = path.string() + ":" + std::to_string(number) + ": ";
    const bool hex = IsHexKey(key);
    // After "reply." the key is itself a request in hex, so both sides of the line are checked; 6
    // is the length of that prefix.
    if (hex && (!ParseHex(value) || (key.starts_with("reply.") && !ParseHex(key.substr(6))))) {
      *error = where + "not hex bytes";
      return false;
    }
    if (key == "mode" && value != "answer" && value != "silent" && value != "close") {
      *error = where + "mode is answer, silent or close";
      return false;
    }
    // Parsed only to check it. The text is stored as written and parsed again by TakeFault when a
    // request comes.
    if (key.starts_with(kFaultPrefix) &&
        !ParseFault(std::string_view(key).substr(std::size(kFaultPrefix) - 1), value, error)) {
      *error = where + *error;
      return false;
    }
    // The codes after a key's prefix are upper case, as the printer looks
    // them up; the prefix and the named fault kinds are not.
    if (const size_t dot = key.find('.');
        dot != std::string::npos && (hex || IsCodeHex(key.substr(dot + 1)))) {
      // "block.1c020200" becomes "block.1C020200", while "fault.read" stays as it is because
      // "read" is not a code.
      key = key.substr(0, dot + 1) + Upper(key.substr(dot + 1));
    }
    (*values)[std::move(key)] = std::move(value);
  }
  return true;
}

// A missing file is created with the defaults; an existing one is read but not rewritten. The path
// is set before Save, which without one would report success and write nothing.
std::optional<SimState> SimState::Load(const std::filesystem::path& path, std::string* error) {
  SimState state = Defaults();
  state.path_ = path;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    if (!state.Save()) {
      *error = "cannot write the state file " + path.string();
      return std::nullopt;
    }
    return state;
  }
  if (!ParseFile(path, &state.values_, error)) return std::nullopt;
  return state;
}

// The caller holds mutex_. Starting from the defaults means that a key removed from the file goes
// back to its default, or disappears if it has none.
void SimState::RefreshLocked() const {
  // Read every time: a file's time stamps are too coarse to tell two quick
  // changes apart, and the file is small.
  if (path_.empty()) return;
  Values fresh = Defaults().values_;
  std::string error;
  // Values are replaced only after the whole file has parsed, so a file caught with a bad line
  // leaves the last good state in use.
  if (ParseFile(path_, &fresh, &error)) values_ = std::move(fresh);
}

// Writes the complete state, not a single change. It locks mutex_ itself, so callers leave their
// own locked scope first. Without a path there is nothing to write, and that counts as success.
bool SimState::Save() const {
  std::lock_guard lock(mutex_);
  if (path_.empty()) return true;
  std::ostringstream out;
  out << "# printersim state\n";
  for (const auto& [key, value] : values_) out << key << " = " << value << "\n";
  // A name of this process's own: another process may save the same file.
  const auto temporary = path_.string() + ".new" + std::to_string(::getpid());
  bool written = false;
  {
    // The inner scope closes the file before it is renamed, and the flush brings out a write
    // error, such as a full disk, while it can still be noticed.
    std::ofstream file(temporary, std::ios::trunc);
    written = file && (file << out.str()) && file.flush();
  }
  std::error_code ec;
  // On POSIX the rename replaces the old file in one step, so a process reading it meanwhile sees
  // the old contents or the new, not half of them.
  if (written) std::filesystem::rename(temporary, path_, ec);
  const bool saved = written && !ec;
  // The result is already kept in saved, because remove overwrites ec.
  if (!saved) std::filesystem::remove(temporary, ec);  // nothing left beside the file
  return saved;
}

// An edit to the file shows at the next call. The value is returned as a copy, since a later
// refresh replaces the values.
std::string SimState::Get(std::string_view key, std::string_view fallback) const {
  std::lock_guard lock(mutex_);
  RefreshLocked();
  const auto it = values_.find(key);
  return it == values_.end() ? std::string(fallback) : it->second;
}

// The refresh before the change picks up edits made to the file in the meantime, which Save would
// otherwise overwrite with older values.
void SimState::Put(std::string key, std::string value) {
  {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    values_[std::move(key)] = std::move(value);
  }
  Save();
}

void SimState::Erase(std::string_view key) {
  {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    const auto it = values_.find(key);
    // Nothing changed, so the file is not written.
    if (it == values_.end()) return;
    values_.erase(it);
  }
  Save();
}

// A missing or unreadable counter counts as 0, so the first call stores and returns 1.
uint32_t SimState::Count(std::string_view counter) {
  uint32_t count = 0;
  {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    std::string& value = values_[std::string(counter)];
    count = ParseNumber(value, UINT32_MAX).value_or(0) + 1;
    value = std::to_string(count);
  }
  Save();
  return count;
}

// The kinds are all names for one request, in order of priority. Each kind with a knob has its
// count advanced, even after an earlier kind was found due, so that its occurrences stay right;
// the first one due is returned.
std::optional<FaultKnob> SimState::TakeFault(std::span<const std::string> kinds) {
  std::optional<FaultKnob> due;
  bool counted = false;
  {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    for (const std::string& kind : kinds) {
      const auto knob_value = values_.find(kFaultPrefix + kind);
      if (knob_value == values_.end()) continue;
      std::string error;
      const auto knob = ParseFault(kind, knob_value->second, &error);
      if (!knob) continue;
      std::string& seen = values_[kSeenPrefix + kind];
      const uint32_t n = ParseNumber(seen, UINT32_MAX).value_or(0) + 1;
      seen = std::to_string(n);
      counted = true;
      // With "@2" only the second request hits, with "@2+" the second and all later ones, and an
      // occurrence of 0 hits each time.
      const bool hit =
          knob->occurrence == 0 || n == knob->occurrence || (knob->onward && n > knob->occurrence);
      if (hit && !due) due = knob;
    }
  }
  // Requests that no knob watches cause no write to the file.
  if (counted) Save();
  return due;
}

void SimState::QuietQueriesFor(uint32_t seconds) {
  // Widened before multiplying: 5,000,000 seconds is 5,000,000,000 ms, more than 32 bits hold.
  // Zero seconds ends the quiet at once, as QueriesQuiet wants a time still to come.
  Put(kQuietUntil, std::to_string(WallClockMs() + uint64_t{seconds} * 1000));
}

bool SimState::QueriesQuiet() const {
  const std::string until = Get(kQuietUntil, "0");
  return std::strtoull(until.c_str(), nullptr, 10) > WallClockMs();
}

// A size of 0 accepts any length. Otherwise longer input is refused and shorter input is filled up
// with zero bytes, so the stored field has exactly that size.
bool SimState::PutHexField(std::string_view key, std::string_view value, size_t size,
                           std::string* error) {
  auto bytes = ParseHex(value);
  if (!bytes || (size && bytes->size() > size)) {
    *error = std::string(key) + " takes " +
             (size ? "at most " + std::to_string(size) + " hex bytes" : std::string("hex bytes"));
    return false;
  }
  if (size) bytes->resize(size, 0);
  // Blocks go through SetBlock so that the limit on their number holds here too.
  if (key.starts_with("block.")) {
    if (!SetBlock(key.substr(6), std::move(*bytes))) {
      *error = "no room for another block: the state holds " + std::to_string(kMaxBlocks);
      return false;
    }
    return true;
  }
  Put(std::string(key), FormatHex(*bytes));
  return true;
}

std::string SimState::credential() const { return Get("credential", "qerlo"); }

// Text other than "silent" or "close" counts as answer.
ReplyMode SimState::mode() const {
  const std::string mode = Get("mode", "answer");
  return mode == "silent"  ? ReplyMode::Silent
         : mode == "close" ? ReplyMode::Close
                           : ReplyMode::Answer;
}

std::vector<uint8_t> SimState::info() const {
  return ParseHex(Get("info", "")).value_or(std::vector<uint8_t>{});
}

// The fallback "\x01" is not hex, so it cannot be a valid stored value. It tells a missing block
// (nullopt) from one that is present but empty (an empty list).
std::optional<std::vector<uint8_t>> SimState::Block(std::string_view code_hex) const {
  const std::string value = Get("block." + std::string(code_hex), "\x01");
  return value == "\x01" ? std::nullopt : ParseHex(value);
}

// The code is four bytes, most significant first. Both 0 and kStatusNoError mean that no error is
// reported, and an area too short to hold the code gives nullopt as well.
std::optional<uint32_t> SimState::ReportedError() const {
  const auto area = Block(kStatusCode);
  if (!area || area->size() < kStatusErrorByte + 4) return std::nullopt;
  const uint32_t code = sys::LoadBE32(area->data() + kStatusErrorByte);
  if (code == 0 || code == kStatusNoError) return std::nullopt;
  return code;
}

std::optional<std::vector<uint8_t>> SimState::ExactReply(std::span<const uint8_t> request) const {
  // The request's bytes form the key: 1C 02 is looked up as "reply.1C02", in the upper case that
  // ParseFile gives to codes.
  std::string key = "reply." + FormatHex(request);
  std::erase(key, ' ');
  const std::string value = Get(key, "\x01");
  return value == "\x01" ? std::nullopt : ParseHex(value);
}

void SimState::SetMode(ReplyMode mode) {
  Put("mode", mode == ReplyMode::Silent ? "silent" : mode == ReplyMode::Close ? "close" : "answer");
}
void SimState::SetInfo(std::vector<uint8_t> info) { Put("info", FormatHex(info)); }
std::vector<uint8_t> SimState::cleaning() const {
  return ParseHex(Get("cleaning", "")).value_or(std::vector<uint8_t>{});
}
void SimState::SetCleaning(std::vector<uint8_t> cleaning) { Put("cleaning", FormatHex(cleaning)); }
std::vector<uint8_t> SimState::customer() const {
  return ParseHex(Get("customer", "")).value_or(std::vector<uint8_t>{});
}
void SimState::SetCustomer(std::vector<uint8_t> customer) { Put("customer", FormatHex(customer)); }

// Looks for an explicit factory.CODE first, then the block a fresh printer has, then gives an
// empty list. The block's current contents play no part.
std::vector<uint8_t> SimState::FactoryBlock(std::string_view code_hex) const {
  const std::string code(code_hex);
  const std::string fresh = Defaults().Get("block." + code, "");
  return ParseHex(Get("factory." + code, fresh)).value_or(std::vector<uint8_t>{});
}
// Replacing a block that exists is always allowed; only a new code is checked against the limit.
bool SimState::SetBlock(std::string_view code_hex, std::vector<uint8_t> data) {
  std::string key = "block." + std::string(code_hex);
  {
    std::lock_guard lock(mutex_);
    if (!values_.contains(key)) {
      size_t held = 0;
      // Keys are in sorted order, so the blocks stand together and the walk can stop at the first
      // other key.
      for (auto it = values_.lower_bound("block.");
           it != values_.end() && it->first.starts_with("block."); ++it) {
        ++held;
      }
      // The fresh printer's own blocks come on top, so they do not use up the kMaxBlocks
      // allowance.
      if (held >= kMaxBlocks + kFreshBlocks) return false;
    }
  }
  Put(std::move(key), FormatHex(data));
  return true;
}
void SimState::SetExactReply(std::span<const uint8_t> request, std::vector<uint8_t> reply) {
  std::string key = "reply." + FormatHex(request);
  std::erase(key, ' ');
  Put(std::move(key), FormatHex(reply));
}

std::string StatusErrorName(uint32_t error) {
  for (const printerport::PrinterStatus& status : printerport::kPrinterStatuses) {
    if (status.code == error) return std::string(status.name);
  }
  char text[24];
  // "error 0x" and eight digits take 16 characters and the terminator, well within the buffer.
  std::snprintf(text, sizeof text, "error 0x%08X", error);
  return text;
}

// Keys with their own format are handled first, each returning from its branch. What falls through
// to the end is a plain number: the card or a field of the information block. On false, *error
// holds the reason.
bool SimState::SetNamed(std::string_view key, std::string_view value, std::string* error) {
  if (key.starts_with("card.") || key.starts_with("encoder.")) {
    return SimCard::SetField(*this, key, value, error);
  }
  if (key == "mode") {
    if (value != "answer" && value != "silent" && value != "close") {
      *error = "mode is answer, silent or close";
      return false;
    }
    Put("mode", std::string(value));
    return true;
  }
  if (key == "credential" || key == kHardwareIdKey) {
    Put(std::string(key), std::string(value));
    return true;
  }
  if (key == kDeviceIdKey) {
    // The two bytes added here count toward the reply's limit along with the text.
    if (value.size() + 2 > kMaxDeviceIdReply) {
      *error = "a device ID is at most 65533 bytes";
      return false;
    }
    Put(std::string(key), std::string(value));
    return true;
  }
  // A known name is tried first, then hex bytes.
  if (key == "status") {
    for (const printerport::PrinterStatus& status : printerport::kPrinterStatuses) {
      if (status.name != value) continue;
      // Starts from the ready area and replaces only the error code, so the other status bytes
      // stay those of a ready printer.
      std::vector<uint8_t> area(std::begin(kReadyStatusArea), std::end(kReadyStatusArea));
      sys::StoreBE32(&area[kStatusErrorByte], status.code);
      return PutHexField(std::string("block.") + kStatusCode, FormatHex(area), kStatusAreaSize,
                         error);
    }
    if (PutHexField(std::string("block.") + kStatusCode, value, kStatusAreaSize, error)) return true;
    *error = "status takes at most " + std::to_string(kStatusAreaSize) + " hex bytes or a name:";
    for (const printerport::PrinterStatus& status : printerport::kPrinterStatuses) {
      *error += " " + std::string(status.name);
    }
    return false;
  }
  if (key == "customer") return PutHexField(key, value, kCustomerSize, error);
  if (key == "cleaning") return PutHexField(key, value, 0, error);
  for (const std::string_view prefix : {"block.", "factory."}) {
    if (!key.starts_with(prefix)) continue;
    if (!IsCodeHex(key.substr(prefix.size()))) {
      *error = std::string(prefix) + "CODE takes a code of 8 hex digits";
      return false;
    }
    // Block and FactoryBlock look codes up exactly as given, so they are stored in upper case.
    return PutHexField(std::string(prefix) + Upper(key.substr(prefix.size())), value, 0, error);
  }
  if (key.starts_with(kFaultPrefix)) {
    std::string kind(key.substr(std::size(kFaultPrefix) - 1));
    if (IsCodeHex(kind)) kind = Upper(kind);
    Erase(kSeenPrefix + kind);  // occurrences count from now
    if (value.empty() || value == "none") {
      Erase(kFaultPrefix + kind);
      return true;
    }
    const auto knob = ParseFault(kind, value, error);
    if (!knob) return false;
    // Stores the knob in its normal form: "delay:0x10@2" is kept as "delay:16@2".
    Put(kFaultPrefix + kind, knob->Value());
    return true;
  }
  if (std::ranges::find(kCounters, key) != std::end(kCounters)) {
    const auto number = ParseNumber(value, UINT32_MAX);
    if (!number) {
      *error = "bad value for " + std::string(key) + ": " + std::string(value);
      return false;
    }
    Put(std::string(key), std::to_string(*number));
    return true;
  }
  if (key == kReadPaceKey) {
    // Empty, "none" and 0 all end as 0, which removes the key instead of storing a zero.
    const auto pace = value.empty() || value == "none" ? std::optional<uint32_t>(0)
                                                       : ParseNumber(value, UINT32_MAX);
    if (!pace) {
      *error = "read.kbps takes kB a second, or none";
      return false;
    }
    if (*pace == 0) {
      Erase(kReadPaceKey);
    } else {
      Put(kReadPaceKey, std::to_string(*pace));
    }
    return true;
  }
  if (key == "password") {
    if (!SetPassword(value)) {
      *error = "a password is at most 6 characters from '!' to '~'";
      return false;
    }
    return true;
  }
  // The ribbon mask may use all 32 bits; the other numbers left are single bytes, and duplex a
  // single bit. The number is parsed before the key is known, so an unknown key with a bad number
  // reports the number.
  const bool mask = key == "ribbons";
  const auto number = ParseNumber(value, mask ? 0xFFFFFFFFu : 0xFFu);
  if (!number || (key == "duplex" && *number > 1)) {
    *error = "bad value for " + std::string(key) + ": " + std::string(value);
    return false;
  }
  if (key == "card") {
    std::vector<uint8_t> data = Block(kCardInputCode).value_or(std::vector<uint8_t>{});
    // A missing or short block grows to two bytes, just enough to hold the card byte; a longer one
    // keeps its other data.
    if (data.size() <= kCardInputDataByte) data.resize(kCardInputDataByte + 1, 0);
    data[kCardInputDataByte] = static_cast<uint8_t>(*number);
    if (!SetBlock(kCardInputCode, std::move(data))) {
      *error = "no room for another block: the state holds " + std::to_string(kMaxBlocks);
      return false;
    }
    return true;
  }
  // Works on a copy that is stored only after a field has matched, so an unknown key changes
  // nothing.
  std::vector<uint8_t> block = info();
  if (block.size() < kInfoMinimum) block.resize(kInfoMinimum, 0);
  if (key == "ribbon") {
    block[kRibbonByte] = static_cast<uint8_t>(*number);
  } else if (key == "duplex") {
    // Only bit 0 belongs to the duplex unit; the other seven are kept, so 0x05 with duplex 0
    // becomes 0x04.
    block[kDuplexByte] = static_cast<uint8_t>((block[kDuplexByte] & ~1u) | *number);
  } else if (mask) {
    sys::StoreLE32(&block[kRibbonMaskByte], static_cast<uint32_t>(*number));
  } else if (key == "laminator") {
    block[kLaminatorByte] = static_cast<uint8_t>(*number);
  } else {
    *error = "unknown field " + std::string(key) +
             " (ribbon, ribbons, duplex, laminator, card, mode, credential, password, status, "
             "customer, cleaning, block.CODE, factory.CODE, begins, ends, commits, fault.KIND, "
             "card.FIELD, encoder.reply, read.kbps)";
    return false;
  }
  SetInfo(std::move(block));
  return true;
}

// Applies all the fields or none. A later field works on the result of the earlier ones, and the
// file is written once at the end.
SimState::SetResult SimState::SetNamedFields(
    std::span<const std::pair<std::string_view, std::string_view>> fields, std::string* error) {
  // Tried on a copy that is not saved, so that a bad field leaves the file
  // as it was; the copy starts from what the file holds now.
  {
    std::lock_guard lock(mutex_);
    RefreshLocked();
  }
  SimState trial = *this;
  // Without a path the copy's refreshes and saves do nothing, so its changes build up in memory
  // and are not replaced from the file.
  trial.path_.clear();
  for (const auto& [key, value] : fields) {
    if (!trial.SetNamed(key, value, error)) return SetResult::BadField;
  }
  {
    std::lock_guard lock(mutex_);
    // Only the values are taken over, as the copy's path is empty.
    values_ = trial.values_;
  }
  if (!Save()) {
    *error = "cannot write the state file " + path_.string();
    return SetResult::NotSaved;
  }
  return SetResult::Set;
}

uint64_t SimState::ReadPaceBytesPerSecond() const {
  // A missing pace gives 0. The product is formed in 64 bits because a large 32-bit pace times the
  // unit could overflow.
  return uint64_t{ParseNumber(Get(kReadPaceKey, ""), UINT32_MAX).value_or(0)} * kReadPaceUnitBytes;
}

std::string SimState::password() const { return Get("password", ""); }

bool SimState::SetPassword(std::string_view password) {
  if (password.size() > kMaxPasswordBytes) return false;
  for (const char c : password) {
    // The range leaves out the space and everything outside printable ASCII. An empty password
    // passes.
    if (c < '!' || c > '~') return false;
  }
  Put("password", std::string(password));
  return true;
}

std::string SimState::DescribeNamed() const {
  std::vector<uint8_t> block = info();
  // Lengthens only the local copy, so that the fixed offsets below can be read even from a short
  // block.
  if (block.size() < kInfoMinimum) block.resize(kInfoMinimum, 0);
  const std::vector<uint8_t> card = Block(kCardInputCode).value_or(std::vector<uint8_t>{});
  const uint32_t ribbons = sys::LoadLE32(&block[kRibbonMaskByte]);
  char mask_text[16];
  std::snprintf(mask_text, sizeof mask_text, "0x%08X", ribbons);
  std::ostringstream out;
  out << "ribbon = " << int{block[kRibbonByte]} << "\n"
      << "ribbons = " << mask_text << "\n"
      << "duplex = " << (block[kDuplexByte] & 1) << "\n"
      << "laminator = " << int{block[kLaminatorByte]} << "\n"
      << "card = " << (card.size() > kCardInputDataByte ? int{card[kCardInputDataByte]} : 0) << "\n"
      << "mode = " << Get("mode", "answer") << "\n"
      << "password = " << password() << "\n"
      << "status = " << FormatHex(Block(kStatusCode).value_or(std::vector<uint8_t>{})) << "\n"
      << "customer = " << FormatHex(customer()) << "\n";
  for (const std::string_view counter : kCounters) {
    out << counter << " = " << Get(counter, "0") << "\n";
  }
  out << SimCard::DescribeFields(*this);
  if (const std::string pace = Get(kReadPaceKey, ""); !pace.empty()) {
    out << kReadPaceKey << " = " << pace << "\n";
  }
  // Locked only now, because the accessors used above each take the mutex themselves.
  std::lock_guard lock(mutex_);
  RefreshLocked();
  for (auto it = values_.lower_bound(kFaultPrefix);
       it != values_.end() && it->first.starts_with(kFaultPrefix); ++it) {
    out << it->first << " = " << it->second << "\n";
  }
  return out.str();
}

namespace {

// takesAmount says whether the action must be followed by ":N"; for the others an amount is an
// error.
struct ActionName {
  std::string_view name;
  FaultAction action;
  bool takesAmount;
};
// Read in both directions, by name in ParseFault and by action in FaultKnob::Value, so a new
// action needs a row here to be parsed and written back.
constexpr ActionName kActions[] = {
    {"refuse", FaultAction::Refuse, false}, {"silent", FaultAction::Silent, false},
    {"close", FaultAction::Close, false},   {"delay", FaultAction::Delay, true},
    {"cut", FaultAction::Cut, true},        {"head", FaultAction::Head, false},
    {"quiet", FaultAction::Quiet, true},
};

}  // namespace

// Reads ACTION, ACTION:AMOUNT and either with @N or @N+ after it. "cut:4@3+" gives the action Cut,
// amount 4, occurrence 3 and onward true: it acts on the third request and all that follow.
std::optional<FaultKnob> ParseFault(std::string_view kind, std::string_view value,
                                    std::string* error) {
  FaultKnob knob;
  if (!IsCodeHex(kind) && std::ranges::find(kFaultKinds, kind) == std::end(kFaultKinds)) {
    *error = "unknown fault kind " + std::string(kind) +
             " (a code of 8 hex digits, status, read, write, cleaning, clear, restore, begin, "
             "end, commit, password, customer, customer-write, card, any, query)";
    return std::nullopt;
  }
  knob.kind = IsCodeHex(kind) ? Upper(kind) : std::string(kind);
  const auto bad = [&] {
    *error = "bad fault " + std::string(value) +
             " (refuse, silent, close, delay:MS, cut:K, head or quiet:S, then @N or @N+)";
    return std::nullopt;
  };
  std::string_view action = value;
  if (const size_t at = value.find('@'); at != std::string_view::npos) {
    std::string_view occurrence = value.substr(at + 1);
    action = value.substr(0, at);
    knob.onward = occurrence.ends_with('+');
    if (knob.onward) occurrence.remove_suffix(1);
    const auto n = ParseNumber(occurrence, UINT32_MAX);
    // "@0" is refused because TakeFault reads an occurrence of 0 as every request.
    if (!n || *n == 0) return bad();
    knob.occurrence = *n;
  }
  const size_t colon = action.find(':');
  const std::string_view name = action.substr(0, colon);
  const auto found = std::ranges::find(kActions, name, &ActionName::name);
  // The amount must be there exactly when the action takes one, so both "delay" and "silent:5" are
  // bad.
  if (found == std::end(kActions) || found->takesAmount != (colon != std::string_view::npos)) {
    return bad();
  }
  knob.action = found->action;
  if (found->takesAmount) {
    const auto amount = ParseNumber(action.substr(colon + 1), UINT32_MAX);
    if (!amount) return bad();
    knob.amount = *amount;
  }
  return knob;
}

// The inverse of ParseFault, with numbers in decimal. An occurrence of 0 is written by leaving out
// the "@" part.
std::string FaultKnob::Value() const {
  const auto found = std::ranges::find(kActions, action, &ActionName::action);
  std::string text(found->name);
  if (found->takesAmount) text += ":" + std::to_string(amount);
  if (occurrence) text += "@" + std::to_string(occurrence) + (onward ? "+" : "");
  return text;
}

}  // namespace qvk::printersim
