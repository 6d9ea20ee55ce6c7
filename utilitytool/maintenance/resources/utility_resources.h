#pragma once
// The maintenance utility's own resources (resources.json beside this file,
// compiled into the program and into the tests that open its windows): the
// ids and their lookups in the module that links this library.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process/dialog_template.h"

namespace qvk::utility {

// The program's name, the caption of its start-up message.
inline constexpr std::u16string_view kProgramName = u"QVK7100 UtilityTool";

inline constexpr uint16_t kMainDialogTemplate = 102;
inline constexpr uint16_t kPasswordVerifyTemplate = 403;
inline constexpr uint16_t kChangePasswordTemplate = 404;
inline constexpr uint32_t kSocketFailureString = 103;  // "Windows ?????????"
inline constexpr uint16_t kApplicationIcon = 402;
inline constexpr uint16_t kPollNowIcon = 404;
inline constexpr uint16_t kWriteCharactersIcon = 422;
inline constexpr uint16_t kLeaveEditingIcon = 423;

// Nullopt when the template is missing from the module.
std::optional<ui::DialogTemplate> LoadUtilityTemplate(uint16_t id);
// "" when the string is missing.
std::u16string LoadUtilityResourceString(uint32_t id);

}  // namespace qvk::utility
