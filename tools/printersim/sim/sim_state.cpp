#include "tools/printersim/sim/sim_state.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/system/byte_order.h"

namespace qvk::printersim {
namespace {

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
constexpr size_t kRibbonMaskByte = 20;
constexpr size_t kLaminatorByte = 33;
constexpr char kCardInputCode[] = "1C020200";
constexpr size_t kCardInputDataByte = 23 - 22;

std::optional<uint32_t> ParseNumber(std::string_view text, uint32_t max) {
  const std::string copy(text);
  if (copy.empty() || copy[0] == '-' || copy[0] == '+') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(copy.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || value > max) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace

std::optional<std::vector<uint8_t>> ParseHex(std::string_view text) {
  std::vector<uint8_t> out;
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

SimState SimState::Defaults() {
  SimState s;
  s.values_["credential"] = "qerlo";
  s.values_["mode"] = "answer";
  s.values_["info"] = FormatHex(DefaultInfo());
  return s;
}

SimState::SimState(const SimState& other) {
  std::lock_guard lock(other.mutex_);
  path_ = other.path_;
  values_ = other.values_;
}

SimState& SimState::operator=(const SimState& other) {
  if (this != &other) {
    std::scoped_lock lock(mutex_, other.mutex_);
    path_ = other.path_;
    values_ = other.values_;
  }
  return *this;
}

bool SimState::ParseFile(const std::filesystem::path& path, Values* values, std::string* error) {
  std::error_code ec;
  std::ifstream in(path);
  if (!std::filesystem::is_regular_file(path, ec) || !in) {
    *error = "cannot read the state file " + path.string();
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const size_t eq = trimmed.find('=');
    if (eq == std::string::npos) {
      *error = path.string() + ":" + std::to_string(number) + ": expected key = value";
      return false;
    }
    std::string key = Trim(trimmed.substr(0, eq));
    std::string value = Trim(trimmed.substr(eq + 1));
    const bool hex = key == "info" || key.starts_with("block.") || key.starts_with("reply.");
    if (hex && (!ParseHex(value) || (key.starts_with("reply.") && !ParseHex(key.substr(6))))) {
      *error = path.string() + ":" + std::to_string(number) + ": not hex bytes";
      return false;
    }
    if (key == "mode" && value != "answer" && value != "silent" && value != "close") {
      *error = path.string() + ":" + std::to_string(number) + ": mode is answer, silent or close";
      return false;
    }
    if (hex && key != "info") {
      for (size_t i = 6; i < key.size(); ++i) key[i] = static_cast<char>(std::toupper(key[i]));
    }
    (*values)[std::move(key)] = std::move(value);
  }
  return true;
}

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

void SimState::RefreshLocked() const {
  // Read every time: a file's time stamps are too coarse to tell two quick
  // changes apart, and the file is small.
  if (path_.empty()) return;
  Values fresh = Defaults().values_;
  std::string error;
  if (ParseFile(path_, &fresh, &error)) values_ = std::move(fresh);
}

bool SimState::Save() const {
  std::lock_guard lock(mutex_);
  if (path_.empty()) return true;
  std::ostringstream out;
  out << "# printersim state\n";
  for (const auto& [key, value] : values_) out << key << " = " << value << "\n";
  // A name of this process's own: another process may save the same file.
  const auto temporary = path_.string() + ".new" + std::to_string(::getpid());
  {
    std::ofstream file(temporary, std::ios::trunc);
    if (!(file << out.str())) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path_, ec);
  return !ec;
}

std::string SimState::Get(std::string_view key, std::string_view fallback) const {
  std::lock_guard lock(mutex_);
  RefreshLocked();
  const auto it = values_.find(key);
  return it == values_.end() ? std::string(fallback) : it->second;
}

void SimState::Put(std::string key, std::string value) {
  {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    values_[std::move(key)] = std::move(value);
  }
  Save();
}

std::string SimState::credential() const { return Get("credential", "qerlo"); }

ReplyMode SimState::mode() const {
  const std::string mode = Get("mode", "answer");
  return mode == "silent"  ? ReplyMode::Silent
         : mode == "close" ? ReplyMode::Close
                           : ReplyMode::Answer;
}

std::vector<uint8_t> SimState::info() const {
  return ParseHex(Get("info", "")).value_or(std::vector<uint8_t>{});
}

std::optional<std::vector<uint8_t>> SimState::Block(std::string_view code_hex) const {
  const std::string value = Get("block." + std::string(code_hex), "\x01");
  return value == "\x01" ? std::nullopt : ParseHex(value);
}

std::optional<std::vector<uint8_t>> SimState::ExactReply(std::span<const uint8_t> request) const {
  std::string key = "reply." + FormatHex(request);
  std::erase(key, ' ');
  const std::string value = Get(key, "\x01");
  return value == "\x01" ? std::nullopt : ParseHex(value);
}

void SimState::SetMode(ReplyMode mode) {
  Put("mode", mode == ReplyMode::Silent ? "silent" : mode == ReplyMode::Close ? "close" : "answer");
}
void SimState::SetInfo(std::vector<uint8_t> info) { Put("info", FormatHex(info)); }
bool SimState::SetBlock(std::string_view code_hex, std::vector<uint8_t> data) {
  std::string key = "block." + std::string(code_hex);
  {
    std::lock_guard lock(mutex_);
    if (!values_.contains(key)) {
      size_t held = 0;
      for (auto it = values_.lower_bound("block.");
           it != values_.end() && it->first.starts_with("block."); ++it) {
        ++held;
      }
      if (held >= kMaxBlocks) return false;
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

bool SimState::SetNamed(std::string_view key, std::string_view value, std::string* error) {
  if (key == "mode") {
    if (value != "answer" && value != "silent" && value != "close") {
      *error = "mode is answer, silent or close";
      return false;
    }
    Put("mode", std::string(value));
    return true;
  }
  if (key == "credential") {
    Put("credential", std::string(value));
    return true;
  }
  const bool mask = key == "ribbons";
  const auto number = ParseNumber(value, mask ? 0xFFFFFFFFu : 0xFFu);
  if (!number || (key == "duplex" && *number > 1)) {
    *error = "bad value for " + std::string(key) + ": " + std::string(value);
    return false;
  }
  if (key == "card") {
    std::vector<uint8_t> data = Block(kCardInputCode).value_or(std::vector<uint8_t>{});
    if (data.size() <= kCardInputDataByte) data.resize(kCardInputDataByte + 1, 0);
    data[kCardInputDataByte] = static_cast<uint8_t>(*number);
    if (!SetBlock(kCardInputCode, std::move(data))) {
      *error = "no room for another block: the state holds " + std::to_string(kMaxBlocks);
      return false;
    }
    return true;
  }
  std::vector<uint8_t> block = info();
  if (block.size() < kInfoMinimum) block.resize(kInfoMinimum, 0);
  if (key == "ribbon") {
    block[kRibbonByte] = static_cast<uint8_t>(*number);
  } else if (key == "duplex") {
    block[kDuplexByte] = static_cast<uint8_t>((block[kDuplexByte] & ~1u) | *number);
  } else if (mask) {
    sys::StoreLE32(&block[kRibbonMaskByte], static_cast<uint32_t>(*number));
  } else if (key == "laminator") {
    block[kLaminatorByte] = static_cast<uint8_t>(*number);
  } else {
    *error = "unknown field " + std::string(key) +
             " (ribbon, ribbons, duplex, laminator, card, mode, credential)";
    return false;
  }
  SetInfo(std::move(block));
  return true;
}

std::string SimState::DescribeNamed() const {
  std::vector<uint8_t> block = info();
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
      << "mode = " << Get("mode", "answer") << "\n";
  return out.str();
}

}  // namespace qvk::printersim
