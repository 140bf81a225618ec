#pragma once
// What the scoring tests share: a fixed clock, a sound player that only
// records, and a score file written into a fresh folder.
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Sound.h"

#include <string>
#include <vector>

class TFixedClock : public IClock {
public:
    explicit TFixedClock(TDateTime now) : Now(now) { SetClock(this); }
    ~TFixedClock() override { SetClock(nullptr); }
    TDateTime NowLocal() override { return Now; }
    TDateTime Now;
};

class TRecordingSound : public ISoundPlayer {
public:
    TRecordingSound() { SetSoundPlayer(this); }
    ~TRecordingSound() override { SetSoundPlayer(nullptr); }
    void PlayAsync(const std::string& fileName) override { Played.push_back(fileName); }
    std::vector<std::string> Played;
};

// Lines joined with CR LF, each line ended.
inline std::string CrLf(std::initializer_list<const char*> lines)
{
    std::string s;
    for (const char* l : lines) {
        s += l;
        s += "\r\n";
    }
    return s;
}
