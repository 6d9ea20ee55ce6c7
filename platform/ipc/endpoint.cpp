#include "platform/ipc/endpoint.h"

#include <cstdint>
#include <cstdio>
#include <system_error>

#include "platform/ipc/named_pipe.h"
#include "platform/system/host_root.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::ipc {
namespace {

constexpr size_t kMaxPlainStem = 48;

bool IsPlain(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::filesystem::path Folder(const char* leaf) {
  std::filesystem::path folder = sys::HostRoot() / leaf;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

}  // namespace

std::string EndpointStem(std::u16string_view name, bool fold_case) {
  const std::string utf8 = text::ToUtf8(fold_case ? text::FoldCase(name) : std::u16string(name));
  bool plain = !utf8.empty() && utf8.size() <= kMaxPlainStem && utf8[0] != '.';
  for (char c : utf8) plain = plain && IsPlain(c);
  if (plain) return utf8;
  // '#' is not a plain character, so a hashed stem never equals a plain one.
  char hashed[24];
  std::snprintf(hashed, sizeof hashed, "#%016llx", static_cast<unsigned long long>(Fnv1a64(utf8)));
  return hashed;
}

std::optional<std::filesystem::path> PipeEndpoint(std::u16string_view pipe_name) {
  if (pipe_name.size() <= kLocalPipePrefix.size() ||
      !text::EqualsIgnoreCase(pipe_name.substr(0, kLocalPipePrefix.size()), kLocalPipePrefix)) {
    return std::nullopt;
  }
  const std::u16string_view name = pipe_name.substr(kLocalPipePrefix.size());
  if (name.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  std::filesystem::path path = Folder("pipe") / EndpointStem(name, true);
  // The socket is "<stem>.s"; its path must fit sockaddr_un.
  if (path.native().size() + 2 > kMaxSocketPath) return std::nullopt;
  return path;
}

std::filesystem::path SyncEndpoint(std::u16string_view object_name) {
  return Folder("sync") / EndpointStem(object_name, false);
}

}  // namespace qvk::ipc
