// Any byte string as an unpacked page record, decoded and drawn on a small
// surface with a few styles and pictures: a page or one of the program's
// errors, never a crash, a hang or a write outside a view.
#include "bookdata/anchorz.h"
#include "base/errors.h"
#include "bookdata/myclasses.h"
#include "render/bookstyle.h"
#include "render/drawing.h"
#include "render/imageclass.h"
#include "render/paraclasses.h"
#include "render/surfaces.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {
TSurface &Setup() {
  static TSurface *surface = [] {
    ResetStyles();
    for (int size : {8, 12}) {
      TStyle s(skCharacter);
      s.Font.SetName("Arial");
      s.Font.Size = size;
      AddStyle(s);
    }
    TStyle link(skImage);
    link.Link = "#a";
    AddStyle(link);
    for (int w : {1, 19, 20, 64}) {
      auto picture = std::make_unique<TXif>(w, 10, false);
      picture->FillAll(0x00123456);
      AddImage(std::move(picture), w % 12);
    }
    Anchors() = {{"a", 3}, {"b", 123456}};
    auto *s = new TSurface(120, 80);
    s->CreateHitMap();
    s->ImageLevel = 100;
    SetActiveSurface(s);
    return s;
  }();
  return *surface;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TSurface &surface = Setup();
  if (size < 4) return 0;
  // The first bytes choose where the page goes, the rest is the record.
  const int32_t x = int8_t(data[0]), y = int8_t(data[1]), column = data[2] * 2, band = int8_t(data[3]);
  TMemFile record(std::string(reinterpret_cast<const char *>(data + 4), size - 4));
  TPage page;
  try {
    page.DecodeRecord(record);
  } catch (const EQuorlin &) {
  }
  try {
    surface.ClearHitMap();
    DrawPage(x, y, &page, 0, band, column);
    for (int yy = 0; yy < 80; yy += 7)
      for (int xx = 0; xx < 120; xx += 5) {
        int32_t spot = HotSpotAt(xx, yy);
        if (spot && !surface.HotSpot(spot)) __builtin_trap();
        (void)HotSpotLink(spot);
      }
  } catch (const EQuorlin &) {
    FlushRun();
  }
  return 0;
}
