#pragma once
// news: and nntp: URLs, read without the windows: which article, group or
// server a URL names. URLs come from outside (the command line, a second
// instance, an article), so every part is percent-decoded and checked: a
// Message-ID is printable ASCII without its "<>", a group name passes the
// group-name check, a host holds only host characters, and a URL holding a
// line break names nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TNewsUrl {
    enum TKind : uint8_t {
        Invalid,       // does nothing
        Article,       // news:id@host
        GroupName,     // news:group
        Server,        // news://host/* (or news://host/)
        ServerArticle, // news://host/id@host
        ServerGroup,   // news://host/group
    } Kind = Invalid;
    std::string Host;
    int32_t Port = 0; // 0 when none was given (119 reads the same)
    std::string Group;
    std::string MessageId; // with "<>", as the server is asked for it
    bool operator==(const TNewsUrl&) const = default;
};

TNewsUrl ParseNewsUrl(std::string_view Url);

// What the main window does for a URL (HandleNewsURL), in order.
struct TNewsUrlPlan {
    bool Nothing = true;
    // A profile's groups window is opened or activated: its index in the
    // profile list; -1 none. With NewProfile a profile is made first (the
    // user confirms its alias; a cancel ends the plan), saved, and opened.
    int32_t OpenProfile = -1;
    bool NewProfile = false;
    std::string NewHost;
    int32_t NewPort = 0;
    // The new profile's newsrc gets this group (NewsrcWithGroup).
    std::string NewsrcGroup;
    // The article is fetched by an articles window of a newsgroup: of any
    // server when FetchInProfile is -1, else of that profile's server.
    std::string FetchMessageId;
    int32_t FetchInProfile = -1;
    // The group is opened in the active groups window.
    std::string OpenGroup;
};
// Hosts and ports of the profile list, in order, and the default profile.
struct TProfileAddress {
    std::string Host;
    int32_t Port = 0;
};
TNewsUrlPlan PlanNewsUrl(const TNewsUrl& Url, const std::vector<TProfileAddress>& Profiles,
                         int32_t DefaultProfile);

// Ports 0 and 119 are the same port.
bool SamePort(int32_t A, int32_t B);

// The newsrc text of a new server profile with Group subscribed: the lines
// of Existing kept, the group's line "group:" added (CR LF) unless the group
// is there already.
std::string NewsrcWithGroup(std::string_view Existing, std::string_view Group);
