// The clipboard: CF_UNICODETEXT and CF_TEXT held as Win32 keeps them (global
// memory the clipboard owns) while it is open, handed to the display as
// UTF-8 when it is closed, and read back from the display's text.
#include "platform/emulation/display.h"
#include "platform/freetype/codepage.h"
#include "platform/win32.h"

#include <cstring>
#include <map>
#include <string>

namespace {

// Emulates the Win32 clipboard on top of the display's plain text. Between OpenClipboard and
// CloseClipboard, one shared board holds a global memory block per format, whether the program set
// it or GetClipboardData built it from the display's text. Closing passes text to the display only
// if the board was emptied or set, then frees the blocks, so a handle obtained here is good only
// until the close. The helpers convert between block bytes, UTF-16, code points and UTF-8.
struct TClipboard {
  bool Open = false;
  bool Changed = false;
  std::map<UINT, HANDLE> Data; // blocks the clipboard owns
};

TClipboard &Board() {
  static TClipboard board;
  return board;
}

void FreeAll(TClipboard &b) {
  for (auto &[format, mem] : b.Data) GlobalFree(mem);
  b.Data.clear();
}

// Bytes of a block up to its terminator (of width bytes) or its end.
std::string BlockBytes(HANDLE mem, size_t width) {
  // The scan goes in whole units of width bytes, so with width 2 the bytes 41 00 00 00 give 41 00:
  // the zero high byte of 'A' does not end the text. A block without a terminator is read up to
  // its size.
  const size_t size = GlobalSize(mem);
  const auto *p = static_cast<const unsigned char *>(GlobalLock(mem));
  if (!p) return {};
  size_t n = 0;
  while (n + width <= size) {
    bool zero = true;
    for (size_t k = 0; k < width; k++) zero = zero && p[n + k] == 0;
    if (zero) break;
    n += width;
  }
  std::string out(reinterpret_cast<const char *>(p), n);
  GlobalUnlock(mem);
  return out;
}

std::string Utf16ToUtf8(const std::string &bytes) {
  std::string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t c = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    // A high surrogate joins with the low one after it: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. An unpaired one goes on to AppendUtf8 as it is.
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u32string Utf8ToCodePoints(const std::string &s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    // Number of continuation bytes announced by the lead byte, or -1 for a byte that cannot start
    // a sequence.
    const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t c = extra <= 0 ? b : char32_t(b & (0x3F >> extra));
    bool ok = extra >= 0 && i + size_t(extra) < s.size();
    for (int k = 1; ok && k <= extra; k++) {
      const unsigned char f = static_cast<unsigned char>(s[i + size_t(k)]);
      ok = (f & 0xC0) == 0x80;
      c = (c << 6) | (f & 0x3F);
    }
    // A bad or cut-off sequence yields U+FFFD and skips one byte only, so decoding picks up again
    // at the next possible lead byte.
    if (!ok) c = 0xFFFD, i++;
    else i += size_t(extra) + 1;
    out.push_back(c);
  }
  return out;
}

HANDLE NewBlock(const void *bytes, size_t n) {
  HANDLE mem = GlobalAlloc(GMEM_MOVEABLE, n);
  if (!mem) return nullptr;
  std::memcpy(GlobalLock(mem), bytes, n);
  GlobalUnlock(mem);
  return mem;
}

} // namespace

BOOL OpenClipboard(HWND) {
  TClipboard &b = Board();
  if (b.Open) return FALSE;
  b.Open = true;
  // A session that only reads must leave this false, or closing would write to the display.
  b.Changed = false;
  return TRUE;
}

BOOL EmptyClipboard(void) {
  TClipboard &b = Board();
  if (!b.Open) return FALSE;
  FreeAll(b);
  b.Changed = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE mem) {
  TClipboard &b = Board();
  // On nullptr the caller still owns the block; on success the clipboard does and will free it.
  if (!b.Open || !mem || GlobalSize(mem) == 0) return nullptr;
  auto it = b.Data.find(format);
  // Setting the same handle again must not free the block that is about to be stored.
  if (it != b.Data.end() && it->second != mem) GlobalFree(it->second);
  b.Data[format] = mem;
  b.Changed = true;
  return mem;
}

BOOL CloseClipboard(void) {
  TClipboard &b = Board();
  if (!b.Open) return FALSE;
  b.Open = false;
  if (!b.Changed) {
    FreeAll(b); // blocks GetClipboardData made
    return TRUE;
  }
  // The desktop takes text: the Unicode form when there is one.
  std::string utf8;
  if (auto it = b.Data.find(CF_UNICODETEXT); it != b.Data.end()) utf8 = Utf16ToUtf8(BlockBytes(it->second, 2));
  else if (auto t = b.Data.find(CF_TEXT); t != b.Data.end()) utf8 = qplat::AnsiToUtf8(BlockBytes(t->second, 1));
  qplat::CurrentDisplay().SetClipboardText(utf8);
  FreeAll(b);
  return TRUE;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  // Either format can be built from the display's text, so both are available whenever that text
  // is not empty. The clipboard need not be open.
  if (format != CF_TEXT && format != CF_UNICODETEXT) return FALSE;
  return qplat::CurrentDisplay().ClipboardText().empty() ? FALSE : TRUE;
}

HANDLE GetClipboardData(UINT format) {
  TClipboard &b = Board();
  if (!b.Open) return nullptr;
  if (format != CF_TEXT && format != CF_UNICODETEXT) return nullptr;
  if (auto it = b.Data.find(format); it != b.Data.end()) return it->second;
  const std::u32string text = Utf8ToCodePoints(qplat::CurrentDisplay().ClipboardText());
  HANDLE mem = nullptr;
  if (format == CF_UNICODETEXT) {
    std::u16string u;
    for (char32_t c : text) {
      // Above U+FFFF two units are needed: 0x1F600 gives 0xD800 + 0x3D and 0xDC00 + 0x200.
      if (c >= 0x10000) {
        u.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        u.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        u.push_back(static_cast<char16_t>(c));
      }
    }
    u.push_back(0);
    mem = NewBlock(u.data(), u.size() * 2);
  } else {
    const int codepage = qplat::ProcessCodePage();
    std::string bytes;
    for (char32_t c : text) {
      // The lowest byte that maps to the character wins, and '?' stands in when there is none.
      // Zero is not tried because it ends the text.
      char byte = '?';
      for (int v = 1; v < 256; v++)
        if (qplat::ByteToUnicode(codepage, static_cast<uint8_t>(v)) == c) {
          byte = static_cast<char>(v);
          break;
        }
      bytes.push_back(byte);
    }
    bytes.push_back(0);
    mem = NewBlock(bytes.data(), bytes.size());
  }
  // Kept so that a second request returns the same handle and the close frees it. Changed stays as
  // it was, since this is not new content.
  if (mem) b.Data[format] = mem;
  return mem;
}
