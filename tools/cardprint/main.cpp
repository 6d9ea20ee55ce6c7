// cardprint: prints a card through the format engine into a print queue of
// the simulated machine and writes the printer's stream to a file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "platform/gdi/image_io.h"
#include "platform/process/module.h"
#include "platform/text/numbers.h"
#include "platform/text/text.h"
#include "platform/unidrv/card_page.h"
#include "tools/cardprint/card_job.h"

namespace {

using namespace qvk;
using cardprint::CardSide;

// Turns the command line into a CardJob, fills its sides from image files or the built-in sample,
// has PrintCard run the job through the engine and writes the returned stream to a file. The
// helpers report failure as an empty optional with a message in `error`; main turns that into exit
// code 2 for bad options and 1 for later failures. The raster height depends on the resolution, so
// the whole command line is parsed before any image is read. Grey conversion waits until the sides
// are loaded, since the masks and images are read as colour.
constexpr char kUsage[] =
    "usage: cardprint [--front IMAGE] [--back IMAGE] [--kmask IMAGE] [--back-kmask IMAGE]\n"
    "                 [--ribbon N] [--ribbon-mode N] [--copies N] [--collate] [--compress]\n"
    "                 [--mono] [--dither N] [--resolution DPI] [--laminator] [--layers]\n"
    "                 [--track1 TEXT] [--track2 TEXT] [--track3 TEXT] [--printer NAME]\n"
    "                 [--out FILE]\n"
    "IMAGE: a 24-bit BMP or a PNG of the card side, 1324 x 2112 (portrait raster) or\n"
    "2112 x 1324 (landscape card) at 600 dpi; the long side grows with --resolution.\n"
    "A K mask marks the black text to print with the K panel (dark pixels).\n"
    "Without --front the built-in sample card is printed.\n";

// Returns the exit code as well as printing, so that main can leave with `return Fail(...)`.
int Fail(const std::string& message) {
  std::fprintf(stderr, "cardprint: %s\n", message.c_str());
  return 1;
}

// An empty image path means the option was not given. The image paths stay outside `job` because
// the engine only sees the pixels loaded from them.
struct Options {
  std::string front, back, kmask, backKmask, out = "card.prn";
  cardprint::CardJob job;
};

// Accepts the text only if all of it is a number within min..max, both bounds included. `end` is
// where the conversion stopped: "12x" fails because text[2] is not the terminator, and an empty
// text fails on end == 0. `*out` is written only on success.
bool ParseNumber(const char* text, int32_t min, int32_t max, int32_t* out) {
  size_t end = 0;
  bool out_of_range = false;
  const int32_t value = text::StrToL(text, &end, 10, &out_of_range);
  if (end == 0 || text[end] != 0 || out_of_range || value < min || value > max) return false;
  *out = value;
  return true;
}

// Walks the arguments once from left to right, so a repeated option overwrites its earlier value
// and the first bad one ends the parse.
std::optional<Options> Parse(int argc, char** argv, std::string* error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    // Takes the next argument and advances the loop's own index, so the value is not read again as
    // an option. At the end of the command line it returns null and leaves the index alone.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    auto number = [&](int32_t min, int32_t max, int32_t* out) {
      const char* v = value();
      if (v && ParseNumber(v, min, max, out)) return true;
      *error = flag + " takes a number from " + std::to_string(min) + " to " + std::to_string(max);
      return false;
    };
    int32_t n = 0;
    if (flag == "--collate") {
      o.job.collate = 1;
    } else if (flag == "--compress") {
      o.job.compress = true;
    } else if (flag == "--mono") {
      o.job.monochrome = true;
    } else if (flag == "--laminator") {
      o.job.laminator = true;
    } else if (flag == "--layers") {
      o.job.layersUsed = true;
    } else if (flag == "--ribbon") {
      // The bounds given to number() here and below also keep the narrowing casts lossless, as
      // each range fits the type of its field. Widening a range means checking the field as well.
      if (!number(0, 33, &n)) return std::nullopt;
      o.job.ribbon = static_cast<uint16_t>(n);
    } else if (flag == "--ribbon-mode") {
      if (!number(0, 1, &n)) return std::nullopt;
      o.job.ribbonMode = static_cast<uint8_t>(n);
    } else if (flag == "--copies") {
      if (!number(1, 999, &n)) return std::nullopt;
      o.job.copies = static_cast<uint16_t>(n);
    } else if (flag == "--dither") {
      if (!number(1, 9, &n)) return std::nullopt;
      o.job.ditherMethod = static_cast<int16_t>(n);
    } else if (flag == "--resolution") {
      // The range leaves 600 to 1200 and the remainder leaves just the two ends: 900 % 600 is 300
      // and is refused. The message set here replaces the one from number(), which would suggest
      // that values in between are allowed.
      if (!number(600, 1200, &n) || n % 600 != 0) {
        *error = "--resolution takes 600 or 1200";
        return std::nullopt;
      }
      o.job.resolution = static_cast<uint16_t>(n);
    } else if (flag.rfind("--track", 0) == 0 && flag.size() == 8 && flag[7] >= '1' &&
               flag[7] <= '3') {
      const char* v = value();
      // The comma expression sets the message first and then yields nullopt as the returned value.
      if (!v) return *error = flag + " takes a text", std::nullopt;
      // The digit picks the slot: "--track2" gives '2' - '1' = 1. The tests above limit it to
      // 0..2, and "--track4" ends up as an unknown option.
      o.job.tracks[flag[7] - '1'] = text::ToUtf16(v);
    } else if (flag == "--front" || flag == "--back" || flag == "--kmask" ||
               flag == "--back-kmask" || flag == "--printer" || flag == "--out") {
      const char* v = value();
      if (!v) return *error = flag + " takes a value", std::nullopt;
      if (flag == "--front") o.front = v;
      if (flag == "--back") o.back = v;
      if (flag == "--kmask") o.kmask = v;
      if (flag == "--back-kmask") o.backKmask = v;
      if (flag == "--printer") o.job.printerName = text::ToUtf16(v);
      if (flag == "--out") o.out = v;
    } else if (flag == "--help" || flag == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else {
      *error = "unknown option " + flag;
      return std::nullopt;
    }
  }
  // Checked after the loop so that the options may come in any order.
  if (o.front.empty() && (!o.back.empty() || !o.kmask.empty())) {
    *error = "--back and --kmask need --front";
    return std::nullopt;
  }
  return o;
}

// Reads an image of the card raster, turning a landscape card onto it.
std::optional<gdi::Image> ReadRasterImage(const std::string& path, uint32_t width, uint32_t height,
                                          std::string* error) {
  auto image = gdi::ReadImageFile(path, error);
  if (!image) return std::nullopt;
  if (image->width == width && image->height == height) return image;
  // Swapped sides mean a landscape card. It is turned rather than scaled, so the pixel count stays
  // the same.
  if (image->width == height && image->height == width) {
    gdi::Image turned{width, height, image->channels, {}};
    cardprint::TurnOntoRaster(image->pixels, image->width, image->height, turned.pixels);
    return turned;
  }
  *error = path + " is " + std::to_string(image->width) + " x " + std::to_string(image->height) +
           "; a side is " + std::to_string(width) + " x " + std::to_string(height) + " or " +
           std::to_string(height) + " x " + std::to_string(width);
  return std::nullopt;
}

// The image and its mask go through the same size check and turn, so entry i of kMask belongs to
// pixel i of the side even if one file is landscape and the other portrait.
std::optional<CardSide> LoadSide(const std::string& image_path, const std::string& mask_path,
                                 uint32_t width, uint32_t height, std::string* error) {
  auto image = ReadRasterImage(image_path, width, height, error);
  if (!image) return std::nullopt;
  CardSide side{width, height, std::move(image->pixels),
                std::vector<uint8_t>(size_t{width} * height, cardprint::kNothingMarked)};
  if (mask_path.empty()) return side;
  const auto mask = ReadRasterImage(mask_path, width, height, error);
  if (!mask) return std::nullopt;
  for (size_t i = 0; i < side.kMask.size(); ++i) {
    const uint8_t* p = &mask->pixels[3 * i];
    // Integer brightness from blue, green and red; the weights add up to 1024, hence the shift by
    // 10. Grey 100 gives 102400 >> 10 = 100 and is marked, grey 128 is not, and pure red gives 76
    // and counts as dark.
    if ((117 * p[0] + 601 * p[1] + 306 * p[2]) >> 10 < 128) side.kMask[i] = cardprint::kTextWithK;
  }
  return side;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = Parse(argc, argv, &error);
  if (!options) {
    std::fprintf(stderr, "cardprint: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  cardprint::CardJob& job = options->job;
  const auto width = uint32_t{unidrv::kPageShortSide};
  // Only the long side follows the resolution. The multiplication comes before the integer
  // division so that the ratio is not cut to a whole number first.
  const uint32_t height = uint32_t{unidrv::kPageLongSide} * job.resolution / unidrv::kDeviceDpi;
  if (options->front.empty()) {
    job.sides.push_back(cardprint::MakeSampleSide(width, height, "QVK7100 SAMPLE"));
    // The sample's stripe texts are used only if all three tracks are empty; a single track text
    // from the command line keeps them all out.
    if (job.tracks[0].empty() && job.tracks[1].empty() && job.tracks[2].empty()) {
      job.tracks = {u"QVK7100 SAMPLE", u"0017", u""};
    }
  } else {
    auto front = LoadSide(options->front, options->kmask, width, height, &error);
    if (!front) return Fail(error);
    job.sides.push_back(std::move(*front));
    if (!options->back.empty()) {
      auto back = LoadSide(options->back, options->backKmask, width, height, &error);
      if (!back) return Fail(error);
      job.sides.push_back(std::move(*back));
    }
  }
  if (job.monochrome) {
    for (auto& side : job.sides) side = cardprint::ToGrey(side);
  }
  cardprint::Engine engine(process::OwnModuleFolder());
  const auto result = cardprint::PrintCard(engine, job);
  if (!result.ok) return Fail(result.error);
  std::ofstream out(options->out, std::ios::binary);
  out.write(reinterpret_cast<const char*>(result.stream.data()),
            static_cast<std::streamsize>(result.stream.size()));
  // A file that could not be opened is caught here too: the failed open has already set the
  // stream's failure state, and write() then does nothing.
  if (!out) return Fail("cannot write " + options->out);
  std::printf("%zu bytes of print stream for %zu side(s) written to %s\n", result.stream.size(),
              job.sides.size(), options->out.c_str());
  return 0;
}
