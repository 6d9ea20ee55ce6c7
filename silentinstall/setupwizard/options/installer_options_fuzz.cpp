// Fuzzes the installer's command-line reader: the input is the command line
// as UTF-16LE. Checks that each flag is empty or its switch in lower case,
// that each quoted value is at least two characters of the line without a
// double quote, and that the mode gives one of the two captions.
#include <cstdint>
#include <span>
#include <string>

#include "platform/testing/fuzz_check.h"
#include "platform/text/text.h"
#include "silentinstall/setupwizard/options/installer_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvk::setup;
  const std::u16string line = qvk::text::TextFromUtf16Le(std::span<const uint8_t>(data, size),
                                                         qvk::text::Utf16End::AllUnits);
  const InstallerOptions options = ParseInstallerOptions(line);
  for (size_t index = 0; index < kOptionCount; ++index) {
    const std::u16string& value = options.values[index];
    const auto [upper, lower] = GetSwitchLiteral(index);
    if (upper.back() == u'"') {
      qvk::test::Check(value.empty() || (value.size() >= 2 && value.find(u'"') == value.npos &&
                                         line.find(value) != line.npos));
    } else if (index == static_cast<size_t>(Option::Mode)) {
      qvk::test::Check(value == kInstallMode || value == lower);
    } else {
      qvk::test::Check(value.empty() || value == lower);
    }
  }
  const std::u16string caption = InstallerCaption(options);
  qvk::test::Check((ModeFromCaption(caption) == kModeRemoval) == (caption == kUninstallCaption));
  qvk::test::Check(ParseInstallerOptions(line).values == options.values);
  return 0;
}
