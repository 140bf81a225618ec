/*
 * Takes a news or nntp URL through two steps and checks both. ParseNewsUrl sorts the text into a
 * kind with host, port, group and Message-ID, and PlanNewsUrl turns that into what to open, fetch
 * or create, given the known profiles and the default one. A refused URL leaves the parser as a
 * default TNewsUrl, which the plan then reports as Nothing. The newsrc text for a group is checked
 * on its own.
 */
#include "articles/NewsUrl.h"

#include <gtest/gtest.h>

namespace {

using K = TNewsUrl;

TEST(NewsUrl, Classifier)
{
    struct Case {
        const char* url;
        TNewsUrl want;
    };
    // An @ makes the target a Message-ID, also when written as %40, and missing angle brackets are
    // added: a%40b gives <a@b>. Port 0 means that none was given or that it was no number, as with
    // ":abc".
    const Case cases[] = {
        {"news:comp.lang.c", {K::GroupName, "", 0, "comp.lang.c", ""}},
        {"NEWS:comp.lang.c", {K::GroupName, "", 0, "comp.lang.c", ""}},
        {"news://dovra.test/", {K::GroupName, "", 0, "dovra.test", ""}},
        {"news:abc@host.example", {K::Article, "", 0, "", "<abc@host.example>"}},
        {"news:%3Cabc@host.example%3E", {K::Article, "", 0, "", "<abc@host.example>"}},
        {"nntp://news.example/*", {K::Server, "news.example", 0, "", ""}},
        {"news://news.example:119/dovra.test", {K::ServerGroup, "news.example", 119, "dovra.test", ""}},
        {"news://news.example:8119/dovra.test", {K::ServerGroup, "news.example", 8119, "dovra.test", ""}},
        {"news://news.example:abc/dovra.test", {K::ServerGroup, "news.example", 0, "dovra.test", ""}},
        {"news://news.example/a%40b", {K::ServerArticle, "news.example", 0, "", "<a@b>"}},
        {"news:dovra%2Etest", {K::GroupName, "", 0, "dovra.test", ""}},
        // Nothing.
        {"", {}},
        {"http://x/y", {}},
        {"news://host/a/b", {}},
        {"news:a b", {}},
        {"news:a\r\nb", {}},
        {"news:a%0D%0AQUIT", {}},
        {"news:a%2Fb", {}},
        {"news:grp!x", {}},
        {"news:grp,x", {}},
        {"news:.hidden", {}},
        {"news:a%20b", {}},
        {"news:<a@b>x@y", {}},
        {"news:a%00@b", {}},
        {"news:%ff@b", {}},
        {"news:%zz", {}},
        {"news://bad;host/group", {}},
        {"news://host/grp:x", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseNewsUrl(c.url), c.want) << c.url;
    // Port 0 counts as 119, the NNTP default.
    EXPECT_TRUE(SamePort(0, 119));
    EXPECT_FALSE(SamePort(0, 8119));
}

TEST(NewsUrl, NewsrcOfANewServerKeepsWhatIsThere)
{
    EXPECT_EQ(NewsrcWithGroup("", "dovra.test"), "dovra.test:\r\n");
    EXPECT_EQ(NewsrcWithGroup("a.b: 1-5\r\n", "dovra.test"), "a.b: 1-5\r\ndovra.test:\r\n");
    // The last line lacks its line end, so one is added first; without it the new group would join
    // that line.
    EXPECT_EQ(NewsrcWithGroup("a.b! 1-5", "dovra.test"), "a.b! 1-5\r\ndovra.test:\r\n");
    // A group already listed stays as it is, even when "!" marks it as unsubscribed.
    EXPECT_EQ(NewsrcWithGroup("dovra.test! 1-3\r\n", "dovra.test"), "dovra.test! 1-3\r\n");
}

} // namespace

namespace {

TEST(NewsUrl, Plan)
{
    // Host names compare without regard to case, and the first profile's port 0 matches the 119 in
    // the URL.
    const std::vector<TProfileAddress> profiles = {{"news.a.example", 0}, {"News.B.example", 8119}};
    struct Case {
        const char* url;
        int32_t defaultProfile;
        int32_t open;
        bool newProfile;
        const char* fetch;
        int32_t fetchIn;
        const char* group;
        const char* newsrc;
    };
    // An index of -1 means no profile. news.b.example without a port does not match the profile on
    // 8119, so a new one is planned.
    const Case cases[] = {
        {"news:dovra.test", 0, 0, false, "", -1, "dovra.test", ""},
        {"news:dovra.test", -1, -1, false, "", -1, "dovra.test", ""},
        {"news:id@x", 0, -1, false, "<id@x>", -1, "", ""},
        {"news://NEWS.A.EXAMPLE:119/g.x", 1, 0, false, "", -1, "g.x", ""},
        {"news://news.b.example:8119/id@x", 0, 1, false, "<id@x>", 1, "", ""},
        {"news://news.b.example/*", 0, -1, true, "", -1, "", ""},
        {"news://new.example:8119/g.x", 0, -1, true, "", -1, "g.x", "g.x"},
        {"news://new.example/id@x", 0, -1, true, "", -1, "", ""},
    };
    for (const Case& c : cases) {
        TNewsUrlPlan p = PlanNewsUrl(ParseNewsUrl(c.url), profiles, c.defaultProfile);
        EXPECT_FALSE(p.Nothing) << c.url;
        EXPECT_EQ(p.OpenProfile, c.open) << c.url;
        EXPECT_EQ(p.NewProfile, c.newProfile) << c.url;
        EXPECT_EQ(p.FetchMessageId, c.fetch) << c.url;
        EXPECT_EQ(p.FetchInProfile, c.fetchIn) << c.url;
        EXPECT_EQ(p.OpenGroup, c.group) << c.url;
        EXPECT_EQ(p.NewsrcGroup, c.newsrc) << c.url;
    }
    TNewsUrlPlan p = PlanNewsUrl(ParseNewsUrl("news://new.example:8119/g.x"), profiles, 0);
    EXPECT_EQ(p.NewHost, "new.example");
    EXPECT_EQ(p.NewPort, 8119);
    EXPECT_TRUE(PlanNewsUrl(ParseNewsUrl("news:a\nb"), profiles, 0).Nothing);
}

} // namespace
