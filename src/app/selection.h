// Text selection and copying, for books that switch copy on: Shift+drag
// selects from character to character across lines and across the spine,
// marked like a hit; Ctrl+C puts the selection, or without one the text of
// the pages shown, on the clipboard (CF_UNICODETEXT and CF_TEXT).
#pragma once

#include "app/viewtext.h"
#include "platform/win32.h"

#include <cstdint>
#include <functional>
#include <string>

struct TSelectionHost {
  TBook *Book = nullptr;
  HWND Window = nullptr;                // owns the clipboard while it is written
  std::function<TSurface *()> Surface;  // the page surface, at 1 x
  std::function<int32_t()> WindowWidth; // in layout pixels
  std::function<double()> Scale;
  std::function<void()> Repaint;
};

class TSelection {
public:
  explicit TSelection(TSelectionHost host) : Host(std::move(host)) {}

  // A button pressed at a layout point: with Shift it starts a selection
  // (true: the reader does nothing else with it); without, it clears one.
  bool Press(int32_t x, int32_t y, bool shift);
  // True while a selection is being dragged (the move is taken).
  bool Move(int32_t x, int32_t y);
  // The button released at a layout point: the selection ends there (the
  // last move may not have been reported).
  bool Release(int32_t x, int32_t y);
  bool Selecting() const { return Dragging; }
  bool Key(uint32_t virtualKey, bool ctrl);
  void DrawOnFrame(TXif &frame);
  // The view changed: the selection goes.
  void ViewChanged();

  // What Ctrl+C copies: the selection, or the text of the pages shown.
  TPageText CopiedText();
  bool HasSelection() const { return Has && !(Anchor == Focus); }

private:
  TSelectionHost Host;
  TViewText View;
  bool Dragging = false;
  bool Has = false;
  TTextPlace Anchor, Focus;
};

// Puts text on the clipboard as CF_UNICODETEXT and as CF_TEXT in the
// system's code page, line breaks as CR LF; false when the clipboard refused.
bool CopyTextToClipboard(HWND window, const std::u32string &text);
