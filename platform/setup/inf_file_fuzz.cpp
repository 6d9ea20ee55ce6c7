// Fuzzes the INF reader with a file's bytes: a file is read or refused, never
// more; what it reads keeps every bound, and the model list and values are
// read from it without harm.
#include <cstdint>
#include <span>
#include <string>

#include "platform/setup/driver_install.h"
#include "platform/setup/inf_file.h"
#include "platform/testing/fuzz_check.h"

using qvk::test::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto inf = qvk::setup::InfFile::Parse(std::span(data, size), &error);
  if (!inf) {
    Check(!error.empty());
    return 0;
  }
  for (const qvk::setup::InfSection& section : inf->sections()) {
    for (const qvk::setup::InfLine& line : section.lines) {
      Check(line.text.size() <= qvk::setup::kInfMaxLineChars);
      Check(line.fields.size() <= qvk::setup::kInfMaxFields && !line.fields.empty());
      for (const std::u16string& field : line.fields)
        Check(field.size() <= qvk::setup::kInfMaxLineChars);
    }
  }
  for (const qvk::setup::InfModel& model : qvk::setup::InfModels(*inf)) {
    Check(!model.name.empty() && !model.installSection.empty());
  }
  qvk::setup::ParseDriverVersion(qvk::setup::InfDriverVersionText(*inf));
  return 0;
}
