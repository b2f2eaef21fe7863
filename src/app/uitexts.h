// The names the reader and its message windows look up in the book's
// interface-text table (Translate), and the few texts of the program's own.
#pragma once

namespace uitext {

// Looked up when the window or message is about to be shown.
inline constexpr const char *Information = "Information";           // caption of the information window
inline constexpr const char *Publisher = "Publisher";               // label before the publisher's name
inline constexpr const char *About = "About";                       // end of the about box caption
inline constexpr const char *Ok = "Ok";                             // button of the about box and end message
inline constexpr const char *OkBuildDate = "OK";                    // button of the build-date box
inline constexpr const char *TheEnd = "TheEnd";                     // text and caption of the end message
inline constexpr const char *Congratulations = "Congratulations";   // text of the first-launch hint
inline constexpr const char *Congratulations2 = "Congratulations2"; // caption of the first-launch hint
inline constexpr const char *Continue = "Continue";                 // button of the first-launch hint
inline constexpr const char *LinkNotOpened = "LinkNotOpened";       // before a link target the reader will not open
inline constexpr const char *PrintedToFile = "PrintedToFile";       // before the file a print went to

// Scratch texts searched for a button caption on a key press.
inline constexpr const char *WasPresses = "WasPresses"; // their group
inline constexpr const char *KeyEnter = "Enter";
inline constexpr const char *KeyEsc = "Esc";
inline constexpr const char *KeyY = "Y";
inline constexpr const char *KeyN = "N";

// Fixed texts that are never looked up.
inline constexpr const char *TitleSuffix = " - quorlin";     // after the book's title in the window title
inline constexpr const char *AboutCaptionPrefix = "Quorlin - ";
inline constexpr const char *BuildDateText = "Build date:\r\n  "; // followed by the build date text
inline constexpr const char *BuildDateCaption = "Build date";
inline constexpr const char *EditionSeparator = ", ed: ";
inline constexpr const char *LabelSeparator = ": ";
inline constexpr const char *LineBreak = "\r\n";
// What a book made before these texts existed shows instead.
inline constexpr const char *LinkNotOpenedDefault = "The reader does not open this link:";
inline constexpr const char *PrintedToFileDefault = "The book was printed to the file:";

} // namespace uitext

// Registry names of the settings.
namespace settingname {
inline constexpr const char *LastViewedPage = "LastViewedPage";
inline constexpr const char *Setup = "Setup";
inline constexpr const char *FirstLaunch = "FirstLaunch";
inline constexpr const char *FirstLaunchDone = "True";
} // namespace settingname
