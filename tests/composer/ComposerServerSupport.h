#pragma once
// What the composer's end-to-end tests share: the settings, folders and
// server profile of a run against the real servers, reading a group back
// from INN and finding a mail in the SMTP server's maildir.
#include "frame/FolderList.h"
#include "frame/Profiles.h"
#include "model/Article.h"
#include "model/Folder.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "tests/net/NntpDriver.h"
#include "tests/net/PosterTestSupport.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The group's articles as a reader gets them.
inline std::vector<std::string> ReadGroup(const std::string& group)
{
    std::vector<std::string> out;
    TNntpDriver reader(TTestServers::NntpHost(), TTestServers::NntpPort());
    if (!reader.Open())
        return out;
    reader.Conn.SelectGroup(group);
    if (!reader.Await([&] { return reader.Groups > 0; }) || reader.Conn.Count <= 0)
        return out;
    for (int32_t n = reader.Conn.First; n <= reader.Conn.Last; ++n) {
        if (!reader.Data([n](TNNTP& c) { c.ArticleByNumber(n); }))
            continue;
        std::string text;
        for (const auto& l : reader.Lines)
            text += l + "\r\n";
        out.push_back(WireForm(text));
    }
    return out;
}

// A data folder with the Outbox and Sent, the settings a composer test
// needs, and one profile for the test INN named as the test says.
class TComposerServerTest : public ::testing::Test {
protected:
    TComposerServerTest(std::string Name, std::string PublicEmail, std::string TagPrefix)
        : name_(std::move(Name)), publicEmail_(std::move(PublicEmail)), tagPrefix_(std::move(TagPrefix))
    {}
    void SetUp() override
    {
        // Loads the settings and the shared matchers first: the test's own values go over them.
        StartCodec();
        saved_ = Settings;
        DataDir = dir_.Path();
        ::mkdir((DataDir + "folders").c_str(), 0700);
        ResetFolderList();
        Settings.SMTPHost = TTestServers::SmtpHost();
        Settings.XferTimeOut = 30000;
        Settings.FQDN = "dovra.test";
        Settings.WrapColumn = 76;
        Settings.WarnBadWrap = false;
        Settings.WarnExcessiveQuote = 0;
        Settings.KeepCopies = false;
        Settings.NewsAttrib = "%a wrote:";
        SetMimeTypes(&types_);
        auto p = std::make_unique<TProfile>();
        p->Alias = "inn";
        p->Host = TTestServers::NntpHost();
        p->Port = TTestServers::NntpPort();
        p->ID.Name = name_;
        p->ID.Email = "ann.private@dovra.test";
        p->ID.PublicEmail = publicEmail_;
        profile_ = p.get();
        ProfileList.emplace_back("inn", std::move(p));
        host_.AddProfile("inn", TTestServers::NntpHost(), TTestServers::NntpPort());
        tag_ = tagPrefix_ + "." + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    void TearDown() override
    {
        ProfileList.clear();
        FolderList.clear();
        SetMimeTypes(nullptr);
        Settings = saved_;
    }
    TArticleList Outbox()
    {
        TFolder f(*FolderList[0].second);
        TArticleList list;
        f.LoadIndex(list);
        return list;
    }

    std::string name_, publicEmail_, tagPrefix_;
    TSettings saved_;
    TTempDir dir_;
    TFakeBoxes boxes_;
    TFixedMimeTypes types_;
    TFakePosterHost host_;
    TProfile* profile_ = nullptr;
    std::string tag_;
};
