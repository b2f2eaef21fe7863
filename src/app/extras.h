// The reader's extras a book switches on: the page field, the contents
// panel, bookmarks, full screen, the further keys and the key list. The
// reader window hands its input here first; with none switched on nothing
// is taken and the window behaves as the plain reader.
#pragma once

#include "app/panel.h"
#include "bookdata/features.h"
#include "bookdata/outline.h"
#include "render/xif3.h"

#include <cstdint>
#include <string>
#include <vector>

class TBook;

// What the extras need of the reader window.
class TExtrasHost {
public:
  virtual TBook &ExtrasBook() = 0;
  virtual int32_t ExtrasViewWidth() const = 0; // the window's width in view pixels
  virtual void ExtrasRedraw() = 0;             // the window image anew, no highlight
  virtual void ExtrasPushHistory(int32_t page) = 0;
  virtual void ExtrasPrint() = 0;
  virtual void ExtrasAbout() = 0;
  virtual void ExtrasToggleFullScreen() = 0;
  virtual bool ExtrasFullScreen() const = 0;
  virtual std::string ExtrasBookKey() const = 0;

protected:
  ~TExtrasHost() = default;
};

enum class TPanelKind { None, GoToPage, Contents, Bookmarks, Help };

class TReaderExtras {
public:
  explicit TReaderExtras(TExtrasHost &host);

  // Key-down, character and mouse input in view pixels; true when taken.
  bool Key(uint32_t virtualKey, uint8_t modifiers);
  bool Char(uint8_t code);
  bool MouseButton(bool down, int button, int x, int y);
  bool MouseMove(int x, int y);

  // The bookmark ribbon and the open panel over the window image.
  void DrawOver(TXif &frame, double scale);

  bool PanelOpen() const { return Panel != TPanelKind::None; }
  void OpenPanel(TPanelKind kind);
  void ClosePanel();
  // Moves to a page as a link does: the page left goes onto the history.
  void JumpTo(int32_t page);
  void ToggleMark();
  bool IsMarked() const;

  // The words at the start of a page, for the bookmark list.
  std::string FirstWords(int32_t page, size_t most = 48);

  TReaderFeatures Features;
  std::vector<TOutlineEntry> Outline;
  std::vector<int32_t> Marks;
  TPanelKind Panel = TPanelKind::None;
  TPanelContent Content;

private:
  bool PanelKey(uint32_t vk, uint8_t modifiers);
  void Choose();
  void DeleteChosen();
  void Refresh(); // redraws the window with the panel as it is
  void SaveMarks();
  void FillBookmarks();
  TPanelLayout Layout() const;
  bool Has(TFeature f) const { return Features.Has(f); }

  TExtrasHost &Host;
  TBook &Book;
};

// The book's interface text, else the English one.
std::string ExtraText(const char *name, const char *english);
