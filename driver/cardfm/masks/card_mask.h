#pragma once
// The protected area of a card side: a byte mask on the card canvas in the
// side's pixel layout (1324 columns, 2112 rows, row y at byte y * 1324), 0
// where ink may go, non-zero where it must not.
#include <cstdint>

#include "driver/cardfm/base/card_canvas.h"
#include "driver/cardfm/masks/mask_buffer.h"
#include "driver/cardfm/masks/masks_records.h"

namespace qvk::cardfm {

struct JobContext;

// protectedAreaKind values.
enum class ProtectedAreaKind : int32_t {
  MagneticStripe = 0,
  IcCard = 1,
  IcCardTurned = 2,  // the chip's contacts after a half turn of the card
  CustomBitmap = 3,
};

// Whether the custom bitmap of a side is laid with a half turn: RotateFlag is
// 0 on a portrait page, non-zero on any other.
bool CardMaskBitmapHalfTurn(const PageRecord& page);

// Draws the side's protected area into `mask` (the pixel work of
// BuildCardMask, without the job):
// - protectedAreaOn 0, or the custom bitmap with an empty path: count set to 0,
//   bytes left as they were;
// - an unknown kind: nothing changed;
// - otherwise the buffer is provided (ProvideMaskBuffer, kCardMaskBytes) and
//   the shape set to 0xFF, the rest of a kept buffer left as it was; the
//   custom bitmap is read with BitmapReader, its levels taken as they come (an
//   unreadable file leaves the buffer as it was).
void DrawCardMask(const GraphicSettings& side, bool bitmap_half_turn, MaskBuffer& mask);

// DrawCardMask for the side that the calling thread's job is printing; does
// nothing when the thread has no job or `mask` is null.
void BuildCardMask(MaskBuffer* mask);
// The same for the side of `job`, for a caller that holds it.
void BuildCardMask(const JobContext& job, MaskBuffer* mask);

}  // namespace qvk::cardfm
