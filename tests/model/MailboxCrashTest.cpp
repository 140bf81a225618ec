// A program killed while it saves or compacts a store leaves the old or the
// new files, whole and loadable: killed at each step of the rewrite, and at
// increasing delays into it.
#include "model/CacheBox.h"
#include "model/Folder.h"
#include "model/Settings.h"
#include "platform/DurableFile.h"

#include "tests/model/MailboxTestSupport.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace mbtest;
namespace fs = std::filesystem;

namespace {

constexpr int kMessages = 1500;

// Both counters are set in the child that is to be killed. The test process keeps 0 here, which
// matches no stage, as counting starts at 1.
int killAtStage = 0;
int stagesSeen = 0;

// SIGKILL cannot be caught, so neither destructors nor buffered writes run after it, and the files
// stay as they were at that step.
void KillAtStage(std::string_view)
{
    if (++stagesSeen == killAtStage)
        ::raise(SIGKILL);
}

// Filler of 200 to 499 characters gives neighbouring messages different lengths and letters, so
// text read from a wrong place or with a wrong length does not match its row.
std::string Body(int i)
{
    return MessageText(i) + std::string(size_t(200 + i % 300), char('a' + i % 26)) + "\r\n";
}

// One store kind under test: how to make it, change it and read it back.
struct TStoreCase {
    virtual ~TStoreCase() = default;
    virtual std::string MailboxName() const = 0;
    // Every record with its flags and text; empty on any complaint.
    virtual std::vector<std::string> Signature(const std::string& dir) const = 0;
    // Loads, marks every third message deleted and all read, saves with compaction.
    virtual bool Change(const std::string& dir) const = 0;
    virtual void Make(const std::string& dir) const = 0;
};

std::string Row(const TArticle& a, TMailbox& box)
{
    TMemoryStream text;
    const bool hasText = box.ReadBody(a, text);
    return std::to_string(a.Number) + "|" + std::to_string(a.GetFlagWord() & ~(1 << afOld)) + "|" +
           std::string(a.Subject()) + "|" + (hasText ? std::string(text.Bytes()) : "<none>");
}

struct TCacheCase : TStoreCase {
    std::string MailboxName() const override { return "[srv] alt.crash.mbx"; }
    static TGrpInfo Group()
    {
        TGrpInfo g;
        g.Low = 1;
        g.High = kMessages;
        return g;
    }
    void Make(const std::string& dir) const override
    {
        TGrpInfo g = Group();
        TCacheBox cache(dir + MailboxName(), &g);
        cache.SetNoIndex(false);
        cache.BodiesStored = true;
        TArenaPtr arena = TArenaPtr::Create();
        TArticleList list;
        for (int i = 1; i <= kMessages; ++i) {
            list.push_back(MakeArticle(arena, i, "subject " + std::to_string(i)));
            TMemoryStream text;
            text.WriteBuffer(Body(i));
            cache.AppendBody(*list.back(), text, int32_t(text.Size()));
        }
        cache.SaveIndex(list, false);
    }
    std::vector<std::string> Signature(const std::string& dir) const override
    {
        TFakeBoxes boxes;
        TGrpInfo g = Group();
        TCacheBox cache(dir + MailboxName(), &g);
        TArticleList list;
        TBitSet p, r, k, x;
        int32_t max = 0;
        std::vector<std::string> rows;
        if (cache.LoadIndex(list, g, p, r, k, x, false, nullptr, max))
            for (const auto& a : list)
                rows.push_back(Row(*a, cache));
        cache.SaveNothing = false;
        cache.BodiesStored = true; // closing must not delete anything
        // A box shown while loading counts as a failure even if records were read; the empty
        // result then fails the comparison with the saved states.
        if (!boxes.Shown.empty())
            rows.clear();
        return rows;
    }
    bool Change(const std::string& dir) const override
    {
        TGrpInfo g = Group();
        TCacheBox cache(dir + MailboxName(), &g);
        TArticleList list;
        TBitSet p, r, k, x;
        int32_t max = 0;
        if (!cache.LoadIndex(list, g, p, r, k, x, false, nullptr, max))
            return false;
        for (size_t i = 0; i < list.size(); ++i) {
            list[i]->SetRead(true);
            if (i % 3 == 0)
                list[i]->SetDeleted(true);
        }
        cache.Dirty = true;
        return cache.SaveIndex(list, true);
    }
};

struct TFolderCase : TStoreCase {
    std::string MailboxName() const override { return "Archive.mbx"; }
    void Make(const std::string& dir) const override
    {
        TFolderInfo info{"Archive", dir + MailboxName(), mkFolder};
        TFolder folder(info);
        TArenaPtr arena = TArenaPtr::Create();
        for (int i = 1; i <= kMessages; ++i) {
            auto a = MakeArticle(arena, 0, "subject " + std::to_string(i));
            TMemoryStream text;
            text.WriteBuffer(Body(i));
            // No SaveIndex follows the loop: appending and then closing the folder has to be
            // enough for SetUp to load 1500 rows.
            folder.AppendMessage(*a, &text, int32_t(text.Size()), "srv:alt.crash");
        }
    }
    std::vector<std::string> Signature(const std::string& dir) const override
    {
        TFakeBoxes boxes;
        TFolderInfo info{"Archive", dir + MailboxName(), mkFolder};
        TFolder folder(info);
        TArticleList list;
        std::vector<std::string> rows;
        if (folder.LoadIndex(list))
            for (const auto& a : list)
                rows.push_back(Row(*a, folder));
        if (!boxes.Shown.empty())
            rows.clear();
        return rows;
    }
    bool Change(const std::string& dir) const override
    {
        TFolderInfo info{"Archive", dir + MailboxName(), mkFolder};
        TFolder folder(info);
        TArticleList list;
        if (!folder.LoadIndex(list))
            return false;
        for (size_t i = 0; i < list.size(); ++i) {
            list[i]->SetRead(true);
            if (i % 3 == 0)
                list[i]->SetDeleted(true);
        }
        folder.HasDeadSpace = true;
        folder.Dirty = true;
        return folder.SaveIndex(list, true);
    }
};

// Copies one flat directory. The target is joined to the file names as it stands, so it has to end
// in a separator.
void CopyFolder(const std::string& from, const std::string& to)
{
    for (const auto& e : fs::directory_iterator(from))
        fs::copy_file(e.path(), to + e.path().filename().string(), fs::copy_options::overwrite_existing);
}

std::vector<std::string> FileNames(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, and the lists are compared element by element.
    std::sort(names.begin(), names.end());
    return names;
}

class MailboxCrash : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (GetParam() == 0)
            store_ = std::make_unique<TCacheCase>();
        else
            store_ = std::make_unique<TFolderCase>();
        // A third of the messages gets deleted, which has to be enough for this threshold; the
        // file size check below fails if no compaction took place.
        Settings.CompactPercent = 30;
        store_->Make(original_.Path());
        before_ = FileNames(original_.Path());
        oldState_ = store_->Signature(original_.Path());
        ASSERT_EQ(oldState_.size(), size_t(kMessages));
        // The finished change, and how long it takes.
        TTempDir done;
        CopyFolder(original_.Path(), done.Path());
        const auto start = std::chrono::steady_clock::now();
        // Done in a child like the runs to be killed, so that the measured time includes starting
        // one and suits them as the span for the delays.
        ASSERT_EQ(RunInChild([&] { return store_->Change(done.Path()) ? 0 : 1; }), 0);
        duration_ = std::chrono::steady_clock::now() - start;
        newState_ = store_->Signature(done.Path());
        // Every third message counted from 0 is deleted, (1500 + 2) / 3 = 500 of them, which
        // leaves 1000 rows.
        ASSERT_EQ(newState_.size(), size_t(kMessages - (kMessages + 2) / 3));
        ASSERT_LT(fs::file_size(done.Path() + store_->MailboxName()),
                  fs::file_size(original_.Path() + store_->MailboxName())); // it did compact
    }

    // Which state the files of Dir are in after a child was killed: 0 old, 1 new.
    int StateAfterKill(const std::string& dir, const std::string& what)
    {
        // Loads before listing the names: a run killed between writing and renaming leaves extra
        // files, and opening the store is what has to finish or remove them. A state that is
        // neither old nor new fails the check below and is still counted as new.
        const std::vector<std::string> state = store_->Signature(dir);
        EXPECT_EQ(FileNames(dir), before_) << what; // no temporary file or journal left
        if (state == oldState_)
            return 0;
        EXPECT_EQ(state, newState_) << what;
        return 1;
    }

    std::unique_ptr<TStoreCase> store_;
    TTempDir original_;
    std::vector<std::string> before_, oldState_, newState_;
    std::chrono::steady_clock::duration duration_{};
};

TEST_P(MailboxCrash, KilledAtEachStep)
{
    int states[2] = {0, 0};
    // SaveIndex: index written, renamed; Compact: mailbox written, index
    // written, journal written, mailbox renamed, index renamed.
    for (int stage = 1; stage <= 8; ++stage) {
        TTempDir run;
        CopyFolder(original_.Path(), run.Path());
        const int rc = RunInChild([&] {
            killAtStage = stage;
            stagesSeen = 0;
            SetMailboxStageHook(KillAtStage);
            TFakeBoxes boxes;
            return store_->Change(run.Path()) ? 0 : 1;
        });
        // Seven steps are named above, so at stage 8 the change may run to its end instead of
        // being killed.
        EXPECT_TRUE(rc == -SIGKILL || (stage == 8 && rc == 0)) << "stage " << stage << " rc " << rc;
        ++states[StateAfterKill(run.Path(), "stage " + std::to_string(stage))];
    }
    EXPECT_EQ(states[0], 1); // only before the first rename
    // Stages 2 to 8. Once the new index is in place its rows already match the new state, although
    // the mailbox itself is not yet compacted at stage 2.
    EXPECT_EQ(states[1], 7);
}

TEST_P(MailboxCrash, KilledAtIncreasingDelays)
{
    int states[2] = {0, 0};
    constexpr int kSteps = 24;
    for (int step = 0; step <= kSteps; ++step) {
        TTempDir run;
        CopyFolder(original_.Path(), run.Path());
        // Multiplied before dividing, so that the step is not rounded first. The 25 runs spread
        // from no delay to the full measured time; step 12 waits half of it.
        const auto delay = duration_ * step / kSteps;
        const pid_t pid = ::fork();
        // Leaving through _exit skips the exit handlers and stream flushing inherited from the
        // test process, which would otherwise run in the child too.
        if (pid == 0) {
            TFakeBoxes boxes;
            ::_exit(store_->Change(run.Path()) ? 0 : 1);
        }
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        // The files may be read only once the child is gone, as kill merely sends the signal.
        // Until waitpid collects the child, its process ID cannot pass to another process, so
        // killing one that has already finished does no harm.
        int status = 0;
        ::waitpid(pid, &status, 0);
        ++states[StateAfterKill(run.Path(), "delay step " + std::to_string(step))];
    }
    // No demand is made on the number of new states, since even the longest delay may end before
    // the child does.
    EXPECT_GT(states[0], 0);
    EXPECT_EQ(states[0] + states[1], kSteps + 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, MailboxCrash, ::testing::Values(0, 1),
                         [](const auto& param) { return param.param == 0 ? "Cache" : "Folder"; });

} // namespace
