// The accessible tree a window hands to screen readers: plain nodes with a
// role, a name, a value, states, bounds and a default action, rebuilt by the
// window when asked. The platform's back end (MSAA on Windows, AT-SPI on
// Linux) translates it; the window never sees either.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class TAccRole : uint8_t { Document, Dialog, Page, Text, Link, Button, Slider };

// State flags, plain numbers so that they combine with 0 in expressions.
inline constexpr uint32_t AccFocusable = 1;
inline constexpr uint32_t AccFocused = 2;
inline constexpr uint32_t AccInvisible = 4;   // drawn only under the mouse (the hidden controls)
inline constexpr uint32_t AccUnavailable = 8; // shown but does nothing now
inline constexpr uint32_t AccReadOnly = 16;
inline constexpr uint32_t AccDefault = 32; // the button Enter chooses

struct TAccNode {
  int32_t Id = 0; // stable while the view stays; 0 is the root
  int32_t Parent = -1;
  TAccRole Role = TAccRole::Text;
  std::string Name;  // UTF-8
  std::string Value; // UTF-8
  std::string Description;
  std::string DefaultAction; // empty: none
  uint32_t State = 0;
  // In the window's client pixels.
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  // Sliders only.
  double Minimum = 0, Maximum = 0, Current = 0;
  std::vector<int32_t> Children; // ids, in reading order
};

class TAccTree {
public:
  // Appends a node under parent (-1 for the root) and returns its id.
  int32_t Add(TAccNode node, int32_t parent);
  const TAccNode *Find(int32_t id) const;
  const TAccNode &Root() const { return Nodes.front(); }
  bool Empty() const { return Nodes.empty(); }
  // The deepest node whose bounds hold the client point, or -1.
  int32_t HitTest(int32_t x, int32_t y) const;
  int32_t Focus = -1; // id of the focused node, -1 for none

  std::vector<TAccNode> Nodes; // the root first
};

// What a window offers its platform back end.
class TAccSource {
public:
  virtual ~TAccSource() = default;
  // The tree as the window stands now.
  virtual const TAccTree &AccessibleTree() = 0;
  // Runs a node's default action; false when it has none (or is gone).
  virtual bool DoDefaultAction(int32_t id) = 0;
  // Moves the keyboard focus to a node; false when it takes none.
  virtual bool TakeFocus(int32_t id) { return false; }
  // Slider: moves to a value; false when the node has none.
  virtual bool SetCurrentValue(int32_t id, double value) { return false; }
  // The window's view changed: the tree is rebuilt and the change told.
  virtual void ViewChanged() {}
};

// What the window tells the back end after a change.
enum class TAccEvent : uint8_t {
  NameChange,
  ValueChange,
  Focus,
  Alert,     // a message box opened: read it out
  Reordered, // the children changed (a new view)
};
