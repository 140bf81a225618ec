// Every file the program reads, damaged: cut short at several points, its
// numbers made huge, bytes flipped. The program starts over it, opens a
// server's groups, a group's cache and a folder; nothing crashes, a damaged
// store is reported or read as far as it is whole, and no other file
// changes.
#include "frame/Configuration.h"
#include "frame/GroupsModel.h"
#include "frame/GroupRules.h"
#include "frame/Profiles.h"
#include "model/Bag.h"
#include "model/CacheBox.h"
#include "model/Folder.h"
#include "model/Startup.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/Stream.h"
#include "scoring/Plonker.h"
#include "scoring/ScoreFile.h"
#include "tests/frame/FrameTestSupport.h"
#include "tests/model/MailboxTestSupport.h"

#include <filesystem>
#include <map>

namespace {

// The damages: a name and what it does to the file's bytes.
struct TDamage {
    std::string Name;
    std::function<std::string(const std::string&)> Apply;
};

std::vector<TDamage> Damages(bool binary)
{
    std::vector<TDamage> out;
    for (int eighths : {1, 3, 4, 5, 7})
        out.push_back({"cut at " + std::to_string(eighths) + "/8",
                       [eighths](const std::string& s) { return s.substr(0, s.size() * eighths / 8); }});
    out.push_back({"last byte cut", [](const std::string& s) { return s.substr(0, s.empty() ? 0 : s.size() - 1); }});
    for (int fifths : {0, 1, 2, 3, 4})
        out.push_back({"byte flipped at " + std::to_string(fifths) + "/5", [fifths](std::string s) {
                           if (!s.empty())
                               s[s.size() * fifths / 5] ^= char(0xA5);
                           return s;
                       }});
    out.push_back({"every 7th byte flipped", [](std::string s) {
                       for (size_t i = 3; i < s.size(); i += 7)
                           s[i] ^= char(0xFF);
                       return s;
                   }});
    if (binary) {
        // Counts and lengths of the index: every aligned 32-bit field behind
        // the magic number in turn made huge (a few of them per variant).
        for (size_t start : {4, 8, 12, 24, 84, 96, 120})
            out.push_back({"huge field at " + std::to_string(start), [start](std::string s) {
                               for (size_t at = start; at + 4 <= s.size(); at += 40) {
                                   s[at] = char(0xF0), s[at + 1] = char(0xFF), s[at + 2] = char(0xFF);
                                   s[at + 3] = char(0x7F);
                               }
                               return s;
                           }});
    } else {
        out.push_back({"numbers made huge", [](const std::string& s) {
                           std::string r;
                           for (size_t i = 0; i < s.size(); ++i) {
                               if (std::isdigit(uint8_t(s[i]))) {
                                   while (i + 1 < s.size() && std::isdigit(uint8_t(s[i + 1])))
                                       ++i;
                                   r += "99999999999999999999";
                               } else {
                                   r += s[i];
                               }
                           }
                           return r;
                       }});
        out.push_back({"a line of 2 MB in the middle", [](const std::string& s) {
                           return s.substr(0, s.size() / 2) + std::string(2 << 20, 'x') + "\r\n" + s.substr(s.size() / 2);
                       }});
        out.push_back({"NUL bytes", [](std::string s) {
                           for (size_t i = 5; i < s.size(); i += 11)
                               s[i] = '\0';
                           return s;
                       }});
    }
    return out;
}

class DamagedFiles : public TConfigTest {
protected:
    void SetUp() override
    {
        CopyFixture("profiles", dir_);
        std::filesystem::copy_file(std::string(std::getenv("DOVRA_SOURCE_DIR")) + "/tests/frame/fixtures/rules/groups.ini",
                                   dir_.File("groups.ini"));
        dir_.Write("keys.ini", "[Main]\r\nNew=16462\r\n[Article]\r\nNext=32\r\n");
        dir_.Write("score.ini", "[.*]\r\nScore: 10\r\nSubject: hello\r\n\r\n[^alt\\.]\r\nScore: -5\r\nFrom: spam\r\n~Lines: 3\r\n");
        dir_.Write("plonker.ini", "some one\tsome@one.example\t0\r\nother\tother@x.example\t0\r\n");
        dir_.Write("srv.newsrc", "alt.one: 1-10,12\r\nalt.two! 1-3\r\ncomp.three: 1-5/2\r\n");
        dir_.Write("srv.Dovrarc", "+Folder\r\n,#alt.one\r\n:comp.three\r\n");
        StartIn(dir_);
        MakeStores();
        for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
            if (e.is_regular_file())
                intact_[e.path().filename().string()] = dir_.Read(e.path().filename().string());
    }
    // A cache of three articles with their texts and a folder of three messages.
    void MakeStores()
    {
        std::filesystem::create_directories(DataDir + "data");
        TArenaPtr arena = TArenaPtr::Create();
        TGrpInfo g;
        g.Name = "alt.one";
        g.Low = 1;
        g.High = 10;
        {
            TCacheBox cache(dir_.File("cache.mbx"), &g);
            cache.SetNoIndex(false);
            cache.BodiesStored = true;
            TArticleList list;
            for (int i = 1; i <= 3; ++i) {
                auto a = mbtest::MakeArticle(arena, i, "article " + std::to_string(i));
                TMemoryStream text;
                std::string m = mbtest::MessageText(i);
                text.WriteBuffer(m.data(), int64_t(m.size()));
                ASSERT_TRUE(cache.AppendBody(*a, text, int32_t(text.Size())));
                list.push_back(std::move(a));
            }
            cache.Dirty = true;
            ASSERT_TRUE(cache.SaveIndex(list, false));
        }
        TFolderInfo info{"Saved", dir_.File("folder.mbx"), mkFolder};
        TFolder folder(info);
        for (int i = 0; i < 3; ++i) {
            auto a = mbtest::MakeArticle(arena, 0, "message " + std::to_string(i));
            TMemoryStream text;
            std::string m = mbtest::MessageText(i);
            text.WriteBuffer(m.data(), int64_t(m.size()));
            ASSERT_TRUE(folder.AppendMessage(*a, &text, int32_t(text.Size()), "srv:alt.one"));
        }
    }
    void RestoreAll()
    {
        for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
            if (e.is_regular_file() && !intact_.count(e.path().filename().string()))
                std::filesystem::remove(e.path());
        for (const auto& [name, bytes] : intact_)
            dir_.Write(name, bytes);
        IniFile::ForgetAll();
    }
    // What the program reads at start and when it opens a server, a group
    // and a folder. Articles counts what the two stores gave.
    void RunProgram(size_t& articles)
    {
        articles = 0;
        Reload();
        TBag keys;
        keys.IniFile = DataDir + "keys.ini";
        keys.IniSect = "Main";
        keys.Load();
        for (const std::string& n : keys.Names())
            keys.ReadShortCut(n, 0);
        TProfile profile;
        profile.Alias = "srv";
        profile.NewsRC = dir_.File("srv.newsrc");
        {
            TGroupsModel groups(nullptr);
            groups.OpenServer(profile);
        }
        TGrpInfo g;
        g.Name = "alt.one";
        {
            TCacheBox cache(dir_.File("cache.mbx"), &g);
            cache.BodiesStored = true;
            TArticleList list;
            TBitSet present, read, kept, killed;
            int32_t maxNumber = 0;
            cache.LoadIndex(list, g, present, read, kept, killed, false, nullptr, maxNumber);
            articles += list.size();
            for (const auto& a : list) {
                TMemoryStream text;
                cache.ReadBody(*a, text);
            }
        }
        TFolderInfo info{"Saved", dir_.File("folder.mbx"), mkFolder};
        TFolder folder(info);
        TArticleList list;
        folder.LoadIndex(list);
        articles += list.size();
        for (const auto& a : list) {
            TMemoryStream text;
            folder.ReadBody(*a, text);
        }
        FreeConfiguration();
    }
    // The files of one unit: a damaged one and those that belong with it.
    static std::vector<std::string> UnitOf(const std::string& file)
    {
        if (file == "cache.hdr" || file == "cache.mbx")
            return {"cache.hdr", "cache.mbx"};
        if (file == "folder.hdr" || file == "folder.mbx")
            return {"folder.hdr", "folder.mbx"};
        if (file == "srv.newsrc" || file == "srv.Dovrarc")
            return {"srv.newsrc", "srv.Dovrarc"};
        return {file};
    }

    std::map<std::string, std::string> intact_;
};

TEST_F(DamagedFiles, NoDamageCrashesOrLosesAnotherFile)
{
    size_t whole = 0;
    RunProgram(whole);
    ASSERT_EQ(whole, 6u);
    ASSERT_EQ(ProfileList.size(), 0u); // freed at the end
    const std::vector<std::string> files = {
        "Dovra.ini", "servers.ini", "IDs.ini", "groups.ini", "keys.ini", "score.ini", "plonker.ini",
        "srv.newsrc", "srv.Dovrarc", "cache.hdr", "cache.mbx", "folder.hdr", "folder.mbx",
    };
    for (const std::string& file : files) {
        ASSERT_TRUE(intact_.count(file)) << file;
        const bool binary = file.ends_with(".hdr");
        for (const TDamage& damage : Damages(binary)) {
            const std::string what = file + ", " + damage.Name;
            RestoreAll();
            dir_.Write(file, damage.Apply(intact_[file]));
            boxes_.Shown.clear();
            size_t articles = 0;
            EXPECT_NO_THROW(RunProgram(articles)) << what;
            // A store gives at most what it held; an index cut short says so.
            // (A stale folder index is rebuilt without a word, a flipped flag
            // or number may hide an article, and a cache index of another
            // kind goes with its mailbox.)
            EXPECT_LE(articles, whole) << what;
            const bool cut = damage.Name.find("cut") != std::string::npos;
            if (articles < whole && cut && (file == "cache.hdr" || file == "folder.hdr")) {
                bool told = false;
                for (const auto& shown : boxes_.Shown)
                    told |= shown.Text.find("may be corrupted") != std::string::npos ||
                            shown.Text.find(".mbx") != std::string::npos;
                EXPECT_TRUE(told) << what << ": a store gave less without a word";
            }
            const std::vector<std::string> unit = UnitOf(file);
            for (const auto& [name, bytes] : intact_) {
                if (std::find(unit.begin(), unit.end(), name) != unit.end())
                    continue;
                EXPECT_TRUE(FileExists(dir_.File(name))) << what << ": " << name << " lost";
                EXPECT_EQ(dir_.Read(name), bytes) << what << ": " << name << " changed";
            }
            // A mailbox is deleted only for an index of another kind, which
            // takes a changed magic number.
            const std::string damaged = damage.Apply(intact_[file]);
            const bool magicKept = damaged.substr(0, 4) == intact_[file].substr(0, 4);
            if ((file == "cache.hdr" && magicKept) || file == "folder.hdr" || file == "folder.mbx") {
                EXPECT_TRUE(FileExists(dir_.File(file == "cache.hdr" ? "cache.mbx" : "folder.mbx"))) << what;
            }
        }
    }
}

} // namespace
