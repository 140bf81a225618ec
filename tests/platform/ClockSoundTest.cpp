// The replaceable clock and sound player.
#include "platform/Clock.h"
#include "platform/Sound.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Returns a time that the test sets, so the date can be checked exactly.
class TTestClock : public IClock {
public:
    TDateTime NowLocal() override { return Now; }
    TDateTime Now = 0;
};

// Records the file names instead of playing them.
class TTestPlayer : public ISoundPlayer {
public:
    void PlayAsync(const std::string& fileName) override { Played.push_back(fileName); }
    std::vector<std::string> Played;
};

TEST(Clock, TodayComesFromTheInstalledClock)
{
    double system = NowLocal();
    // A tolerance of one day, because midnight may pass between the two calls.
    EXPECT_NEAR(TodayDayNumber(), std::floor(system), 1);
    TTestClock clock;
    // Just before midnight: the fraction must be cut off, not rounded up to 45367.
    clock.Now = EncodeDate(2024, 3, 15) + 0.999;
    SetClock(&clock);
    EXPECT_EQ(TodayDayNumber(), 45366);
    EXPECT_EQ(Clock().NowLocal(), clock.Now);
    // A null pointer brings back the system clock, and must do so before the local one is
    // destroyed.
    SetClock(nullptr);
    EXPECT_NEAR(Clock().NowLocal(), system, 1);
}

TEST(Sound, MissingFilesAreIgnored)
{
    TTempDir dir;
    dir.Write("ding.wav", "RIFF");
    TTestPlayer player;
    SetSoundPlayer(&player);
    PlaySoundAsync(dir.File("none.wav"));
    PlaySoundAsync("");
    PlaySoundAsync(dir.File("ding.wav"));
    SetSoundPlayer(nullptr);
    EXPECT_EQ(player.Played, std::vector<std::string>{dir.File("ding.wav")});
    // The built-in player returns at once, with or without a player program.
    PlaySoundAsync(dir.File("ding.wav"));
}

} // namespace
