// Any text as a page-turn description (the book's "anime" entry, which the
// builder stores from an anime file as it stands), played in full on a small
// page surface: a turn, no turn or one of the program's errors, never a
// crash, a hang or a write outside a view.
#include "animation/pageturn.h"
#include "base/errors.h"
#include "platform/headless/headless.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static TXif *surface = [] {
    qplat::headless::Enable(640, 480);
    auto *s = new TXif(200, 120, false);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x) s->PutPixel(x, y, 0x00010203u * ((x ^ y) & 63));
    return s;
  }();
  if (size < 3) return 0;
  // The first bytes choose the margins and the direction, the rest is the text.
  const int32_t anix = int8_t(data[0]) / 4, anitop = int8_t(data[1]) / 4;
  const bool backward = data[2] & 1;
  try {
    LoadTurnDescription(std::string(reinterpret_cast<const char *>(data + 3), size - 3));
    PrepareTurn(*surface, 10, 10, anix, anitop, anitop / 2);
    CaptureOldPages(backward);
    CaptureNewPages(backward);
    for (int32_t f = 0; f < static_cast<int32_t>(TurnFrames.size()) && !TurnState().Empty; ++f)
      DrawTurnFrame(f, backward);
  } catch (const EQuorlin &) {
  }
  FinishTurn();
  return 0;
}
