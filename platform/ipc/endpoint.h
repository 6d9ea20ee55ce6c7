#pragma once
// Where the named objects of the simulated machine meet: short folders of the
// host root ("pipe", "sync"), one file name per object. A Unix socket path
// holds at most 107 bytes, so a name that is long or has characters outside a
// plain set is replaced by a hash of itself.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qvk::ipc {

// File name (without extension) for an object name; pipe names are compared
// without regard to case, so they are folded first.
std::string EndpointStem(std::u16string_view name, bool fold_case);

// <root>/pipe/<stem> for "\\.\pipe\<name>"; nullopt for a name that is not a
// local pipe name or an endpoint that would not fit a socket path.
std::optional<std::filesystem::path> PipeEndpoint(std::u16string_view pipe_name);

// <root>/sync/<stem>, the base of a named mutex's files.
std::filesystem::path SyncEndpoint(std::u16string_view object_name);

// The longest socket path that bind() and connect() accept.
inline constexpr size_t kMaxSocketPath = 107;

}  // namespace qvk::ipc
