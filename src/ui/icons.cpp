/*
 * Maps each icon id to a drawing of our own and to theme icon names, all from one table. Icon()
 * tries the theme names in turn and falls back to OwnIcon(), which builds the picture from the
 * resource path once and then reuses it.
 */
#include "ui/icons.h"

#include <map>

namespace rorur {
namespace {

struct IconEntry {
    IconId id;
    const char* file;  // in data/icons, without ".svg"
    // Freedesktop (and common theme) names tried in order; empty: ours always.
    std::initializer_list<const char*> themeNames;
};

// AllIconIds() returns the ids in the order of this table, and Entry() uses the first line as its
// fallback. For CheckAccount the theme is asked for "mail-receive", then "mail-send-receive", and
// after that check.svg is used.
const IconEntry kIcons[] = {
    {IconId::Program, "rorur", {kAppId}},
    {IconId::TrayIdle, "tray-idle", {}},
    {IconId::TrayBusy, "tray-busy", {}},
    {IconId::TrayNewMail, "tray-new-mail", {}},
    {IconId::CheckAccount, "check", {"mail-receive", "mail-send-receive"}},
    {IconId::CheckAll, "check-all", {"mail-send-receive"}},
    {IconId::UpdateAccount, "update", {"mail-receive"}},
    {IconId::UpdateAll, "update-all", {}},
    {IconId::SendOutbox, "send", {"mail-send"}},
    {IconId::NewMessage, "compose", {"mail-message-new"}},
    {IconId::Reply, "reply", {"mail-reply-sender"}},
    {IconId::ReplyAll, "reply-all", {"mail-reply-all"}},
    {IconId::Forward, "forward", {"mail-forward"}},
    {IconId::Delete, "delete", {"edit-delete"}},
    {IconId::MarkDownload, "mark-download", {}},
    {IconId::MarkDelete, "mark-delete", {}},
    {IconId::Unmark, "unmark", {}},
    {IconId::Stop, "stop", {"process-stop"}},
    {IconId::AddressBook, "address-book", {"x-office-address-book", "address-book-new"}},
    {IconId::Settings, "settings", {"preferences-system", "configure"}},
    {IconId::Find, "find", {"edit-find"}},
    {IconId::SaveBox, "save-box", {"mail-move", "folder"}},
    {IconId::OpenMail, "open-mail", {"mail-read", "document-open"}},
    {IconId::Attachment, "attachment", {"mail-attachment"}},
    {IconId::DialUpConnect, "dialup-connect", {"network-connect", "network-transmit-receive"}},
    {IconId::DialUpDisconnect, "dialup-disconnect", {"network-disconnect", "network-offline"}},
};

// An id without a table line gets the program's own icon, so callers have a valid entry in every
// case.
const IconEntry& Entry(IconId id) {
    for (const IconEntry& e : kIcons)
        if (e.id == id) return e;
    return kIcons[0];
}

}  // namespace

QString OwnIconPath(IconId id) { return QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(Entry(id).file)); }

QIcon OwnIcon(IconId id) {
    // Filled on demand and kept until the program ends. The map has no lock, so calls must come
    // from one thread.
    static std::map<IconId, QIcon> cache;
    auto it = cache.find(id);
    if (it == cache.end()) it = cache.emplace(id, QIcon(OwnIconPath(id))).first;
    return it->second;
}

// The theme is asked anew on each call and its icons are not cached here, so a call after a change
// of theme gives the new picture.
QIcon Icon(IconId id) {
    for (const char* name : Entry(id).themeNames) {
        const QString themeName = QString::fromLatin1(name);
        // Asked first, since fromTheme() returns a null icon for an unknown name and the loop
        // would stop there.
        if (QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
    }
    return OwnIcon(id);
}

const std::vector<IconId>& AllIconIds() {
    // Built at the first call; the returned reference stays valid until the program ends.
    static const std::vector<IconId> ids = [] {
        std::vector<IconId> all;
        for (const IconEntry& e : kIcons) all.push_back(e.id);
        return all;
    }();
    return ids;
}

}  // namespace rorur
