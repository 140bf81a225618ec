#pragma once
// Plain records shared by the groups window, the articles window, the
// composer and the network clients: a newsgroup as the newsrc file knows it,
// a subscription folder of groups, the settings resolved for one group from
// the group rules, a server profile, a posting identity, one header line and
// the attribution templates.
#include "model/Perlre.h"

#include <cstdint>
#include <string>
#include <vector>

// TGrpInfo::Flags bits 0-2, exactly one set.
enum TSubState : uint8_t {
    gsUnsubscribed = 0, // "!" in the newsrc
    gsSubscribed = 1,   // ":"
    gsNew = 2,          // not in the newsrc file
};

// TGrpInfo::Flags bits 3-5, at most one set.
enum TStorageMode : uint8_t {
    smDefault = 0, // the storage option of the group rules
    smNothing = 1,
    smHeaders = 2,
    smBodies = 3,
};

struct TGrpCat;

struct TGrpInfo {
    // Bits 0-2 the subscription state, 3-5 the storage mode, 6 the killed
    // part of ReadRanges is pending a merge.
    uint8_t Flags = 4;
    std::string Name;
    std::string ReadRanges; // e.g. "1-120,125"; a killed part may follow
    std::string KeptRanges;
    int32_t Low = -1;         // -1 unknown, as the three below
    int32_t High = -1;
    int32_t UnreadCount = -1;
    int32_t TotalCount = -1;  // from the server's GROUP reply
    TGrpCat* Category = nullptr; // not owned

    // Everything but Category.
    void Assign(const TGrpInfo& Source);
    TSubState GetSubState() const;
    TGrpInfo& SetSubState(TSubState State); // any other value means gsNew
    uint8_t GetStorageMode() const;
    TGrpInfo& SetStorageMode(uint8_t Mode); // any other value means smDefault
    bool GetNormalizePending() const { return Flags & 0x40; }
    void SetNormalizePending(bool Value);
};

// A subscription folder of the groups window; it does not own its groups.
struct TGrpCat {
    std::string Name;
    std::vector<TGrpInfo*> Groups;
    bool Expanded = false;

    // 0 for an empty folder, else the largest count of its groups.
    int32_t MaxUnread() const;
    int32_t MaxTotal() const;
};

// The three attribution templates, expanded by ExpandAttribution.
struct TAttribs {
    std::string MailAttrib; // replies by mail
    std::string NewsAttrib; // follow-ups
    std::string ForwAttrib; // header line of forwarded articles
};

// The view, storage and attribution settings of one group, each named after
// the groups.ini key that sets it; also the rule object of the group rules,
// of which only Regex and Section are used.
struct TGrpProp {
    TGrpProp() = default;
    TGrpProp(const TGrpProp&) = delete;
    TGrpProp& operator=(const TGrpProp&) = delete;

    TPerlre Regex{true, PCRE_CASELESS}; // a rule's compiled "regex"
    int32_t SortOn = 4;     // -1..6
    int32_t SortOrder = 1;  // 1 ascending, -1 descending
    int32_t StorageExp = 0; // days; 0 = when the server expires them
    bool ExpandAllThreads = true;
    bool MultiPartThreading = false;
    bool FullScreen = false;
    bool VerticalSplit = false;
    std::string Section; // a rule's groups.ini section
    std::string AttachDir;
    std::string DecodeDir;
    std::string Archive;
    std::string Queue;
    std::string ColumnLayout;
    std::string OnOpen;   // action names run when the group opens
    std::string OnLoaded; // and after each header load
    TAttribs Attribs;
    int32_t StorageOpt = 0; // as TStorageMode
};

// A posting identity.
struct TID {
    std::string IDName; // "<Default>" for the [ID] section of the settings file
    std::string Name;
    std::string Email;  // private address: envelope sender, Reply-To
    std::string Organization;
    std::string PublicEmail; // shown in From of posts
    std::string SigFile;
    std::string IDToken; // token of generated Message-IDs

    void Assign(const TID& Source) { *this = Source; }
};

// A news server profile: one section of servers.ini.
struct TProfile {
    std::string Alias;
    std::string Host;
    std::string SMTPHost;
    std::string NewsRC;
    std::string UserName;
    std::string Password;        // clear in memory only
    std::string SessionPassword; // typed in this run; cleared when rejected
    int32_t Port = 0;            // 0: the NNTP default
    TID ID;

    // Everything but NewsRC and SessionPassword.
    void Assign(const TProfile& Source);
};

// Host equal ignoring case, UserName and Password exactly, Port as stored.
bool SameServer(const TProfile& A, const TProfile& B);

// The subscription-folder file of the profile's newsrc: a ".newsrc"
// extension (any case) becomes ".Dovrarc", any other name gets it appended.
void GetDovraRCFileName(const TProfile& Profile, std::string& FileName);

// One header line.
struct THeader {
    std::string Name;
    std::string Value;
    bool Starred = false; // the configured line began with "*"
};
