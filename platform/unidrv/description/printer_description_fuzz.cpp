// Fuzzes the printer description reader with a file's bytes: a file is read
// or refused with a reason, never more; what it reads keeps every rule and
// bound, and the core driver's answers from it stay in their room.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spool/forms.h"
#include "platform/testing/fuzz_check.h"
#include "platform/text/text.h"
#include "platform/unidrv/description/printer_description.h"

using qvk::test::Check;
namespace spool = qvk::spool;
namespace unidrv = qvk::unidrv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto description = unidrv::ParsePrinterDescription(
      std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!description) {
    Check(!error.empty());
    return 0;
  }
  Check(description->papers.size() <= spool::kMostDriverPapers);
  Check(description->resolutions.size() <= spool::kMostDriverResolutions);
  for (const unidrv::DescribedPaper& paper : description->papers) {
    Check(!paper.name.empty() && paper.name.size() <= unidrv::kPaperNameMaxChars);
    Check(paper.width >= 1 && paper.width <= unidrv::kDescriptionMaxNumber);
    Check(paper.length >= 1 && paper.length <= unidrv::kDescriptionMaxNumber);
  }
  for (const spool::Resolution& r : description->resolutions) {
    Check(r.x >= 1 && r.x <= unidrv::kDescriptionMaxNumber);
    Check(r.y >= 1 && r.y <= unidrv::kDescriptionMaxNumber);
  }
  std::vector<char16_t> names(spool::kMostDriverPapers * spool::kPaperNameChars);
  std::vector<spool::PaperSize> sizes(spool::kMostDriverPapers);
  std::vector<spool::Resolution> resolutions(spool::kMostDriverResolutions);
  Check(unidrv::DescribedCapability(*description, spool::DC_PAPERNAMES, names.data()) ==
        description->papers.size());
  Check(unidrv::DescribedCapability(*description, spool::DC_PAPERSIZE, sizes.data()) ==
        description->papers.size());
  Check(unidrv::DescribedCapability(*description, spool::DC_ENUMRESOLUTIONS,
                                    resolutions.data()) == description->resolutions.size());
  return 0;
}
