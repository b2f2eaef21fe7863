// The find field of books that switch find on: Ctrl+F (or F3) opens it at
// the top of the view, typing searches the whole book as one types, in
// slices on a timer of its own (the reader stays on one thread), Enter and
// F3 go to the next hit, with Shift the previous one, wrapping with a note;
// Esc closes the field. Hits on the pages shown are marked over the frame.
#pragma once

#include "app/viewtext.h"
#include "bookdata/booktext.h"
#include "render/xif3.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What the field needs of the reader window.
struct TFindHost {
  TBook *Book = nullptr;
  std::function<TSurface *()> Surface;      // the page surface, at 1 x
  std::function<int32_t()> WindowWidth;     // in layout pixels
  std::function<double()> Scale;            // of the screen
  std::function<void(int32_t page)> Show;   // the view of a page, the place left on the back history
  std::function<void()> Repaint;            // the frame composed and painted again
  std::function<void(bool on)> Ticking;     // the search's timer on or off
};

class TFindBar {
public:
  explicit TFindBar(TFindHost host) : Host(std::move(host)) {}

  bool IsOpen() const { return Open; }
  // A key pressed; true when the field took it (the reader then does nothing).
  bool Key(uint32_t virtualKey, bool shift, bool ctrl);
  // A typed character, a byte of the system's code page; true when taken.
  bool Char(uint8_t code);
  // One slice of the search, and the end of a note.
  void Tick();
  // The field and the marks over the composed frame.
  void DrawOnFrame(TXif &frame);
  // The view changed: its text is measured again when next drawn.
  void ViewChanged() { View.Forget(); }

  void Close();
  void Next(bool backward);
  void SetQuery(const std::u32string &query);

  // What the field shows right of the query ("3 of 17", "not found", a note).
  std::string StatusText() const;
  const std::u32string &Query() const { return Typed; }
  const TBookSearch *Search() const { return Running.get(); }
  size_t CurrentHit() const { return Hit; }
  // The field's box on the view, in layout pixels (left, top, right, bottom one past).
  RECT FieldRect() const;

private:
  void Restart();
  void GoToHit(size_t k);
  void SearchSlice();
  void Note(const char *name, const char *fallback);
  std::string Found() const; // "3 of 17", "not found"

  TFindHost Host;
  bool Open = false;
  bool ReplaceOnType = false;
  std::u32string Typed;
  std::unique_ptr<TBookSearch> Running;
  size_t Hit = SIZE_MAX;   // the hit gone to
  int32_t StartPage = 0;   // the view the search started from
  std::string NoteText;
  uint32_t NoteUntil = 0;
  TViewText View;
};
