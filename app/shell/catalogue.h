// The text catalogue: every text the operator reads, each with its profile
// section, key and built-in English default.  LoadSettings (settings.h)
// replaces the defaults by the profile's values once at start-up; from then
// on the texts are read-only.
//
// Texts with %s or %d are format strings whose arguments come from the code
// that shows them.  A site may edit them, so never hand them to a printf-like
// function: use FormatAppText (text_format.h), which substitutes only the
// conversions the built-in default has.
#pragma once

#include <QString>
#include <string_view>

namespace korvin {

// X(id, section, key, default).  The ids are SECTION_KEY; the key of the
// hold-time caption is the text "Display Hold(ms)" itself.
#define KORVIN_TEXT_CATALOGUE(X)                                                                 \
    X(APP_CAP_FONT_NAME, "APP", "CAP_FONT_NAME", "Arial")                                        \
    X(APP_NUM_FONT_NAME, "APP", "NUM_FONT_NAME", "Arial")                                        \
    X(APP_FILE_SAVE_DIR, "APP", "FILE_SAVE_DIR", "*.csv")                                        \
    X(APP_FILE_OPEN_DIR, "APP", "FILE_OPEN_DIR", "*.csv")                                        \
    X(W_MAIN_TITLE, "W_MAIN", "TITLE", "KORVIN : Main")                                          \
    X(W_REAL_TITLE, "W_REAL", "TITLE", "KORVIN : USB Mode")                                      \
    X(W_R_GRAPH_TITLE, "W_R_GRAPH", "TITLE", "KORVIN : Graph (USB Mode)")                        \
    X(W_R_GRAPH_SAVE_GRAPH, "W_R_GRAPH", "SAVE_GRAPH", "Save Graph As\u2026")                    \
    X(W_SINGLE_TITLE, "W_SINGLE", "TITLE", "KORVIN : Standard Memory Mode")                      \
    X(W_MULTIPLE_TITLE, "W_MULTIPLE", "TITLE", "KORVIN : Average Memory Mode")                   \
    X(MESSAGE_CLR_R_MEM, "MESSAGE", "CLR_R_MEM", "Please confirm to clear USB memory data : %s") \
    X(MESSAGE_CLR_R_REC, "MESSAGE", "CLR_R_REC",                                                 \
      "Please confirm to clear unselected records of USB memory data : %s")                      \
    X(MESSAGE_CLR_S_MEM, "MESSAGE", "CLR_S_MEM",                                                 \
      "Please confirm to clear Standard memory data of device.")                                 \
    X(MESSAGE_NOT_DL_S_MEM, "MESSAGE", "NOT_DL_S_MEM",                                           \
      "Standard memory data of device is not downloaded. Download now ?")                        \
    X(MESSAGE_NOT_FS_S_MEM, "MESSAGE", "NOT_FS_S_MEM",                                           \
      "Standard memory data is not saved. Save now ?")                                           \
    X(MESSAGE_CLR_M_MEM, "MESSAGE", "CLR_M_MEM",                                                 \
      "Please confirm to clear Average memory data of device.")                                  \
    X(MESSAGE_NOT_DL_M_MEM, "MESSAGE", "NOT_DL_M_MEM",                                           \
      "Average memory data of device is not downloaded. Download now ?")                         \
    X(MESSAGE_NOT_FS_M_MEM, "MESSAGE", "NOT_FS_M_MEM",                                           \
      "Average memory data is not saved. Save now ?")                                            \
    X(MESSAGE_NOT_FS_R_MEM, "MESSAGE", "NOT_FS_R_MEM",                                           \
      "USB Mode data %s is not saved. Save now ?")                                               \
    X(MESSAGE_FAIL_SEND, "MESSAGE", "FAIL_SEND",                                                 \
      "Failed to send %s, Please check peripherals and retry.")                                  \
    X(MESSAGE_FAIL_RECV, "MESSAGE", "FAIL_RECV",                                                 \
      "Failed to receive %s, Please check peripherals and retry.")                               \
    X(MESSAGE_FAIL_WRITE, "MESSAGE", "FAIL_WRITE", "The file %s could not be written.\n%s")      \
    X(MESSAGE_FAIL_READ, "MESSAGE", "FAIL_READ", "The file %s could not be restored.\n%s")       \
    X(MESSAGE_BLOCK_NO, "MESSAGE", "BLOCK_NO", "Block No. %d")                                   \
    X(MESSAGE_RESTORED_BLOCK, "MESSAGE", "RESTORED_BLOCK", "Restored Block")                     \
    X(MESSAGE_RECOVERED, "MESSAGE", "RECOVERED",                                                 \
      "USB Mode data of a run that did not end normally was recovered to:\n%s\n"                 \
      "Open it with Restore in USB Mode.")                                                       \
    X(MESSAGE_RECOVERED_MANY, "MESSAGE", "RECOVERED_MANY",                                       \
      "USB Mode data of runs that did not end normally were recovered to:\n%s\n"                 \
      "Open them with Restore in USB Mode.")                                                     \
    X(MESSAGE_NOT_PROTECTED, "MESSAGE", "NOT_PROTECTED",                                         \
      "The journal of this run could not be written (%s). The run goes on, but its data "        \
      "is not protected against a crash until it is saved.")                                     \
    X(MESSAGE_NO_PRINTER, "MESSAGE", "NO_PRINTER",                                               \
      "Nothing was printed: no printer is set up (the system names no default printer). Set "    \
      "one up as the default printer, then print again.")                                        \
    X(MESSAGE_PRINT_REFUSED, "MESSAGE", "PRINT_REFUSED",                                         \
      "Nothing was printed: the printer %s refused the job. Check that it is switched on, "      \
      "connected and takes jobs, then print again.")                                             \
    X(MESSAGE_PRINT_NOT_STARTED, "MESSAGE", "PRINT_NOT_STARTED",                                 \
      "Nothing was printed: the page could not be handed to the print system (%s).")             \
    X(BUTTON_TIME_SYNC, "BUTTON", "TIME_SYNC", "&Time Syncronize")                               \
    X(BUTTON_REAL_MODE, "BUTTON", "REAL_MODE", "&USB Mode")                                      \
    X(BUTTON_SNGL_MODE, "BUTTON", "SNGL_MODE", "&Standard Memory Mode")                          \
    X(BUTTON_MULT_MODE, "BUTTON", "MULT_MODE", "&Average Memory Mode")                           \
    X(BUTTON_EXIT, "BUTTON", "EXIT", "&Exit")                                                    \
    X(BUTTON_MAIN, "BUTTON", "MAIN", "&Main")                                                    \
    X(BUTTON_FILE_SAVE, "BUTTON", "FILE_SAVE", "&File Save")                                     \
    X(BUTTON_FILE_RSTR, "BUTTON", "FILE_RSTR", "&Restore")                                       \
    X(BUTTON_GRAPH, "BUTTON", "GRAPH", "&Graph")                                                 \
    X(BUTTON_START, "BUTTON", "START", "&Start")                                                 \
    X(BUTTON_STOP, "BUTTON", "STOP", "&Stop")                                                    \
    X(BUTTON_CLOSE, "BUTTON", "CLOSE", "&Close")                                                 \
    X(BUTTON_CLR_DEV, "BUTTON", "CLR_DEV", "&Clear Device Memory")                               \
    X(BUTTON_CLR_BLK, "BUTTON", "CLR_BLK", "Clear &Block")                                       \
    X(BUTTON_CLR_REC, "BUTTON", "CLR_REC", "P&ickupRecord")                                      \
    X(BUTTON_MEASURE, "BUTTON", "MEASURE", "M&easure")                                           \
    X(BUTTON_DOWNLOAD, "BUTTON", "DOWNLOAD", "&Down Load")                                       \
    X(CAPTION_ANA_OUT, "CAPTION", "ANA_OUT", "Analog Output")                                    \
    X(CAPTION_BLK, "CAPTION", "BLK", "Blocks")                                                   \
    X(CAPTION_REC, "CAPTION", "REC", "Records")                                                  \
    X(CAPTION_MAX, "CAPTION", "MAX", "Max.")                                                     \
    X(CAPTION_MIN, "CAPTION", "MIN", "Min.")                                                     \
    X(CAPTION_AVE, "CAPTION", "AVE", "Ave.")                                                     \
    X(CAPTION_LAST, "CAPTION", "LAST", "Last")                                                   \
    X(CAPTION_MES_INT, "CAPTION", "MES_INT", "Measurement Interval")                             \
    X(CAPTION_TRIGGER, "CAPTION", "TRIGGER", "Trigger")                                          \
    X(CAPTION_DSP_INT, "CAPTION", "DSP_INT", "Display Refresh Interval")                         \
    X(CAPTION_LIMIT, "CAPTION", "LIMIT", "Limit")                                                \
    X(CAPTION_UPPER, "CAPTION", "UPPER", "Upper")                                                \
    X(CAPTION_LOWER, "CAPTION", "LOWER", "Lower")                                                \
    X(CAPTION_BEGIN, "CAPTION", "BEGIN", "Start")                                                \
    X(CAPTION_END, "CAPTION", "END", "End")                                                      \
    X(CAPTION_DISPLAY_HOLD, "CAPTION", "Display Hold(ms)", "Display Hold(ms)")                   \
    X(CAPTION_TIME_SYNC_CMP, "CAPTION", "TIME_SYNC_CMP", "Synchronized Device Time")             \
    X(CAPTION_TIME_SYNC_ERR, "CAPTION", "TIME_SYNC_ERR", "Error : Time Synchronize")             \
    X(CAPTION_LOBAT, "CAPTION", "LOBAT", "LOBAT")                                                \
    X(CAPTION_TAB_RESTORED, "CAPTION", "TAB_RESTORED", "R")                                      \
    X(CAPTION_UNIT, "CAPTION", "UNIT", "Unit")                                                   \
    X(CAPTION_NO, "CAPTION", "NO", "No.")                                                        \
    X(CAPTION_AUTO, "CAPTION", "AUTO", "Auto")                                                   \
    X(CAPTION_SEC, "CAPTION", "SEC", "sec.")                                                     \
    X(CAPTION_SEC_2, "CAPTION", "SEC_2", "(sec.)")                                               \
    X(CAPTION_ALARM, "CAPTION", "ALARM", "Alarm")                                                \
    X(CAPTION_TIME, "CAPTION", "TIME", "Time")                                                   \
    X(CAPTION_RUN_GOING, "CAPTION", "RUN_GOING", "Run going on")                                 \
    X(CAPTION_WAIT_DEVICE, "CAPTION", "WAIT_DEVICE", "waiting for the instrument")               \
    X(CAPTION_STOPPING, "CAPTION", "STOPPING", "stopping\u2026")                                 \
    X(W_CHOOSE_TITLE, "W_CHOOSE", "TITLE", "KORVIN : Choose Instrument")                         \
    X(W_CHOOSE_MENU, "W_CHOOSE", "MENU", "Choose &Instrument\u2026")                             \
    X(W_CHOOSE_INTRO, "W_CHOOSE", "INTRO",                                                       \
      "Pick the USB device that is your KORVIN instrument. Devices marked \"looks like the "     \
      "instrument\" have its descriptors. Test asks the picked device for the handshake; "       \
      "nothing is sent to the others.")                                                          \
    X(W_CHOOSE_COL_ID, "W_CHOOSE", "COL_ID", "ID")                                               \
    X(W_CHOOSE_COL_DEVICE, "W_CHOOSE", "COL_DEVICE", "Device")                                   \
    X(W_CHOOSE_COL_PLACE, "W_CHOOSE", "COL_PLACE", "Bus, port")                                  \
    X(W_CHOOSE_COL_NOTE, "W_CHOOSE", "COL_NOTE", "Note")                                         \
    X(W_CHOOSE_PLACE, "W_CHOOSE", "PLACE", "Bus %d, port %s")                                    \
    X(W_CHOOSE_UNNAMED, "W_CHOOSE", "UNNAMED", "(no name)")                                      \
    X(W_CHOOSE_LOOKS_LIKE, "W_CHOOSE", "LOOKS_LIKE", "looks like the instrument")                \
    X(W_CHOOSE_CHOSEN, "W_CHOOSE", "CHOSEN", "chosen")                                           \
    X(W_CHOOSE_NO_ACCESS, "W_CHOOSE", "NO_ACCESS", "no access")                                  \
    X(W_CHOOSE_NONE, "W_CHOOSE", "NONE",                                                         \
      "No USB devices are attached. Plug the instrument in; the list follows.")                  \
    X(W_CHOOSE_ENV, "W_CHOOSE", "ENV",                                                           \
      "KORVIN_USB_ID=%s is set for this run and takes the place of the choice made here "        \
      "until it is unset.")                                                                      \
    X(W_CHOOSE_TEST, "W_CHOOSE", "TEST", "&Test")                                                \
    X(W_CHOOSE_OK, "W_CHOOSE", "OK", "OK")                                                       \
    X(W_CHOOSE_CANCEL, "W_CHOOSE", "CANCEL", "Cancel")                                           \
    X(W_CHOOSE_PICK, "W_CHOOSE", "PICK", "Pick a device, then Test or OK.")                      \
    X(W_CHOOSE_TESTING, "W_CHOOSE", "TESTING", "Testing %s\u2026")                               \
    X(W_CHOOSE_PASSED, "W_CHOOSE", "PASSED",                                                     \
      "%s answered the handshake: it is a KORVIN instrument. Choose OK to use it.")              \
    X(W_CHOOSE_CONNECTED, "W_CHOOSE", "CONNECTED",                                               \
      "%s is the instrument KORVIN is connected to, and it answers.")                            \
    X(W_CHOOSE_FAILED, "W_CHOOSE", "FAILED",                                                     \
      "%s: attached but the handshake failed. It did not answer as a KORVIN does; switch "       \
      "it off and on, plug it in again, or pick another device.")                                \
    X(W_CHOOSE_NOT_OPENED, "W_CHOOSE", "NOT_OPENED",                                             \
      "%s is attached but could not be opened: another program may be using it.")                \
    X(W_CHOOSE_GONE, "W_CHOOSE", "GONE", "%s: device not attached (any more). Plug it in.")      \
    X(W_CHOOSE_TEST_NO_ACCESS, "W_CHOOSE", "TEST_NO_ACCESS",                                     \
      "%s: no access. This user may not open it; choose OK, and KORVIN offers to install "       \
      "the access rule.")                                                                        \
    X(W_CHOOSE_NO_PROBE, "W_CHOOSE", "NO_PROBE",                                                 \
      "The test needs korvin-probe, which could not be run (%s).")                               \
    X(LINK_ID_NOT_SET, "LINK", "ID_NOT_SET",                                                     \
      "No instrument: id not set. Right-click the window and choose Choose "                     \
      "Instrument\u2026")                                                                        \
    X(LINK_NOT_ATTACHED, "LINK", "NOT_ATTACHED",                                                 \
      "No instrument: device not attached (%s). Check the cable, or choose another in "          \
      "Choose Instrument\u2026")                                                                 \
    X(LINK_NO_ACCESS, "LINK", "NO_ACCESS",                                                       \
      "No instrument: no access to %s. Choose Instrument\u2026 offers the access rule.")         \
    X(LINK_HANDSHAKE, "LINK", "HANDSHAKE",                                                       \
      "No instrument: %s is attached but the handshake failed. Plug it in again, or choose "     \
      "another.")                                                                                \
    X(ACCESS_TEXT, "ACCESS", "TEXT",                                                             \
      "The instrument %s is attached, but this user may not open it: no access.\n\nInstall "     \
      "its access rule: it lets the desktop user (and the group plugdev) open the "              \
      "instrument, and asks for an administrator's password. Without polkit, type this in "      \
      "a terminal:\n\n%s")                                                                       \
    X(ACCESS_INSTALL, "ACCESS", "INSTALL", "&Install Access Rule")                               \
    X(ACCESS_LATER, "ACCESS", "LATER", "&Not Now")                                               \
    X(ACCESS_DONE, "ACCESS", "DONE",                                                             \
      "The access rule for %s is installed. If the instrument does not connect now, unplug "     \
      "it and plug it in again.")                                                                \
    X(ACCESS_FAILED, "ACCESS", "FAILED",                                                         \
      "The access rule was not installed (%s). Type this in a terminal:\n\n%s")

// Enumerators take no explicit values, so each id equals the position of its row, counted from 0:
// APP_CAP_FONT_NAME is 0, APP_NUM_FONT_NAME 1, and W_MAIN_TITLE, the fifth row, 4. Inserting,
// removing or moving a row renumbers the rows after it, so keep the number out of anything that
// outlives a build; section and key are the lasting name of a text. Two rows with the same id do
// not compile, but two rows with the same section and key do, so that pair has to be kept unique
// by hand. A cast from int is not range-checked: only 0 to kTextCount - 1 name a row.
enum class TextId : int {
// Takes the first argument of a row and drops the other three, so X(BUTTON_EXIT, "BUTTON", "EXIT",
// "&Exit") leaves just "BUTTON_EXIT," in the enum. The comma belongs to the macro because the rows
// have no separator of their own; the one left after the last row is allowed in an enumerator
// list. The id has to be a bare identifier that is unique in the list, while the strings are not
// looked at here. Any macro handed to the catalogue needs these four parameters in this order, so
// a new column in the rows means changing each such macro.
#define KORVIN_TEXT_ENUM(id, section, key, text) id,
    // The whole list expands here as one logical line, so a compiler may report a mistake in a row
    // at this place as well as at the row. Each row but the last needs its trailing backslash:
    // without it the list ends there and the next row becomes stray code. A // comment inside the
    // list would swallow the rows after it, because lines are joined before comments are removed.
    // Commas inside a string do not split arguments, and neighbouring literals, as in
    // MESSAGE_RECOVERED, form one text, so the space between two pieces must stand inside the
    // quotes.
    KORVIN_TEXT_CATALOGUE(KORVIN_TEXT_ENUM)
#undef KORVIN_TEXT_ENUM
};

// Each row contributes "+1", so a catalogue of three rows would read 0 +1 +1 +1, which is 3, with
// ids 0 to 2. The sum is therefore one more than the highest TextId and fits as the size of an
// array indexed by id; it follows by itself when rows come or go. Keeping the count outside the
// enum means that no TextId value stands for "the end", so a switch over the ids needs no case for
// it. The lone semicolon after the #undef closes this declaration and has to stay: the
// preprocessor lines in between are gone before the declaration is parsed.
inline constexpr int kTextCount = 0
#define KORVIN_TEXT_COUNT(id, section, key, text) +1
    KORVIN_TEXT_CATALOGUE(KORVIN_TEXT_COUNT)
#undef KORVIN_TEXT_COUNT
    ;

// Texts that are fixed and never read from the profile.
inline constexpr const char* kProductName = "KORVIN";  // title of every message box
// The ampersand is the Qt mnemonic mark: on a button or in a menu the P is underlined and serves
// as the shortcut letter, whereas a place that shows plain text would print the "&" itself. Unlike
// the BUTTON_ rows this caption has no TextId, so AppText cannot return it and SetAppText cannot
// change it; it stays the same when a site translates the captions around it. Making it editable
// takes a catalogue row and a change where it is shown, not just a new value here. Its letter
// should also be weighed against the mnemonics of the captions shown beside it.
inline constexpr const char* kPrintCaption = "&Print";

// One row without its id: for ACCESS_LATER the three members are "ACCESS", "LATER" and "&Not Now".
// The members stand in the order of the last three arguments of a row, and all have the same type,
// so swapping two of them would still compile in a brace initialiser while mixing up the strings.
// Nothing in the entry tells which TextId it belongs to; that link is made by whoever looks it up.
// The struct only points at its strings and frees nothing, so a copy shares them. It describes the
// built-in text, and a value from the profile shows up in AppText, not here.
struct TextEntry {
    // A section alone does not identify a text, and neither does a key: "TITLE" occurs under
    // W_MAIN, W_REAL, W_SINGLE and others, so a lookup has to match both. Nor can the pair be
    // regained by splitting an id at an underscore, since sections and keys contain underscores
    // too: W_R_GRAPH_SAVE_GRAPH is section "W_R_GRAPH" and key "SAVE_GRAPH". Compare by content,
    // for instance through std::string_view; == on two char pointers compares addresses, and equal
    // literals need not share one.
    const char* section;
    // This spelling is the contract with the profiles already in use. Renaming an id touches only
    // code, but after a change to the key a value stored under the old one no longer matches, and
    // the operator sees the built-in default again. Do not assume that a key is an identifier:
    // "Display Hold(ms)" contains a space and parentheses.
    const char* key;
    const char* defaultText;  // UTF-8 (ASCII but for the odd ellipsis)
};

// The catalogue row of a text (section, key, built-in default).
const TextEntry& TextInfo(TextId id);

// The current text: the built-in default until LoadSettings has run, then
// the profile's value when one is stored (an empty stored text included).
const QString& AppText(TextId id);

// The id of (section, key), or false when the catalogue has no such text.
bool FindTextId(std::string_view section, std::string_view key, TextId* id);

// Longest text the catalogue holds, in UTF-16 units.  A profile text is
// meant for a title, a caption or a message: a longer one (a title of
// megabytes would exceed what the display server takes in one request and
// end every start) is cut, the stored value staying as it is.
inline constexpr qsizetype kMaxTextLength = 1023;

// The first at most max UTF-16 units of text, never ending inside a
// surrogate pair (the cut is at a character boundary).
QString CutAtCharacter(const QString& text, qsizetype max);

// Back to the built-in defaults (start of a run; tests).
void ResetTexts();
// Replaces one text (LoadSettings; tests), cut to kMaxTextLength.
void SetAppText(TextId id, const QString& text);

}  // namespace korvin
