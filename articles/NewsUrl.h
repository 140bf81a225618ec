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
    int32_t Port = 0;      // 0 when none was given (119 reads the same)
    std::string Group;
    std::string MessageId; // with "<>", as the server is asked for it
    bool operator==(const TNewsUrl&) const = default;
};

TNewsUrl ParseNewsUrl(std::string_view Url);

// Ports 0 and 119 are the same port.
bool SamePort(int32_t A, int32_t B);

// The newsrc text of a new server profile with Group subscribed: the lines
// of Existing kept, the group's line "group:" added (CR LF) unless the group
// is there already.
std::string NewsrcWithGroup(std::string_view Existing, std::string_view Group);
