#pragma once
// STOPGAP: the few pieces of the settings records, the job registry and the
// dithering that the masks need, with their final field names, until those
// libraries are merged. Only the masks include this header, so the switch to
// the real ones is local; nothing here is byte-exact.
#include <cstdint>

#include "platform/spool/printers.h"

namespace qvk {

struct PreviewRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct BlackAreaRecord {
  int32_t mode;
  int32_t orientation;
  char16_t picturePath[260];
  int32_t unit;
  PreviewRect rects[32];
  int32_t count;
};

struct LayerRecord {
  uint8_t value;
  uint16_t coverageSource;
  uint16_t coverageColor;
  char16_t bitmapPath[260];
  char16_t layerFilePath[260];
  uint32_t ditherMethod;
};

struct GraphicSettings {
  uint16_t printMode;
  uint16_t halftoneMethod;
  uint32_t layersUsed;
  LayerRecord layers[5];
  uint16_t protectedAreaOn;
  uint16_t protectedAreaKind;
  char16_t protectedAreaBitmap[260];
  BlackAreaRecord printArea;
};

struct DocumentRecord {
  char16_t DocName[258];
  uint16_t Duplex;
  uint16_t Ribbon;
  char16_t DeviceName[512];
};

struct PageRecord {
  uint16_t Width;
  uint16_t Height;
  uint8_t Orientation;
  uint8_t PrintMode;
  GraphicSettings Graphic;
  uint16_t PlaneWidth;
  uint16_t PlaneHeight;
  uint32_t RotateFlag;
  uint16_t StripWidth;
};

}  // namespace qvk

namespace qvk::cardfm::stopgap {

// The part of a job that the masks read.
struct JobContext {
  spool::PrinterHandle printerHandle = nullptr;
  uint16_t pageCounter = 0;
  uint16_t planeWidth = 0;
  uint16_t planeHeight = 0;
  uint16_t stripWidth = 0;
  GraphicSettings frontSettings{};
  GraphicSettings backSettings{};
  PageRecord pageRecord{};
  DocumentRecord documentRecord{};
};

// The calling thread's job, or null.
JobContext* FindCallingThreadJob();
// The settings of the side being printed: front for a one-sided document or
// an odd page counter, back otherwise.
const GraphicSettings& SideSettings(const JobContext& job);

// Binds a job to the calling thread for its lifetime (tests only).
class ScopedThreadJob {
 public:
  explicit ScopedThreadJob(JobContext& job);
  ~ScopedThreadJob();
  ScopedThreadJob(const ScopedThreadJob&) = delete;
  ScopedThreadJob& operator=(const ScopedThreadJob&) = delete;

 private:
  JobContext* previous_;
};

// Two-level reduction: on (0xFF) above level 100, off (0x00) elsewhere,
// whatever the method; columns 0 .. the smaller row length - 1.
struct Ditherer {
  bool DitherPlane(int32_t method, uint8_t* source, uint8_t* destination, uint32_t height,
                   uint32_t destinationRowLength, uint32_t sourceRowLength, int32_t unusedA = 0,
                   int32_t unusedB = 0) const;
};

}  // namespace qvk::cardfm::stopgap

namespace qvk::cardfm {
using JobContext = stopgap::JobContext;
using stopgap::FindCallingThreadJob;
using stopgap::SideSettings;
using LayerDitherer = stopgap::Ditherer;
}  // namespace qvk::cardfm
