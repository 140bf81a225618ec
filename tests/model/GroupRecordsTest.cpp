/*
 * Checks the plain records for groups, folders of groups and server profiles, without files or a
 * network. A group packs its subscription state, its storage mode and a pending mark into one
 * byte, so the tests set raw bytes and look for changes in the neighbouring bits. The Assign tests
 * fix what a copy takes over and what stays with the target. The rest covers folder totals, the
 * comparison of servers, the name of a companion file and the defaults of group properties.
 */
#include "model/GroupRecords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GroupRecords, NewGroup)
{
    TGrpInfo g;
    EXPECT_EQ(g.GetSubState(), gsNew);
    EXPECT_EQ(g.GetStorageMode(), smDefault);
    EXPECT_FALSE(g.GetNormalizePending());
    EXPECT_EQ(g.Low, -1);
    EXPECT_EQ(g.High, -1);
    EXPECT_EQ(g.UnreadCount, -1);
    EXPECT_EQ(g.TotalCount, -1);
    EXPECT_EQ(g.Category, nullptr);
}

// Bits 0x01, 0x02 and 0x04 hold unsubscribed, subscribed and new; 0x08, 0x10 and 0x20 hold the
// storage modes nothing, headers and bodies, with none set for the default. A setter clears its
// own three bits before it sets one: 0x7F with subscribed and headers becomes 0x40 + 0x10 + 0x02 =
// 0x52.
TEST(GroupRecords, FlagBitGroupsStayApart)
{
    struct Case {
        uint8_t before;
        int state; // -1: leave alone
        int mode;  // -1: leave alone
        uint8_t after;
    } cases[] = {
        {0x04, gsUnsubscribed, -1, 0x01},
        {0x04, gsSubscribed, -1, 0x02},
        {0x01, 7, -1, 0x04},             // any other state is new
        {0x41 | 0x10, gsNew, -1, 0x54},  // storage and bit 6 untouched
        {0x04, -1, smNothing, 0x0C},
        {0x04, -1, smHeaders, 0x14},
        {0x04, -1, smBodies, 0x24},
        {0x24 | 0x40, -1, 4, 0x44},      // out of range: none set
        {0x2A, -1, smDefault, 0x02},
        {0x7F, gsSubscribed, smHeaders, 0x52},
    };
    for (const Case& c : cases) {
        TGrpInfo g;
        g.Flags = c.before;
        if (c.state >= 0) {
            // The setters return the group itself, so calls can be chained.
            EXPECT_EQ(&g.SetSubState(TSubState(c.state)), &g);
        }
        if (c.mode >= 0) {
            EXPECT_EQ(&g.SetStorageMode(uint8_t(c.mode)), &g);
        }
        EXPECT_EQ(int(g.Flags), int(c.after)) << int(c.before) << " " << c.state << " " << c.mode;
    }
}

// Bytes with several bits of one set are still read in a fixed order, the lowest bit first: 0x03
// is unsubscribed, 0x18 is nothing and 0x30 is headers. With no state bit at all the group is new.
TEST(GroupRecords, StatesReadFromFlags)
{
    struct Case {
        uint8_t flags;
        TSubState state;
        uint8_t mode;
    } cases[] = {
        {0x01, gsUnsubscribed, smDefault}, {0x02, gsSubscribed, smDefault},
        {0x03, gsUnsubscribed, smDefault}, {0x00, gsNew, smDefault},
        {0x08, gsNew, smNothing},          {0x18, gsNew, smNothing},
        {0x30, gsNew, smHeaders},          {0x20, gsNew, smBodies},
    };
    for (const Case& c : cases) {
        TGrpInfo g;
        g.Flags = c.flags;
        EXPECT_EQ(g.GetSubState(), c.state) << int(c.flags);
        EXPECT_EQ(g.GetStorageMode(), c.mode) << int(c.flags);
    }
    TGrpInfo g;
    g.SetNormalizePending(true);
    EXPECT_TRUE(g.GetNormalizePending());
    // A new group starts at 0x04, and the pending mark adds 0x40 without disturbing it.
    EXPECT_EQ(g.Flags, 0x44);
    g.SetNormalizePending(false);
    EXPECT_EQ(g.Flags, 0x04);
}

TEST(GroupRecords, AssignLeavesTheFolder)
{
    TGrpCat cat;
    TGrpInfo src;
    src.Name = "comp.misc";
    src.ReadRanges = "1-120,125";
    src.KeptRanges = "7";
    src.Low = 1;
    src.High = 300;
    src.UnreadCount = 20;
    src.TotalCount = 280;
    src.Flags = 0x22;
    src.Category = &cat;
    TGrpInfo copy;
    copy.Assign(src);
    EXPECT_EQ(copy.Name, "comp.misc");
    EXPECT_EQ(copy.ReadRanges, "1-120,125");
    EXPECT_EQ(copy.KeptRanges, "7");
    EXPECT_EQ(copy.Low, 1);
    EXPECT_EQ(copy.High, 300);
    EXPECT_EQ(copy.UnreadCount, 20);
    EXPECT_EQ(copy.TotalCount, 280);
    EXPECT_EQ(copy.Flags, 0x22);
    // Category ties a group to the folder it sits in, so a copy keeps its own, here none, while
    // the flag byte is taken over whole.
    EXPECT_EQ(copy.Category, nullptr);
}

TEST(GroupRecords, FolderMaxima)
{
    TGrpCat cat;
    // An empty folder gives 0, not the -1 that stands for an unknown count.
    EXPECT_EQ(cat.MaxTotal(), 0);
    EXPECT_EQ(cat.MaxUnread(), 0);
    TGrpInfo a, b, c;
    a.TotalCount = -1;
    b.TotalCount = 50;
    c.TotalCount = 20;
    a.UnreadCount = -1;
    b.UnreadCount = -1;
    c.UnreadCount = -1;
    cat.Groups = {&a, &b, &c};
    EXPECT_EQ(cat.MaxTotal(), 50);
    // The maximum must not start from 0, or three unknown counts would look like a known count of
    // none.
    EXPECT_EQ(cat.MaxUnread(), -1); // all unknown
}

TProfile Profile(const char* host, const char* user, const char* pass, int32_t port)
{
    TProfile p;
    p.Host = host;
    p.UserName = user;
    p.Password = pass;
    p.Port = port;
    return p;
}

// Host names compare without regard to case, user names and passwords exactly. Ports compare as
// stored: 0 and 119 differ, although 119 is the usual news port.
TEST(GroupRecords, SameServer)
{
    struct Case {
        TProfile a, b;
        bool same;
    } cases[] = {
        {Profile("News.Example.NET", "u", "p", 0), Profile("news.example.net", "u", "p", 0), true},
        {Profile("news", "u", "p", 0), Profile("news", "u", "p", 119), false},
        {Profile("news", "U", "p", 0), Profile("news", "u", "p", 0), false},
        {Profile("news", "u", "P", 0), Profile("news", "u", "p", 0), false},
        {Profile("news1", "u", "p", 0), Profile("news", "u", "p", 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameServer(c.a, c.b), c.same) << c.a.Host << " " << c.b.Host;
}

TEST(GroupRecords, ProfileAssign)
{
    TProfile src = Profile("h", "u", "p", 563);
    src.Alias = "a";
    src.SMTPHost = "mail";
    src.NewsRC = "/x/news.newsrc";
    src.SessionPassword = "typed";
    src.ID.IDName = "Work";
    src.ID.IDToken = "tok";
    TProfile dst;
    // Set beforehand, so that the test would notice both an overwritten and a cleared value. The
    // target keeps its own file, and the password typed for the session is not handed on.
    dst.NewsRC = "/mine.newsrc";
    dst.Assign(src);
    EXPECT_EQ(dst.Alias, "a");
    EXPECT_EQ(dst.Host, "h");
    EXPECT_EQ(dst.SMTPHost, "mail");
    EXPECT_EQ(dst.UserName, "u");
    EXPECT_EQ(dst.Password, "p");
    EXPECT_EQ(dst.Port, 563);
    EXPECT_EQ(dst.ID.IDName, "Work");
    EXPECT_EQ(dst.ID.IDToken, "tok");
    EXPECT_EQ(dst.NewsRC, "/mine.newsrc");
    EXPECT_TRUE(dst.SessionPassword.empty());
}

TEST(GroupRecords, DovraRCFileName)
{
    struct Case {
        const char* newsrc;
        const char* expected;
    } cases[] = {
        {"C:\\n\\srv.NewsRC", "C:\\n\\srv.Dovrarc"},
        {"C:\\n\\srv.txt", "C:\\n\\srv.txt.Dovrarc"},
        {"/home/u/srv", "/home/u/srv.Dovrarc"},
        {"/home/u/srv.newsrc", "/home/u/srv.Dovrarc"},
        {"/home/u/.newsrc", "/home/u/.Dovrarc"},
        {"/home/u.newsrc/srv", "/home/u.newsrc/srv.Dovrarc"}, // a dot in a folder is no extension
        {"srv.newsrcx", "srv.newsrcx.Dovrarc"},
        {"", ".Dovrarc"},
    };
    for (const Case& c : cases) {
        TProfile p;
        p.NewsRC = c.newsrc;
        std::string name;
        GetDovraRCFileName(p, name);
        EXPECT_EQ(name, c.expected) << c.newsrc;
    }
}

TEST(GroupRecords, GroupPropDefaults)
{
    TGrpProp p;
    EXPECT_EQ(p.SortOn, 4);
    EXPECT_EQ(p.SortOrder, 1);
    EXPECT_EQ(p.StorageExp, 0);
    EXPECT_TRUE(p.ExpandAllThreads);
    EXPECT_FALSE(p.MultiPartThreading);
    EXPECT_EQ(p.StorageOpt, 0);
    // A new record has no rule, and this state tells that apart from a compiled pattern.
    EXPECT_FALSE(p.Regex.IsCompiled());
    p.Regex.Compile("^COMP\\.");
    const std::string group = "comp.lang.c";
    EXPECT_TRUE(p.Regex.Match(group)); // rules match without regard to case
}

} // namespace
