#include "silentinstall/setupwizard/log/marks.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/no_follow.h"
#include "platform/text/format.h"

namespace qvk::setup {
namespace {

constexpr uint32_t kBitsPerWord = 32;

struct MarksStore {
  std::mutex mutex;
  std::u16string path;
  std::vector<uint32_t> words;
};

MarksStore& Store() {
  static MarksStore store;  // made on first use; the language makes that thread-safe
  return store;
}

// The file is written in text mode: each line ends in CR LF on disk. A link
// or anything but a plain file in its place is refused, never written through.
bool WriteMarks(const MarksStore& store) {
  std::string text;
  for (const uint32_t word : store.words) text += text::FormatA("0x%08X\r\n", word);
  return files::WriteFileBytesNoFollow(
      store.path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

}  // namespace

bool OpenMarksFile(std::u16string_view folder) {
  MarksStore& store = Store();
  std::lock_guard lock(store.mutex);
  store.path = std::u16string(folder) + u"\\" + kMarksFileName;
  store.words.assign(1, 0);
  // The folder is made as the log's is, so the marks of a run are there
  // from its start, also where the log's folder is new.
  if (!files::DirectoryExists(folder)) files::CreateDirectoryW(folder);
  // Made anew: whatever the folder held under the name (a link planted by
  // anyone who may write the folder) goes, and the new file is the run's own.
  return files::CreateFileNoFollow(store.path, {});
}

void CloseMarksFile() {
  MarksStore& store = Store();
  std::lock_guard lock(store.mutex);
  store.path.clear();
  store.words.clear();
}

bool SetMark(uint32_t bit) {
  MarksStore& store = Store();
  std::lock_guard lock(store.mutex);
  if (store.path.empty()) return false;
  const uint32_t word = bit / kBitsPerWord;
  if (store.words.size() <= word) store.words.resize(word + 1, 0);
  store.words[word] |= 1u << (bit % kBitsPerWord);
  return WriteMarks(store);
}

bool SetMarkIfEnabled(bool mark_switch, uint32_t bit) { return mark_switch && SetMark(bit); }

}  // namespace qvk::setup
