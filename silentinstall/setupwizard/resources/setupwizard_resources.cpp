#include "silentinstall/setupwizard/resources/setupwizard_resources.h"

#include "platform/process/dialog_resource.h"
#include "platform/process/module.h"

namespace qvk::setup {

std::optional<ui::DialogTemplate> LoadSetupWizardTemplate(uint16_t id) {
  return process::LoadDialogTemplate(process::OwnModuleHandle(), process::ResourceName::Id(id));
}

}  // namespace qvk::setup
