// The batch against INN: a three-part uuencoded binary posted to a test
// group decodes to the original bytes; save each writes unique files; the
// cancel of one's own part 2 removes it from the server; the decode of the
// set without that part leaves the error file and the resume state, and
// after a restart, with the part posted again, the resumed run completes
// the file.
#include "model/Settings.h"
#include "model/Startup.h"
#include "tests/articles/BatchHost.h"
#include "tests/articles/WindowFixture.h"
#include "tests/servers/LineClient.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServers.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class TInn {
public:
    TInn()
    {
        conn_.Connect(TTestServers::NntpHost(), TTestServers::NntpPort());
        conn_.ReadLine();
        conn_.Command("MODE READER");
    }
    // Posts Text (headers and body, CR LF) with the group added; dot-stuffed.
    bool Post(const std::string& group, const std::string& text)
    {
        if (conn_.Command("POST") != 340)
            return false;
        std::string wire = "Newsgroups: " + group + "\r\n";
        std::string_view rest = text;
        while (!rest.empty()) {
            const size_t e = rest.find("\r\n");
            std::string_view line = rest.substr(0, e);
            if (!line.empty() && line[0] == '.')
                wire += '.';
            wire += std::string(line) + "\r\n";
            rest.remove_prefix(e == std::string_view::npos ? rest.size() : e + 2);
        }
        conn_.Send(wire + ".\r\n");
        return conn_.Command({}, &LastReply) == 240;
    }
    // The article's number in the group; -1 when the server has it not.
    // STAT by Message-ID gives no number, so the group's range is walked.
    int32_t Number(const std::string& group, const std::string& id)
    {
        std::string reply;
        if (conn_.Command("GROUP " + group, &reply) != 211 || conn_.Command("STAT " + id) != 223)
            return -1;
        int32_t count = 0, low = 0, high = 0;
        std::sscanf(reply.c_str() + 4, "%d %d %d", &count, &low, &high);
        for (int32_t n = low; n <= high && n > 0; ++n)
            if (conn_.Command("STAT " + std::to_string(n), &reply) == 223 && reply.find(id) != std::string::npos)
                return n;
        return -1;
    }
    // The server holds an article of that Message-ID.
    bool Has(const std::string& id) { return conn_.Command("STAT " + id) == 223; }
    std::string LastReply;

private:
    TLineClient conn_;
};

class BatchServer : public ::testing::Test {
protected:
    BatchServer()
    {
        EnsureStartup();
        Settings = TSettings();
        Settings.XferTimeOut = 10000;
        DataDir = dir.Path();
        fs::create_directories(out());
        fs::create_directories(state());
        profile.Alias = "inn";
        profile.Host = TTestServers::NntpHost();
        profile.Port = TTestServers::NntpPort();
        host.Network = true;
        host.Pool = &pool;
        host.Profile = &profile;
    }
    ~BatchServer() override
    {
        host.Batch = nullptr;
        if (host.Conn)
            host.Conn->SetInUse(false);
    }
    std::string out() const { return dir.Path() + "out/"; }
    std::string state() const { return dir.Path() + "temp/"; }
    // A new batch, as after a restart: no article is queued.
    std::unique_ptr<TBatch> NewBatch(TBatchMode mode)
    {
        for (auto& a : arts)
            a->QueuePos = -1;
        auto b = std::make_unique<TBatch>(host);
        b->OutDir = out();
        b->StateDir = state();
        b->UseSmartDecode = true;
        b->SetMode(mode);
        host.Batch = b.get();
        for (TArticle* a : thread.Articles)
            b->Append(a);
        return b;
    }
    bool Run(TBatch& b)
    {
        b.StartBatch(true);
        return RunBatchUntil(host, [&] { return b.Mode == bmIdle && !host.Conn; }, 20000);
    }
    // Posts the set to a new group and makes the header records.
    bool PostSet(const std::string& data)
    {
        group = TTestServers::NewGroup("dovra.test.batch");
        if (group.empty())
            return false;
        host.Group = group;
        tag = group.substr(group.rfind('.') + 1);
        texts = UUEncodedSet(data, "image.bin", 3, "image.bin " + tag, tag + ".batch.dovra.test");
        for (int p = 1; p <= 3; ++p) {
            std::string& text = texts[size_t(p - 1)];
            text.replace(0, text.find("\r\n"), "From: Me <me@example.com>");
            if (!inn.Post(group, text)) {
                ADD_FAILURE() << inn.LastReply;
                return false;
            }
            arts.push_back(std::make_unique<TArticle>(arena));
            TArticle* a = arts.back().get();
            a->SetSubject("image.bin " + tag + " (" + std::to_string(p) + "/3)");
            a->SetMessageId("<part" + std::to_string(p) + "@" + tag + ".batch.dovra.test>");
            a->SetFromName("Me");
            a->SetFromAddress("me@example.com");
            a->PartNumber = p;
            a->MultipartState = msComplete;
            a->Lines = 100;
            a->Number = inn.Number(group, std::string(a->MessageId()));
            if (a->Number <= 0) {
                ADD_FAILURE() << "no number for " << a->MessageId();
                return false;
            }
            thread.AddMember(a);
        }
        host.Set = thread.Articles;
        return true;
    }

    TTempDir dir;
    TConnectionPool pool;
    TProfile profile;
    TBatchTestHost host;
    TInn inn;
    TArenaPtr arena = TArenaPtr::Create();
    TAThread thread{arena};
    std::vector<std::unique_ptr<TArticle>> arts;
    std::vector<std::string> texts;
    std::string group, tag;
};

std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(rng() & 0xFF);
    return s;
}

TEST_F(BatchServer, DecodeSaveEachCancelAndResume)
{
    REQUIRE_NNTP();
    const std::string data = RandomBytes(60000, 7);
    ASSERT_TRUE(PostSet(data));

    // The whole set decodes to the bytes posted.
    {
        auto b = NewBatch(bmDecode);
        ASSERT_TRUE(Run(*b));
        EXPECT_EQ(host.Ended.back(), "1 files decoded.");
        EXPECT_EQ(ReadFile(out() + "image.bin"), data);
    }
    // Save each: one new file per article, the decoded file untouched.
    {
        auto b = NewBatch(bmSaveEach);
        ASSERT_TRUE(Run(*b));
        EXPECT_EQ(host.Ended.back(), "3 saved.");
        size_t files = 0;
        for (auto& e : fs::directory_iterator(out()))
            files += e.path().extension() == ".txt";
        EXPECT_EQ(files, 3u);
        const std::string first = out() + "image.bin " + tag + " (1-3)." + std::to_string(arts[0]->Number) + ".txt";
        EXPECT_NE(ReadFile(first).find("begin 644 image.bin"), std::string::npos) << first;
        EXPECT_EQ(ReadFile(out() + "image.bin"), data);
        fs::remove(out() + "image.bin");
    }
    // A cancel of part 2 through the batch: INN withdraws the part.
    const std::string part2Id(arts[1]->MessageId());
    {
        auto b = std::make_unique<TBatch>(host);
        host.Batch = b.get();
        b->Append(arts[1].get());
        b->SetMode(bmCancel);
        ASSERT_TRUE(Run(*b));
        EXPECT_EQ(host.Ended.back(), "1 cancel requests sent.");
        EXPECT_TRUE(host.Errors.empty()) << host.Errors.front();
        EXPECT_TRUE(arts[1]->IsDeleted());
        EXPECT_TRUE(inn.Has("<cancel." + part2Id.substr(1)));
        ASSERT_TRUE(WaitUntil([&] { return !inn.Has(part2Id); }, 10000)) << part2Id << " is still there";
        arts[1]->SetDeleted(false);
    }
    // The decode of the set without part 2 leaves the error file and the
    // resume state.
    {
        auto b = NewBatch(bmDecode);
        ASSERT_TRUE(Run(*b));
        EXPECT_FALSE(fs::exists(out() + "image.bin"));
        EXPECT_TRUE(fs::exists(out() + "image__error_part_2.bin"));
        EXPECT_TRUE(fs::exists(DecodeStateFile(state(), part2Id)));
        int32_t part = 0;
        std::string id;
        ASSERT_TRUE(ReadResumeMark(DecodeStateFile(state(), arts[0]->MessageId()), part, id));
        EXPECT_EQ(part, 2);
        EXPECT_EQ(id, part2Id);
        EXPECT_TRUE(arts[1]->HasFlag(afGone));
    }
    // The poster sends part 2 again, under a new Message-ID (the server
    // keeps the cancelled one in its history). After a restart the set is
    // queued again: the run resumes at the new part 2 and completes the file.
    {
        std::string again = texts[1];
        const std::string newId = "<part2.again@" + tag + ".batch.dovra.test>";
        again.replace(again.find(part2Id), part2Id.size(), newId);
        ASSERT_TRUE(inn.Post(group, again)) << inn.LastReply;
        arts[1]->SetMessageId(newId);
        arts[1]->SetFlag(afGone, false);
        arts[1]->Number = inn.Number(group, newId);
        ASSERT_GT(arts[1]->Number, 0);
        auto b = NewBatch(bmDecode);
        ASSERT_TRUE(Run(*b));
        EXPECT_EQ(host.Ended.back(), "1 files decoded.");
        EXPECT_EQ(ReadFile(out() + "image.bin"), data);
        EXPECT_FALSE(fs::exists(out() + "image__error_part_2.bin"));
        EXPECT_TRUE(fs::is_empty(state())) << "the state files are gone";
    }
}

} // namespace
