/*
 * Both lookups search OwnModuleHandle, so each program linking this library reads the resources
 * compiled into itself.
 */
#include "silentinstall/setupwizard/resources/setupwizard_resources.h"

#include "platform/process/dialog_resource.h"
#include "platform/process/module.h"
#include "platform/process/resources.h"

namespace qvk::setup {
namespace {

// LoadStringW counts the terminator in this size, so at most 255 characters of a string arrive.
constexpr int kStringBufferChars = 256;

}  // namespace

std::optional<ui::DialogTemplate> LoadSetupWizardTemplate(uint16_t id) {
  return process::LoadDialogTemplate(process::OwnModuleHandle(), process::ResourceName::Id(id));
}

std::u16string LoadSetupWizardString(uint32_t id) {
  char16_t buffer[kStringBufferChars] = {};
  const int length =
      process::LoadStringW(process::OwnModuleHandle(), id, buffer, kStringBufferChars);
  return length > 0 ? std::u16string(buffer, static_cast<size_t>(length)) : std::u16string();
}

}  // namespace qvk::setup
