// The commands of the main window, the view window, the edit window and the
// tray menu: one name per command, used by the windows' actions and keys, by
// the cycle, by the batch program and by the start-up hand-over. A command
// that two windows share (Reply, Find, Close, Select all, Word wrap) is one
// value; each window does its own thing with it.
#pragma once

namespace rorur {

enum class Command {
    // The main window's menus and keys.
    CheckAccount,      // "&Check account", Ctrl+N
    CheckAll,          // "Check &all accounts", Ctrl+J (also in the tray menu)
    UpdateAccount,     // "&Update account", Ctrl+E, F5
    UpdateAll,         // "U&pdate all accounts", Ctrl+G, Ctrl+F5
    Stop,              // "&Stop", Ctrl+S (also in the tray menu)
    NewMessage,        // "&New message...", Ctrl+W (also in the tray menu)
    Exit,              // "&Exit" (also in the tray menu)
    SaveAll,           // "&Save All"
    ImportMail,        // "&Import mail...": an mbox file, a Maildir or an MH folder
    ExportMail,        // "E&xport mail...": to an mbox file or a Maildir
    AddressBook,       // "&Address book..."
    Options,           // "&Options..."
    DialUpConnect,     // "Dial-up &Connect"
    DialUpDisconnect,  // "Dial-up &Disconnect"
    Lan,               // "&LAN": no dial-up at all
    About,             // "&About..."
    AddAccount,        // "&Add..."
    EditAccount,       // "&Edit..."
    DeleteAccount,     // "&Delete"
    MoveAccountUp,     // "Move &up"
    MoveAccountDown,   // "Move d&own"
    SortByIcon,        // "&Sort by icon"
    ThreadMode,        // "&Thread mode", Ctrl+T
    Initialise,        // "&Initialise...": forget the account's last seen message
    SwitchAccounts,    // "&Switch accounts": open the account list
    Open,              // "&Open": the focused mail, with the not-downloaded warning
    Activate,          // Enter: open the account list or the focused mail without warning
    Reply,             // "&Reply..." ("&Property..." in the Outbox), Ctrl+R; view window too
    Forward,           // "&Forward...", Ctrl+O; view window too
    MarkForDownload,   // "&Mark for download" ("&Mark for sending" in the Outbox), Ctrl+D
    ToggleMark,        // Ctrl+Enter: that mark, or back to the mail's state
    MarkForDelete,     // "Mark for &delete", Ctrl+Delete
    CancelMark,        // "&Cancel mark", Ctrl+U
    MarkRead,          // "Mark as r&ead", Ctrl+B
    MarkUnread,        // "Mark as &unread", Ctrl+Shift+B
    CopyToSavebox,     // "Copy to &Savebox" ("Create cop&y" in the Outbox), Ctrl+C
    DeleteFromList,    // "Delete from &list", Delete
    SelectAll,         // "Select &all", Ctrl+A; view and edit windows too
    Escape,            // Esc in the main window: close the account list, or the mail menu
    ContextMenu,       // the menu key, Shift+F10: as Escape
    SwitchFocus,       // Tab, F6: between the account list and the mail list
    PreviousAccount,   // Alt+Up
    NextAccount,       // Alt+Down
    ShowWindow,        // "Show &window" (tray menu)
    Reactivate,        // a second start without a command line: show, then the start-up check
    Find,              // Ctrl+F; in the main window, in the view window of the focused mail
    FindNext,          // F3

    // The view window's own.
    PreviousMail,    // "&Prev mail", Backspace
    NextMail,        // "&Next mail", Enter
    NextUnreadMail,  // "Next &unread mail", Ctrl+Enter
    ReplyAll,        // "&Reply to all"
    AddressInfo,     // "Address &info...", Ctrl+I
    SaveAs,          // "&Save as...", Ctrl+S
    ExternalViewer,  // "External &viewer"
    ShowDate,        // "Show &date"
    ScrollUp,        // Up
    ScrollDown,      // Down
    ScrollLeft,      // Left: a page up while wrapping
    ScrollRight,     // Right: as Space while wrapping
    SwallowKey,      // Delete and Shift+arrows: nothing

    // Shared by the view and edit windows.
    Close,     // "&Close", Esc
    Copy,      // "&Copy", Ctrl+C
    WordWrap,  // "&Word wrap"

    // The edit window's own.
    SendNow,        // "&Send now", Ctrl+Shift+G
    SaveToOutbox,   // "Save to &Outbox", Ctrl+G
    Property,       // "&Property...", Ctrl+I
    Undo,           // "&Undo"
    Cut,            // "Cu&t"
    Paste,          // "&Paste"
    PasteFromFile,  // "Paste from &file..."
};

}  // namespace rorur
