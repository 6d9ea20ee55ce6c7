/*
 * Turns a device's colour settings into a conversion of 24-bit BGR pixels from a picture profile
 * to a printer profile. The profile codes become file locations, and the files' bytes with the
 * intent become a key. That key finds a transform this process has kept, then a colour table that
 * can be opened, and failing both a transform is built with Little CMS. CreateIccTransform takes
 * the short way, without key or cache, and gives the raw handles to its caller. The pixel
 * functions convert in place, and the remembering ones convert only colours their memo does not
 * hold.
 */
#include "driver/render/icc_transform.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "driver/render/oem_pdev.h"
#include "driver/shared/helpers/system_helpers.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/icm/icm.h"
#include "platform/process/module.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::driver {

namespace {

// GetStandardColorSpaceProfileW is given a size of 260 (bytes).
constexpr uint32_t kStandardProfileSize = 260;
// Pixels per call when a run of pixels is converted.
constexpr uint32_t kRunPixels = 1024;
constexpr uint32_t kPixelBytes = 3;
// The transform's pixel formats and flags, as the table's key holds them.
constexpr cmsUInt32Number kPixelFormat = TYPE_BGR_8;
constexpr cmsUInt32Number kTransformFlags = 0;

// A path that fills the whole field has no terminator, so the scan also stops at the field's end.
// The result points into the settings and must not outlive them.
std::u16string_view FieldText(const char16_t (&field)[settings::kPathChars]) {
  size_t n = 0;
  while (n < settings::kPathChars && field[n] != 0) ++n;
  return {field, n};
}

// A path names an existing file: not a folder, not missing.
bool NamesExistingFile(std::u16string_view path) {
  return !path.empty() && files::FileExists(path);
}

// The size is in bytes, so a path of up to 130 UTF-16 units with its terminator fits, well within
// the 260 elements of the buffer. The null machine name means the local machine.
std::optional<ProfileLocation> SystemSrgb() {
  char16_t path[kStandardProfileSize] = {};
  uint32_t size = kStandardProfileSize;
  if (!icm::GetStandardColorSpaceProfileW(nullptr, icm::LCS_sRGB, path, &size)) {
    DebugPrintArgsA("CreateIccTransform: no system sRGB profile, error %d\n",
                    static_cast<int>(sys::GetLastError()));
    return std::nullopt;
  }
  return ProfileLocation{path, false};
}

// Joins the two as they are, so the folder has to end with its separator.
ProfileLocation Beside(std::u16string_view folder, std::u16string_view name) {
  return {std::u16string(folder) + std::u16string(name), true};
}

// The path Little CMS opens: the package's files by their own (host) path,
// the others mapped from the simulated machine; non-ASCII characters stay
// (UTF-8), and a path is never cut, which would name another file.
std::optional<std::string> OpenablePath(const ProfileLocation& location) {
  if (location.besidePlugin) return text::ToUtf8(location.path);
  const auto host = files::HostPath(location.path);
  if (!host) return std::nullopt;
  return host->string();
}

// Null covers both a path that cannot be mapped and a file that cannot be opened. The caller
// closes the profile; `side` only words the debug line.
cmsHPROFILE OpenProfile(const ProfileLocation& location, const char* side) {
  const std::optional<std::string> path = OpenablePath(location);
  cmsHPROFILE profile = path ? cmsOpenProfileFromFile(path->c_str(), "r") : nullptr;
  if (!profile) {
    DebugPrintArgsA("CreateIccTransform: the %s profile %s cannot be opened\n", side,
                    text::ToUtf8(location.path).c_str());
  }
  return profile;
}

}  // namespace

std::u16string PluginFolder() {
  std::u16string path = process::OwnModuleFileNameW();
  StripFileName(path);
  return path;
}

// A user file that is missing or is a folder falls back to the system's sRGB profile. The
// package's own files are not checked here; a missing one shows only when it is opened. An unknown
// code gives nullopt.
std::optional<ProfileLocation> PictureProfileOf(const settings::PrivateDevmode& settings,
                                                std::u16string_view folder) {
  switch (settings.PictureProfileCode) {
    case kProfileUserFile: {
      const std::u16string_view user = FieldText(settings.PictureProfilePath);
      if (NamesExistingFile(user)) return ProfileLocation{std::u16string(user), false};
      return SystemSrgb();
    }
    case kProfilePictureS2:
      return Beside(folder, kPictureProfileS2);
    case kProfilePictureSrgb:
      return SystemSrgb();
    case kProfilePictureA:
      return Beside(folder, kPictureProfileA);
    case kProfilePictureD:
      return Beside(folder, kPictureProfileD);
    default:
      return std::nullopt;
  }
}

// Here a user file that cannot be used falls back to the package's standard printer profile, so
// only an unknown code gives nullopt.
std::optional<ProfileLocation> PrinterProfileOf(const settings::PrivateDevmode& settings,
                                                std::u16string_view folder) {
  switch (settings.PrinterProfileCode) {
    case kProfilePrinterStandard:
      return Beside(folder, kPrinterProfileStandard);
    case kProfilePrinterAlternate:
      return Beside(folder, kPrinterProfileAlternate);
    case kProfileUserFile: {
      const std::u16string_view user = FieldText(settings.PrinterProfilePath);
      if (NamesExistingFile(user)) return ProfileLocation{std::u16string(user), false};
      return Beside(folder, kPrinterProfileStandard);
    }
    case kProfilePrinterS1:
      return Beside(folder, kPrinterProfileS1);
    default:
      return std::nullopt;
  }
}

namespace {

struct ProfilePair {
  ProfileLocation picture, printer;
  cmsUInt32Number intent = 0;
};

// The profiles and intent the settings choose; nullopt (with a debug line)
// when a code names no profile.
std::optional<ProfilePair> ChosenProfiles(const settings::PrivateDevmode& settings) {
  const std::u16string folder = PluginFolder();
  std::optional<ProfileLocation> picture = PictureProfileOf(settings, folder);
  std::optional<ProfileLocation> printer = PrinterProfileOf(settings, folder);
  // Also reached with a known picture code when the system has no sRGB profile.
  if (!picture || !printer) {
    DebugPrintArgsA("CreateIccTransform: no profile for the codes %d and %d\n",
                    static_cast<int>(settings.PictureProfileCode),
                    static_cast<int>(settings.PrinterProfileCode));
    return std::nullopt;
  }
  // An intent outside 0..3 reads as a large number, which Little CMS refuses.
  const auto intent = static_cast<cmsUInt32Number>(static_cast<int32_t>(settings.RenderingIntent));
  return ProfilePair{std::move(*picture), std::move(*printer), intent};
}

// Writes the two results only on success, and then the caller owns both. On each failure the
// profiles opened so far are closed again.
int BuildTransform(const ProfilePair& profiles, cmsHTRANSFORM* transform,
                   cmsHPROFILE* picture_profile) {
  cmsHPROFILE picture = OpenProfile(profiles.picture, "picture");
  if (!picture) return 0;
  cmsHPROFILE printer = OpenProfile(profiles.printer, "printer");
  if (!printer) {
    cmsCloseProfile(picture);
    return 0;
  }
  cmsHTRANSFORM made =
      cmsCreateTransform(picture, kPixelFormat, printer, kPixelFormat, profiles.intent,
                         kTransformFlags);
  // Little CMS does not need a profile once the transform is made. The picture profile stays open
  // because it is handed out with the transform.
  cmsCloseProfile(printer);
  if (!made) {
    DebugPrintArgsA("CreateIccTransform: Little CMS made no transform (intent %d)\n",
                    static_cast<int>(profiles.intent));
    cmsCloseProfile(picture);
    return 0;
  }
  *transform = made;
  *picture_profile = picture;
  return 1;
}

// A profile file's bytes as they are now: a file rewritten in place is
// another profile; nullopt when the file cannot be read.
std::optional<std::vector<uint8_t>> ProfileBytes(const ProfileLocation& location) {
  const std::optional<std::string> path = OpenablePath(location);
  if (!path) return std::nullopt;
  return files::ReadHostFile(*path);
}

// The transforms this process built, the most recent last. Few profile pairs
// are in use at once; the oldest goes when a new pair would pass the limit,
// and a page that still holds it keeps it until the page ends.
class TransformCache {
 public:
  static constexpr size_t kKept = 4;

  // Both profiles' bytes and the intent.
  struct Key {
    // Contents and not paths: the same bytes under another name match, and a changed file does
    // not.
    std::vector<uint8_t> picture, printer;
    cmsUInt32Number intent = 0;
    bool operator==(const Key&) const = default;
  };

  // A hit does not move its entry, so the one dropped first is the one kept first, not the one
  // unused longest. With pairs 1 to 4 kept, finding pair 1 does not save it when pair 5 arrives.
  std::shared_ptr<const IccTransform> Find(const Key& key) {
    std::lock_guard lock(mutex_);
    for (const auto& [kept_key, transform] : kept_) {
      if (kept_key == key) return transform;
    }
    return nullptr;
  }
  // Does not look for an equal key. The lock is not held between Find and Keep, so two threads may
  // both build the same pair; Find then returns the earlier entry.
  void Keep(Key key, std::shared_ptr<const IccTransform> transform) {
    std::lock_guard lock(mutex_);
    if (kept_.size() >= kKept) kept_.erase(kept_.begin());
    kept_.emplace_back(std::move(key), std::move(transform));
  }
  // Drops only the cache's share. A transform still in use elsewhere is freed when its last holder
  // lets go.
  void Clear() {
    std::lock_guard lock(mutex_);
    kept_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<Key, std::shared_ptr<const IccTransform>>> kept_;
};

TransformCache& Cache() {
  static TransformCache cache;
  return cache;
}

}  // namespace

IccTransform::~IccTransform() { Release(); }

// Clears the handles so that a second call does nothing. That matters because SharedIccTransform
// releases them once a table has taken over, and the destructor comes here again. The table is
// left alone.
void IccTransform::Release() {
  if (transform) cmsDeleteTransform(transform);
  if (picture) cmsCloseProfile(picture);
  transform = nullptr;
  picture = nullptr;
}

// The table goes first, since the handles may have been released in its favour. Null pixels fall
// through to TransformPixels, which refuses them.
bool IccTransform::Convert(uint8_t* bgr, uint32_t count) const {
  if (table && bgr) {
    table->ConvertPixels(bgr, count);
    return true;
  }
  return TransformPixels(transform, picture, bgr, count) != 0;
}

// Both results are nulled before the settings are looked at, so a return of 0 leaves no old
// handles in them. On 1 the caller must delete the transform and close the profile.
int CreateIccTransform(com::DEVOBJ* devobj, cmsHTRANSFORM* transform,
                       cmsHPROFILE* picture_profile) {
  const settings::PrivateDevmode* settings = PrivateOf(devobj);
  if (!transform || !picture_profile) return 0;
  *transform = nullptr;
  *picture_profile = nullptr;
  if (!settings || settings->ColorManagement == 0) return 0;
  const std::optional<ProfilePair> profiles = ChosenProfiles(*settings);
  return profiles ? BuildTransform(*profiles, transform, picture_profile) : 0;
}

// Null when colour management is off, a profile cannot be chosen or the transform cannot be built.
// The files are read on every call, as their bytes decide whether a kept transform still applies.
std::shared_ptr<const IccTransform> SharedIccTransform(com::DEVOBJ* devobj) {
  const settings::PrivateDevmode* settings = PrivateOf(devobj);
  if (!settings || settings->ColorManagement == 0) return nullptr;
  const std::optional<ProfilePair> profiles = ChosenProfiles(*settings);
  if (!profiles) return nullptr;
  std::optional<std::vector<uint8_t>> picture = ProfileBytes(profiles->picture);
  std::optional<std::vector<uint8_t>> printer = ProfileBytes(profiles->printer);
  // If either file cannot be read there is no key, so neither the cache nor a table is used and
  // the transform is built directly.
  const bool known = picture && printer;
  TransformCache::Key key;
  ColourTableKey table_key;
  auto built = std::make_shared<IccTransform>();
  if (known) {
    key = {std::move(*picture), std::move(*printer), profiles->intent};
    if (auto kept = Cache().Find(key)) return kept;
    table_key = ColourTableKeyOf(
        {key.picture, key.printer, key.intent, kPixelFormat, kPixelFormat, kTransformFlags});
    built->table = ColourTable::Open(table_key);
  }
  if (!built->table) {
    if (!BuildTransform(*profiles, &built->transform, &built->picture)) return nullptr;
    // The table is made from the finished transform, so the handles can go only after this. If no
    // table comes back, they stay and Convert works through them.
    if (known) built->table = ColourTable::Make(table_key, built->transform);
    if (built->table) built->Release();
  }
  // Last, because the key is moved away here.
  if (known) Cache().Keep(std::move(key), built);
  return built;
}

void ReleaseIccTransforms() { Cache().Clear(); }

int TransformPixel(cmsHTRANSFORM transform, cmsHPROFILE picture_profile, uint8_t* r, uint8_t* g,
                   uint8_t* b) {
  // The profile takes no part in the conversion; it is required because the two handles are made
  // and handed out as a pair.
  if (!transform || !picture_profile || !r || !g || !b) return 0;
  // The transform was created for BGR, so blue goes first here and comes back first in `out`.
  const uint8_t in[kPixelBytes] = {*b, *g, *r};
  uint8_t out[kPixelBytes] = {};
  cmsDoTransform(transform, in, out, 1);
  *b = out[0];
  *g = out[1];
  *r = out[2];
  return 1;
}

int TransformPixels(cmsHTRANSFORM transform, cmsHPROFILE picture_profile, uint8_t* bgr,
                    uint32_t count) {
  if (!transform || !picture_profile || !bgr) return 0;
  uint8_t out[kRunPixels * kPixelBytes];
  for (uint32_t done = 0; done < count;) {
    // 2500 pixels go in runs of 1024, 1024 and 452, which keeps the buffer on the stack at 3072
    // bytes.
    const uint32_t run = std::min(kRunPixels, count - done);
    // Widened before multiplying, so the byte offset of a late pixel does not wrap at 32 bits.
    uint8_t* pixels = bgr + static_cast<size_t>(done) * kPixelBytes;
    cmsDoTransform(transform, pixels, out, run);
    std::copy_n(out, run * kPixelBytes, pixels);
    done += run;
  }
  return 1;
}

namespace {

// Three bytes as three moves: a call to memcpy per pixel costs more than the copy.
inline void CopyPixel(const uint8_t* from, uint8_t* to) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

}  // namespace

// Gathers the scattered pixels into one block, so that a single call to Little CMS converts them
// all, then writes each result back to its place and into the memo.
void PendingConversions::Convert(cmsHTRANSFORM transform, cmsHPROFILE picture_profile, uint8_t* bgr,
                                 ColourMemo& memo) {
  const size_t count = pending_.size();
  if (transform && picture_profile && bgr) {
    // One buffer for both directions: 10 pixels take 60 bytes, and the results start at byte 30.
    // The pointers are taken after the resize, which may move the buffer.
    colours_.resize(2 * count * kPixelBytes);
    uint8_t* const in = colours_.data();
    uint8_t* const out = in + count * kPixelBytes;
    for (size_t j = 0; j < count; ++j) {
      CopyPixel(bgr + size_t{pending_[j].at} * kPixelBytes, in + j * kPixelBytes);
    }
    cmsDoTransform(transform, in, out, static_cast<cmsUInt32Number>(count));
    for (size_t j = 0; j < count; ++j) {
      const uint8_t* converted = out + j * kPixelBytes;
      CopyPixel(converted, bgr + size_t{pending_[j].at} * kPixelBytes);
      memo.Keep(pending_[j].key, converted);
    }
  }
  // Emptied even when an argument was null and nothing was converted, because the positions belong
  // to this `bgr` alone.
  pending_.clear();
}

void PendingConversions::Convert(const ColourTable& table, uint8_t* bgr, ColourMemo& memo) {
  // Far enough ahead for a read from memory to arrive, near enough that the
  // entries asked for are not pushed out before they are used.
  constexpr size_t kAhead = 24;
  const size_t count = pending_.size();
  const auto pixel_of = [&](size_t j) { return bgr + size_t{pending_[j].at} * kPixelBytes; };
  if (bgr) {
    // Asks for the first 24 entries; the loop then asks for one more with each pixel. With 100
    // pending pixels, that is 0 to 23 here and 24 to 99 below.
    for (size_t j = 0; j < std::min(count, kAhead); ++j) table.Prefetch(pixel_of(j));
    for (size_t j = 0; j < count; ++j) {
      if (j + kAhead < count) table.Prefetch(pixel_of(j + kAhead));
      uint8_t* pixel = pixel_of(j);
      table.Convert(pixel, pixel);
      // The pixel already holds its new colour, so the memo needs the key that was taken from the
      // old one.
      memo.Keep(pending_[j].key, pixel);
    }
  }
  pending_.clear();
}

RememberingTransform::RememberingTransform(cmsHTRANSFORM transform, cmsHPROFILE picture_profile)
    : transform_(transform), picture_(picture_profile) {}

// Known colours are replaced at once and the others are collected for one conversion at the end. A
// count of 0 succeeds without touching the pixels.
int RememberingTransform::Apply(uint8_t* bgr, uint32_t count) {
  if (!transform_ || !picture_ || !bgr) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* pixel = bgr + size_t{i} * kPixelBytes;
    // Taken before Find, which overwrites the pixel when it knows the colour.
    const uint32_t key = ColourMemo::KeyOf(pixel);
    if (!converted_.Find(key, pixel)) pending_.Add(i, key);
  }
  // The collected positions count from this `bgr`, so they have to be converted before returning.
  if (!pending_.empty()) pending_.Convert(transform_, picture_, bgr, converted_);
  return 1;
}

}  // namespace qvk::driver
