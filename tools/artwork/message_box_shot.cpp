// Shows one real message box (the first-launch hint, with the wording of the
// example book) on the desktop, for the screenshot in docs/. It closes like
// any box: a button, Enter or Esc, or another window taking the focus.
#include "app/help.h"
#include "app/uitexts.h"
#include "authoring/output/bookwriter.h"
#include "bookdata/localetexts.h"
#include "bookdata/uiimages.h"

#include <cstdio>
#include <exception>

int main() {
  try {
    CreateInterfaceFont();
    LoadUiImages();
    LoadTexts(EncodeLocale({"msg_congratulations", "msg_congratulations2", "btn_continue"},
                           {"This is your first book in Quorlin.\r\n"
                            "Move the mouse over the page to reveal the hidden buttons.\r\n"
                            "This message will not appear again.\r\n"
                            "Thank you, and enjoy your reading!",
                            "Congratulations!", "Continue"}));
    const int r = ShowMessageBox(Translate(uitext::Congratulations), Translate(uitext::Congratulations2),
                                 {Translate(uitext::Continue), "Later"});
    std::printf("%d\n", r);
    return 0;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "message_box_shot: %s\n", e.what());
    return 1;
  }
}
