#pragma once
// SetupWizard's own resources (resources.json beside this file, compiled into
// the program and into the tests that open its windows): the ids and their
// lookups in the module that links this library.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process/dialog_template.h"

namespace qvk::setup {

inline constexpr uint16_t kWaitDialogTemplate = 101;
inline constexpr int kWaitPictureControl = 1042;
// The wait dialog's animation, of the named type "gif".
inline constexpr uint16_t kWaitAnimation = 1042;
inline constexpr std::u16string_view kWaitAnimationType = u"gif";
inline constexpr uint16_t kWatermarkBitmap = 132;  // the wizard's, 164 x 314
inline constexpr uint16_t kBackgroundBitmap = 145;  // 630 x 400, 24 bits
// The message box of a failed socket start.
inline constexpr uint32_t kSocketFailureString = 103;

// Nullopt when the template is missing from the module.
std::optional<ui::DialogTemplate> LoadSetupWizardTemplate(uint16_t id);
// "" when the string is missing.
std::u16string LoadSetupWizardString(uint32_t id);

}  // namespace qvk::setup
