#pragma once
// The printer data that switches a queue's language monitor on: the
// installer writes it with "/ENABLELM" (REG_SZ, the text with its
// terminator), the language monitor reads it at each job's start.
namespace qvk::driver {

inline constexpr char16_t kLanguageMonitorSwitchKey[] = u"ObUser";
inline constexpr char16_t kLanguageMonitorSwitchValue[] = u"LM";
inline constexpr char16_t kLanguageMonitorSwitchOn[] = u"ENABLELM";

}  // namespace qvk::driver
