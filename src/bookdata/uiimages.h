// The reader's own pictures: the page corners, the window buttons, the logo,
// print, rotate and back buttons, and the message window's background. They
// are carried in the program as bzip2 streams and unpacked once at start.
#pragma once

#include <cstdint>
#include <string>

class TXif;
class TSurface;

// Pictures 1-8, kept as memory-only views.
enum class TUiPicture : int {
  CornerPrevious = 0, // bottom-left page corner: turns back
  CornerNext = 1,     // bottom-right page corner: turns forward
  Close = 2,
  Minimise = 3,
  Logo = 4,
  Print = 5,
  Rotate = 6, // unpacked, never drawn
  Back = 7,
};

// The stored form of picture number (1-9): size and byte order.
struct TUiPictureInfo {
  int32_t Width;
  int32_t Height;
  bool RedFirst; // red, green, blue; otherwise blue, green, red
};
inline constexpr int UiPictureCount = 9;
const TUiPictureInfo &UiPictureInfo(int number);

// The unpacked bytes of picture number (1-9), width x height x 3, top row
// first; a stream that does not unpack to exactly that is an EUnpackError.
std::string UnpackUiPicture(int number);

// Start-up work: unpacks the nine pictures into the process-wide views and
// the message surface. Running it again changes nothing.
void LoadUiImages();

// The views, once LoadUiImages has run (a range error before).
const TXif &UiPicture(TUiPicture which);
// The message window's drawing surface (picture 9), shared by every message
// window; it keeps what the last one drew.
TSurface &MessageSurface();
