// The NNTP client against the real test server (INN): the whole road from
// greeting to article, in groups of its own.
#include "net/NNTP.h"

#include "NntpDriver.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace {

// Clock ticks joined with the process id, so that repeated runs, and two test processes at the
// same moment, do not use the same Message-ID or group name.
std::string Stamp()
{
    return std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "." +
           std::to_string(::getpid());
}

// A connection ready for commands, and a group of its own with Count articles.
class NNTPServer : public ::testing::Test {
protected:
    // D stays null when the server cannot be reached, so a test has to pass REQUIRE_NNTP() before
    // it touches D.
    void SetUp() override
    {
        if (!TTestServers::Reachable(TTestServers::NntpHost(), TTestServers::NntpPort()))
            return;
        D = std::make_unique<TNntpDriver>(TTestServers::NntpHost(), TTestServers::NntpPort());
    }

    // Takes the article exactly as it goes over the wire: dots already doubled and a lone "." as
    // the last line. The counter is read before the command, so the end of an earlier post cannot
    // be mistaken for this one. The result is false when the server refuses the article.
    bool Post(const std::vector<std::string>& article)
    {
        D->Article = article;
        int ends = D->EndPosts;
        D->Conn.Post();
        return D->Await([&] { return D->EndPosts > ends; });
    }

    // Posts article i and returns its Message-ID, even after a refusal: ASSERT macros need a void
    // function, so a failed post is only recorded here and the test goes on. The index keeps ids
    // apart should two calls read the same clock value.
    std::string PostTo(const std::string& group, int i)
    {
        std::string id = "<net." + Stamp() + "." + std::to_string(i) + "@dovra.test>";
        EXPECT_TRUE(Post({"Newsgroups: " + group, "From: Client Test <client@dovra.test>",
                          "Subject: client test " + std::to_string(i), "Message-ID: " + id, "",
                          "body of " + std::to_string(i), "..a dot-stuffed line", "."}))
            << D->LastErrorText();
        return id;
    }

    // Waits for the group counter to grow past its value before the command, so a success left
    // from an earlier selection does not count.
    bool Select(const std::string& group)
    {
        int groups = D->Groups;
        D->Conn.SelectGroup(group);
        return D->Await([&] { return D->Groups > groups; });
    }

    std::unique_ptr<TNntpDriver> D;
};

TEST_F(NNTPServer, GreetingAndReaderMode)
{
    REQUIRE_NNTP();
    ASSERT_TRUE(D->Open()) << D->LastErrorText();
    EXPECT_EQ(D->Conn.Banner.substr(0, 3), "200");
    EXPECT_TRUE(D->Conn.PostingAllowed);
    EXPECT_EQ(D->Conn.State, nsReady);
    EXPECT_EQ(D->Conn.RemoteAddress(), TTestServers::NntpHost());
}

TEST_F(NNTPServer, LoginAcceptedAndRefused)
{
    REQUIRE_NNTP();
    // The login is part of Open, so the credentials have to be in the profile before it.
    D->Profile.UserName = TTestServers::NntpUser();
    D->Profile.Password = TTestServers::NntpPassword();
    ASSERT_TRUE(D->Open()) << D->LastErrorText();
    EXPECT_TRUE(D->Errors.empty());

    // A second driver, because D is already logged in on its own connection.
    TNntpDriver wrong(TTestServers::NntpHost(), TTestServers::NntpPort());
    wrong.Profile.UserName = TTestServers::NntpUser();
    wrong.Profile.Password = "not-" + TTestServers::NntpPassword();
    EXPECT_FALSE(wrong.Open());
    ASSERT_EQ(wrong.Errors.size(), 1u);
    EXPECT_EQ(wrong.Errors[0].first, 481);
    // The password must not turn up in the error text that a user may see.
    EXPECT_EQ(wrong.Errors[0].second.find(wrong.Profile.Password), std::string::npos);
    EXPECT_EQ(wrong.Conn.State, nsAuthPass);
}

TEST_F(NNTPServer, GroupsExistingEmptyAndMissing)
{
    REQUIRE_NNTP();
    std::string full = TTestServers::NewGroup("dovra.test.net.group");
    std::string empty = TTestServers::NewGroup("dovra.test.net.empty");
    ASSERT_FALSE(full.empty());
    ASSERT_FALSE(empty.empty());
    ASSERT_TRUE(D->Open());
    for (int i = 1; i <= 3; ++i)
        PostTo(full, i);

    ASSERT_TRUE(Select(full)) << D->LastErrorText();
    EXPECT_EQ(D->Conn.GroupName, full);
    EXPECT_EQ(D->Conn.Count, 3);
    // Only the distance is checked: three posts give consecutive numbers, say 1 to 3 and 3 - 1 =
    // 2, but the test does not assume where a new group starts counting.
    EXPECT_EQ(D->Conn.Last - D->Conn.First, 2);

    ASSERT_TRUE(Select(empty)) << D->LastErrorText();
    EXPECT_EQ(D->Conn.GroupName, empty);
    EXPECT_EQ(D->Conn.Count, 0);

    EXPECT_FALSE(Select("dovra.test.net.missing." + Stamp()));
    EXPECT_EQ(D->Errors.back().first, 411);
    // The name of the group selected before must not survive a failed selection.
    EXPECT_EQ(D->Conn.GroupName, "");
}

TEST_F(NNTPServer, OverviewPatternsAndArticles)
{
    REQUIRE_NNTP();
    std::string group = TTestServers::NewGroup("dovra.test.net.read");
    ASSERT_FALSE(group.empty());
    ASSERT_TRUE(D->Open());
    std::vector<std::string> ids;
    for (int i = 1; i <= 4; ++i)
        ids.push_back(PostTo(group, i));
    ASSERT_TRUE(Select(group));
    int32_t first = D->Conn.First, last = D->Conn.Last;
    // The rest of the test counts on numbers without gaps: article i, with its id in ids[i - 1],
    // has the number first + i - 1.
    ASSERT_EQ(last - first, 3);

    // Overview over a range and for one number.
    ASSERT_TRUE(D->Data([&](TNNTP& c) { c.Xover(first, last, true); })) << D->LastErrorText();
    ASSERT_EQ(D->Lines.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // The text before the first tab of an overview line is the article number.
        EXPECT_EQ(D->Lines[i].substr(0, D->Lines[i].find('\t')), std::to_string(first + int32_t(i)));
        EXPECT_NE(D->Lines[i].find(ids[i]), std::string::npos);
    }
    EXPECT_GT(D->Conn.BytesReceived, 0);
    ASSERT_TRUE(D->Data([&](TNNTP& c) { c.Xover(first + 1, first + 1, true); }));
    ASSERT_EQ(D->Lines.size(), 1u);
    EXPECT_NE(D->Lines[0].find("client test 2"), std::string::npos);

    // Pattern search on a header.
    std::string range = std::to_string(first) + "-" + std::to_string(last);
    // The pattern fits only "client test 3", the third article, hence the number first + 2 in the
    // reply.
    ASSERT_TRUE(D->Data([&](TNNTP& c) { c.Xpat("Subject " + range + " *test 3*"); }));
    EXPECT_EQ(D->Lines, std::vector<std::string>{std::to_string(first + 2) + " client test 3"});

    // Head and article, by number and by Message-ID.
    ASSERT_TRUE(D->Data([&](TNNTP& c) { c.HeadByNumber(first); }));
    EXPECT_NE(std::find(D->Lines.begin(), D->Lines.end(), "Message-ID: " + ids[0]), D->Lines.end());
    // HEAD must stop before the body, which ARTICLE does deliver further down.
    EXPECT_EQ(std::find(D->Lines.begin(), D->Lines.end(), "body of 1"), D->Lines.end());
    ASSERT_TRUE(D->Data([&](TNNTP& c) { c.Head(ids[1]); }));
    EXPECT_NE(std::find(D->Lines.begin(), D->Lines.end(), "Subject: client test 2"), D->Lines.end());
    ASSERT_TRUE(D->Data([&](TNNTP& c) { c.ArticleByNumber(first + 2); }));
    EXPECT_EQ(D->Conn.ArticleNumber, first + 2);
    // Posted with two dots and read back with one. It is the last line because the closing "." is
    // not kept as text.
    EXPECT_EQ(D->Lines.back(), ".a dot-stuffed line");
    EXPECT_NE(std::find(D->Lines.begin(), D->Lines.end(), "body of 3"), D->Lines.end());
    ASSERT_TRUE(D->Data([&](TNNTP& c) { c.Article(ids[3]); }));
    EXPECT_NE(std::find(D->Lines.begin(), D->Lines.end(), "body of 4"), D->Lines.end());

    // Missing by number and by Message-ID.
    EXPECT_FALSE(D->Data([&](TNNTP& c) { c.ArticleByNumber(last + 100); }));
    // A number outside the selected group gives 423, while an unknown Message-ID gives 430 below.
    EXPECT_EQ(D->Errors.back().first, 423);
    EXPECT_FALSE(D->Data([&](TNNTP& c) { c.Article("<missing." + Stamp() + "@dovra.test>"); }));
    EXPECT_EQ(D->Errors.back().first, 430);
    EXPECT_FALSE(D->Data([&](TNNTP& c) { c.Head("<missing." + Stamp() + "@dovra.test>"); }));
    EXPECT_EQ(D->Errors.back().first, 430);
}

TEST_F(NNTPServer, ListAndNewGroups)
{
    REQUIRE_NNTP();
    std::string group = TTestServers::NewGroup("dovra.test.net.list");
    ASSERT_FALSE(group.empty());
    ASSERT_TRUE(D->Open());
    // Compares the whole first word of a line, so "dovra.test.net.list" does not pass for
    // "dovra.test". It looks at the lines of the latest Data call.
    auto has = [&](const std::string& name) {
        for (const auto& l : D->Lines)
            if (l.substr(0, l.find(' ')) == name)
                return true;
        return false;
    };
    ASSERT_TRUE(D->Data([](TNNTP& c) { c.ListGroups(""); })) << D->LastErrorText();
    EXPECT_TRUE(has(group));
    EXPECT_TRUE(has("dovra.test"));

    // A day back, in UTC, leaves room for a difference between the two clocks. The form is two
    // digits each for year, month, day, then hour, minute, second, as in "250101 120000".
    std::time_t since = std::time(nullptr) - 24 * 3600;
    char text[32];
    std::strftime(text, sizeof text, "%y%m%d %H%M%S", std::gmtime(&since));
    ASSERT_TRUE(D->Data([&](TNNTP& c) { c.ListGroups(text); })) << D->LastErrorText();
    EXPECT_TRUE(has(group));
}

TEST_F(NNTPServer, PostAcceptedAndRefused)
{
    REQUIRE_NNTP();
    std::string group = TTestServers::NewGroup("dovra.test.net.post");
    ASSERT_FALSE(group.empty());
    ASSERT_TRUE(D->Open());
    std::string id = PostTo(group, 1);
    EXPECT_EQ(D->Conn.State, nsReady);

    // Without a Newsgroups header the server still lets the client send the text and refuses it
    // only after the final dot, so the state is nsPostData when the error comes.
    EXPECT_FALSE(Post({"From: Client Test <client@dovra.test>", "Subject: no groups", "", "body", "."}));
    EXPECT_EQ(D->Errors.back().first, 441);
    EXPECT_EQ(D->Conn.State, nsPostData);
    D->Conn.State = nsReady; // the borrower's error handler would do this

    // Reading back the first article shows that the connection still works after the refusal.
    ASSERT_TRUE(D->Data([&](TNNTP& c) { c.Head(id); })) << D->LastErrorText();
    EXPECT_NE(std::find(D->Lines.begin(), D->Lines.end(), "Newsgroups: " + group), D->Lines.end());
}

} // namespace
