// The one kind of message window: the built-in message picture with a text
// and a row of buttons. ShowMessageBox is modal and returns the chosen
// button; ShowInfoWindow is non-modal and hands the open window back.
#pragma once

#include "app/StdWin.h"
#include "render/xif3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TBoxButton {
  int32_t BoxLeft = 0;
  int32_t BoxTop = 0;
  int32_t BoxRight = 0;
  int32_t BoxBottom = 0; // corners included
  std::string Caption;
};

class THelpWin : public TWin {
public:
  // lastButton is the index of the last button, -1 for none; captions must
  // hold at least lastButton + 1 texts. The window is shown at once.
  // onTaskBar: the box has a task-bar entry (the program's only window);
  // boxes over the reader have none.
  THelpWin(const std::string &text, int32_t lastButton, const std::vector<std::string> &captions,
           const std::string &caption, bool onTaskBar = false);

  // Draws the text and the buttons into the message surface.
  void DrawMessage();

  std::string Text; // CR LF between lines; also the scratch text of Key
  std::vector<TBoxButton> Buttons; // first element rightmost
  int32_t HotButton = -1;
  int32_t Result = 0; // 0 at first, -1 after a key, the button's index after a click
  HGDIOBJ SavedFont = nullptr;
  // The screen's scale; other than 1 the box is drawn sharp onto Scaled,
  // Scale times the message picture's size, and clicks are divided by it.
  double Scale = 1.0;
  std::unique_ptr<TXif> Scaled;
  HGDIOBJ SavedScaledFont = nullptr;
  std::string Caption; // the title, which no title bar shows but screen readers say
  std::unique_ptr<TAccSource> Access; // the box as a dialog for screen readers

protected:
  ~THelpWin() override = default;
  bool HandleExtra(TMessage &message) override;
  void BeforeDestroy() override;
  TAccSource *Accessible() override { return Access.get(); }
  void Paint() override;
  void MouseMove(int x, int y) override;
  void MouseButton(bool down, int button, int x, int y) override;
  void Key(bool down, uint32_t virtualKey) override;

private:
  int32_t ButtonAt(int x, int y) const; // the last button containing (x, y), or -1
  void DrawScaled();
  void ToLayout(int &x, int &y) const;
};

// Shows a modal box with one button per caption and returns the chosen
// button's index (-1 after a key that chose none). While a box is open it
// shows nothing and returns -1 at once.
int32_t ShowMessageBox(const std::string &text, const std::string &caption, const std::vector<std::string> &captions,
                       bool onTaskBar = false);

// Shows text without buttons and returns at once; the caller pumps it with
// ProcessPending and later closes and frees it.
TWinPtr<THelpWin> ShowInfoWindow(const std::string &text, const std::string &caption);

// True while a modal message box is open.
bool MessageBoxOpen();
// Closes the open modal box as the focus moving to another window does (its
// result stays what it was): a click on the reader behind it.
void CloseMessageBox();
