/*
 * Finds the editor's dialog template and texts in the program's own module, first in the user's
 * default language and then by a fallback. Both functions report a miss through their return
 * value, nullopt or an empty string.
 */
#include "utilitytool/area/resources/area_resources.h"

#include "platform/process/dialog_resource.h"
#include "platform/process/module.h"
#include "platform/process/resources.h"
#include "platform/system/system.h"

namespace qvk::area {
namespace {

constexpr int kStringBufferChars = 512;

}  // namespace

std::optional<ui::DialogTemplate> LoadAreaEditorTemplate() {
  const void* module = process::OwnModuleHandle();
  const auto name = process::ResourceName::Id(kAreaEditorTemplate);
  const process::HRSRC own = process::FindResourceExW(
      module, process::ResourceName::Id(process::RT_DIALOG), name, sys::GetUserDefaultLangID());
  // A template that is found but does not decode also falls through to the general lookup below.
  if (own) {
    const auto* bytes = static_cast<const uint8_t*>(process::LoadResource(module, own));
    if (auto dialog = process::DecodeDialogTemplate({bytes, process::SizeofResource(module, own)}))
      return dialog;
  }
  return process::LoadDialogTemplate(module, name);
}

std::u16string LoadAreaEditorString(uint32_t id) {
  const void* module = process::OwnModuleHandle();
  char16_t buffer[kStringBufferChars] = {};
  int length =
      process::LoadStringExW(module, id, sys::GetUserDefaultLangID(), buffer, kStringBufferChars);
  // Zero or less counts as missing, so an empty text in the user's language also falls back to
  // English.
  if (length <= 0)
    length = process::LoadStringExW(module, id, process::LANG_EN_US, buffer, kStringBufferChars);
  // The length decides how much is copied, not a terminator in the buffer.
  return length > 0 ? std::u16string(buffer, static_cast<size_t>(length)) : std::u16string();
}

}  // namespace qvk::area
