#pragma once
// What a child window of the main window shows, told without its widgets:
// enough to find an open one again, to caption it and its task button, to
// pick its image and its [Metrics] key, and to record it in [Opened].
#include "model/MailboxFormat.h"

#include <cstdint>
#include <string>
#include <string_view>

enum class TChildKind : uint8_t { Groups, Folders, Articles, Composer };

// Indexes of the shared list image list (the task bar uses the same
// pictures). Indexes without a name are drawn for the lists of the windows.
enum TListImage : uint8_t {
    liArticles = 3,  // an articles window of a newsgroup
    liOutbox = 4,
    liFolder = 7,    // Sent and the archives on the task bar
    liArchive = 8,   // an archive in the folder picker
    liOverlay0 = 12, // the three overlays of article states
    liOverlay1 = 13,
    liOverlay2 = 14,
    liFoldersWindow = 15,
    liServer = 16,
    liQueue = 17,
    liComposer = 18,
    liImageCount = 19,
};

// The small window icons of folder windows.
enum class TWindowIcon : uint8_t { None, Outbox, Queue, Folder };

struct TChildIdentity {
    TChildKind Kind = TChildKind::Groups;
    std::string Alias;  // groups window; articles window of a newsgroup
    std::string Group;  // articles window of a newsgroup
    std::string Folder; // articles window of a folder
    TMailboxKind FolderKind = mkFolder;
    bool IsFolder = false; // an articles window showing a folder

    static TChildIdentity Groups(std::string_view alias);
    static TChildIdentity FoldersWindow();
    static TChildIdentity Newsgroup(std::string_view alias, std::string_view group);
    static TChildIdentity FolderWindow(std::string_view name, TMailboxKind kind);
    static TChildIdentity Composer(std::string_view caption);

    // The same window: aliases without regard to case (profiles are found
    // that way), group and folder names exactly.
    bool SameWindow(const TChildIdentity& other) const;
};

// The window's caption: the alias, "alias :: group", the folder name
// ("/name/" for a queue) or "Folders".
std::string ChildCaption(const TChildIdentity& child);
// Its [Metrics] key: "S:alias", "A:alias", "F:outbox", "F:sent", "F:user",
// "Folders", "editor".
std::string MetricsKey(const TChildIdentity& child);
TListImage TaskImage(const TChildIdentity& child);
TWindowIcon WindowIcon(const TChildIdentity& child);
// Its [Opened] value; empty for windows that are not recorded.
std::string OpenedEntry(const TChildIdentity& child);

// The task-bar caption of a window caption: without "alias :: ", the last
// two dot-separated components whole, the earlier ones by their initials,
// and a long tail cut to its first 5 and last 11 characters around "..".
std::string AbbreviateGroupCaption(std::string_view caption);
