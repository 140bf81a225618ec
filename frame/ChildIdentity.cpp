/*
 * Describes a child window as a plain value and derives from it the texts, keys and images that
 * stand for the window. The static makers fill in just the fields that matter for their kind and
 * leave the rest at their defaults. The other functions therefore switch on Kind first, and for
 * articles windows on IsFolder, before they read a name. Nothing here touches a widget or keeps
 * state between calls.
 */
#include "frame/ChildIdentity.h"

#include "platform/IniFile.h"

#include <vector>

TChildIdentity TChildIdentity::Groups(std::string_view alias)
{
    TChildIdentity c;
    c.Kind = TChildKind::Groups;
    c.Alias = alias;
    return c;
}

TChildIdentity TChildIdentity::FoldersWindow()
{
    TChildIdentity c;
    c.Kind = TChildKind::Folders;
    return c;
}

TChildIdentity TChildIdentity::Newsgroup(std::string_view alias, std::string_view group)
{
    TChildIdentity c;
    c.Kind = TChildKind::Articles;
    c.Alias = alias;
    c.Group = group;
    return c;
}

TChildIdentity TChildIdentity::FolderWindow(std::string_view name, TMailboxKind kind)
{
    TChildIdentity c;
    c.Kind = TChildKind::Articles;
    c.IsFolder = true;
    c.Folder = name;
    c.FolderKind = kind;
    return c;
}

TChildIdentity TChildIdentity::Composer(std::string_view caption)
{
    TChildIdentity c;
    c.Kind = TChildKind::Composer;
    // A composer has no field of its own for its caption: it travels in Group, where ChildCaption
    // reads it back.
    c.Group = caption;
    return c;
}

bool TChildIdentity::SameWindow(const TChildIdentity& o) const
{
    if (Kind != o.Kind)
        return false;
    switch (Kind) {
    case TChildKind::Groups:
        return SameTextAscii(Alias, o.Alias);
    case TChildKind::Folders:
        return true;
    case TChildKind::Articles:
        // This test comes first because a newsgroup leaves Folder empty and a folder leaves Alias
        // and Group empty, so comparing names across the two would mean nothing. FolderKind takes
        // no part in the comparison.
        if (IsFolder != o.IsFolder)
            return false;
        return IsFolder ? Folder == o.Folder : SameTextAscii(Alias, o.Alias) && Group == o.Group;
    case TChildKind::Composer:
        return false; // every composer is a window of its own
    }
    return false;
}

std::string ChildCaption(const TChildIdentity& c)
{
    switch (c.Kind) {
    case TChildKind::Groups:
        return c.Alias;
    case TChildKind::Folders:
        return "Folders";
    case TChildKind::Articles:
        if (!c.IsFolder)
            return c.Alias + " :: " + c.Group;
        return c.FolderKind == mkQueue ? "/" + c.Folder + "/" : c.Folder;
    case TChildKind::Composer:
        return c.Group;
    }
    return {};
}

std::string MetricsKey(const TChildIdentity& c)
{
    switch (c.Kind) {
    case TChildKind::Groups:
        return "S:" + c.Alias;
    case TChildKind::Folders:
        return "Folders";
    case TChildKind::Articles:
        // The group is left out, so all newsgroup windows of one alias share a key, while the
        // prefix keeps them apart from the alias's groups window.
        if (!c.IsFolder)
            return "A:" + c.Alias;
        if (c.FolderKind == mkOutbox)
            return "F:outbox";
        // Queues fall under "F:user" together with ordinary folders.
        return c.FolderKind == mkSent ? "F:sent" : "F:user";
    case TChildKind::Composer:
        return "editor";
    }
    return {};
}

TListImage TaskImage(const TChildIdentity& c)
{
    switch (c.Kind) {
    case TChildKind::Groups:
        return liServer;
    case TChildKind::Folders:
        return liFoldersWindow;
    case TChildKind::Articles:
        if (!c.IsFolder)
            return liArticles;
        if (c.FolderKind == mkOutbox)
            return liOutbox;
        return c.FolderKind == mkQueue ? liQueue : liFolder;
    case TChildKind::Composer:
        return liComposer;
    }
    return liArticles;
}

TWindowIcon WindowIcon(const TChildIdentity& c)
{
    if (c.Kind != TChildKind::Articles || !c.IsFolder)
        return TWindowIcon::None;
    if (c.FolderKind == mkOutbox)
        return TWindowIcon::Outbox;
    return c.FolderKind == mkQueue ? TWindowIcon::Queue : TWindowIcon::Folder;
}

std::string OpenedEntry(const TChildIdentity& c)
{
    switch (c.Kind) {
    case TChildKind::Groups:
        return "S:" + c.Alias;
    case TChildKind::Folders:
        return "Folders";
    case TChildKind::Articles:
        // A newsgroup window gives the empty entry, unlike a folder window.
        return c.IsFolder ? "F:" + c.Folder : std::string();
    case TChildKind::Composer:
        return {};
    }
    return {};
}

std::string AbbreviateGroupCaption(std::string_view caption)
{
    const std::string_view sep = " :: ";
    if (auto at = caption.find(sep); at != std::string_view::npos)
        caption.remove_prefix(at + sep.size());
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = caption.find('.', start);
        parts.push_back(caption.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    std::string tail, initials;
    int taken = 0;
    // Walks from the last component to the first. "alt.binaries.pictures.misc" first gives the
    // tail "misc", then "pictures.misc", then the initials "b" and "ab", and ends as
    // "ab.pictures.misc".
    for (auto it = parts.rbegin(); it != parts.rend(); ++it, ++taken) {
        // An empty component ends the walk, because it has no first character to take as an
        // initial: "a..b" becomes "b".
        if (it->empty())
            break;
        if (taken == 0) {
            tail = std::string(*it);
        } else if (taken == 1) {
            // The length is tested only once a second component has joined, so a single long
            // component stays whole. "communications.software" has 23 characters and becomes
            // "commu..ns.software".
            tail = std::string(*it) + "." + tail;
            if (tail.size() > 20)
                tail = tail.substr(0, 5) + ".." + tail.substr(tail.size() - 11);
        } else {
            // Inserted at the front because the walk runs backwards; this keeps the initials in
            // reading order.
            initials.insert(initials.begin(), (*it)[0]);
        }
    }
    if (tail.empty())
        return std::string(caption); // a trailing dot: better the name than a blank button
    return initials.empty() ? tail : initials + "." + tail;
}
