#pragma once
// What a groups window needs of its sibling windows, through the main
// window: articles windows of its server and the composer.
#include <cstdint>
#include <string>

struct TGrpInfo;
struct TProfile;

// How an articles window opens a group; the values are the articles
// window's open modes.
enum class TGroupOpenMode : uint8_t {
    New = 0,     // new articles
    Offline = 1, // what the group's cache holds
    Special = 3, // ask which articles
    Reload = 5,  // all articles, read ones too
    Xpat = 7,    // a pattern search on the server
};

class IGroupsWindowOpener {
public:
    virtual ~IGroupsWindowOpener() = default;
    // Creates or activates the articles window of the group (the main window
    // exchanges New and Reload when LoadReadArticles is on).
    virtual void OpenGroupWindow(TProfile& Profile, TGrpInfo& Group, TGroupOpenMode Mode) = 0;
    // A new composer posting to the groups ("a,b,c").
    virtual void NewPost(TProfile& Profile, const std::string& Groups) = 0;
    // An articles window shows this group of the server.
    virtual bool IsGroupShown(const TProfile& Profile, const TGrpInfo& Group) = 0;
    // An articles window of the server is open on a newsgroup.
    virtual bool ArticlesWindowOpen(const TProfile& Profile) = 0;
    // Closes every articles window on a newsgroup of the server, the last
    // opened first; false when one refuses (the rest stay open).
    virtual bool CloseArticlesWindows(const TProfile& Profile) = 0;
    // The program is shutting down.
    virtual bool ProgramClosing() = 0;
    // "Ignore Changes to Newsrc" is checked.
    virtual bool IgnoreNewsrcChanges() = 0;
};
