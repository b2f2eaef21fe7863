/*
 * Unpacks the nine compressed pictures built into the program and keeps them ready for drawing,
 * eight as views and the ninth as a surface. LoadUiImages must run before UiPicture or
 * MessageSurface, which raise ERangeError until then. UnpackUiPicture returns the plain pixel
 * bytes and leaves the kept pictures alone.
 */
#include "bookdata/uiimages.h"

#include "base/bzblock.h"
#include "base/errors.h"
#include "render/surfaces.h"
#include "render/xif3.h"

#include <array>
#include <memory>

namespace {

#include "bookdata/uiimages_data.inc"

struct TStream {
  const unsigned char *Data;
  size_t Length;
};

// Entry n - 1 belongs to picture n here and in Infos, so both tables must keep the same order.
const std::array<TStream, UiPictureCount> Streams = {{
    {UiPictureStream1, sizeof UiPictureStream1},
    {UiPictureStream2, sizeof UiPictureStream2},
    {UiPictureStream3, sizeof UiPictureStream3},
    {UiPictureStream4, sizeof UiPictureStream4},
    {UiPictureStream5, sizeof UiPictureStream5},
    {UiPictureStream6, sizeof UiPictureStream6},
    {UiPictureStream7, sizeof UiPictureStream7},
    {UiPictureStream8, sizeof UiPictureStream8},
    {UiPictureStream9, sizeof UiPictureStream9},
}};

// Width, height and RedFirst. The sizes also fix the unpacked length: 47 x 47 x 3 = 6627 bytes.
const std::array<TUiPictureInfo, UiPictureCount> Infos = {{
    {47, 47, false},
    {47, 47, false},
    {54, 54, false},
    {54, 54, false},
    {104, 53, false},
    {23, 23, false},
    {23, 23, false},
    {23, 23, false},
    {390, 158, true},
}};

std::array<std::unique_ptr<TXif>, 8> Views;
// Doubles as the sign that loading has finished.
std::unique_ptr<TSurface> Message;

// Writes width x height pixels of 3 bytes each, top row first, into a view.
void FillFrom(TXif &view, const TUiPictureInfo &info, const std::string &bytes) {
  // Makes no length check of its own; UnpackUiPicture has already matched the length to info.
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  for (int32_t y = 0; y < info.Height; ++y) {
    for (int32_t x = 0; x < info.Width; ++x, p += 3) {
      // Bytes 10 20 30 (hex) become 0x102030 when red comes first, otherwise 0x302010.
      const uint32_t first = p[0], second = p[1], third = p[2];
      // A view's pixel is 0x00RRGGBB, i.e. blue, green, red in memory.
      const uint32_t pixel = info.RedFirst ? (first << 16 | second << 8 | third) : (third << 16 | second << 8 | first);
      view.PutPixel(x, y, pixel);
    }
  }
}

} // namespace

// Numbers start at 1. Widening before the subtraction keeps the smallest int from overflowing.
const TUiPictureInfo &UiPictureInfo(int number) { return CheckedAt(Infos, int64_t(number) - 1, "built-in picture"); }

std::string UnpackUiPicture(int number) {
  const TUiPictureInfo &info = UiPictureInfo(number);
  const TStream &s = Streams[size_t(number - 1)];
  const size_t expected = size_t(info.Width) * size_t(info.Height) * 3;
  // The third argument is the length rounded up to a multiple of 256: 300 gives 512.
  std::string bytes = Unpack(s.Data, s.Length, (s.Length + 255) / 256 * 256, expected);
  if (bytes.size() != expected)
    throw EUnpackError("built-in picture " + std::to_string(number) + " holds " + std::to_string(bytes.size()) +
                       " bytes instead of " + std::to_string(expected));
  return bytes;
}

// Builds everything in locals and moves it over at the end, so an exception on the way leaves
// nothing half loaded and a later call starts again. Once loaded, further calls do nothing.
void LoadUiImages() {
  if (Message) return;
  std::array<std::unique_ptr<TXif>, 8> views;
  for (int n = 1; n <= 8; ++n) {
    const TUiPictureInfo &info = UiPictureInfo(n);
    auto view = std::make_unique<TXif>(info.Width, info.Height, false);
    FillFrom(*view, info, UnpackUiPicture(n));
    views[size_t(n - 1)] = std::move(view);
  }
  const TUiPictureInfo &info = UiPictureInfo(9);
  auto surface = std::make_unique<TSurface>(info.Width, info.Height);
  FillFrom(surface->View, info, UnpackUiPicture(9));
  Views = std::move(views);
  Message = std::move(surface);
}

const TXif &UiPicture(TUiPicture which) {
  const auto &view = CheckedAt(Views, static_cast<int>(which), "built-in picture");
  if (!view) throw ERangeError("built-in pictures are not loaded");
  return *view;
}

// Returns the shared surface itself, so what a caller draws on it stays; another LoadUiImages does
// not restore it.
TSurface &MessageSurface() {
  if (!Message) throw ERangeError("built-in pictures are not loaded");
  return *Message;
}
