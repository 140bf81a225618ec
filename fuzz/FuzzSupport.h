#pragma once
// Start-up for the fuzz targets: the shared matchers and the settings the
// parser reads, with a private data folder; quiet message boxes; and small
// helpers to cut one input into the pieces a target needs.
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/AtomicFile.h"
#include "platform/MessageBoxes.h"
#include "platform/Sound.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

// Answers every question with its first safe button and shows nothing: a
// damaged file is reported thousands of times a second.
class TQuietBoxes : public IMessageBoxes {
public:
    int MessageDlg(std::string_view, TMsgDlgType, TMsgDlgButtons buttons, std::string_view) override
    {
        ++Shown;
        if (SayYes && (buttons & mbYes))
            return mrYes;
        if (buttons & mbCancel)
            return mrCancel;
        if (buttons & mbNo)
            return mrNo;
        return mrOk;
    }
    void ShowError(std::string_view) override { ++Shown; }
    void ShowWarning(std::string_view) override { ++Shown; }
    bool InputQuery(std::string_view, std::string_view, std::string&, bool) override
    {
        ++Shown;
        return false;
    }
    void Beep(TBeep) override {}
    int Shown = 0;
    bool SayYes = false; // a target may choose Yes where it is offered
};

// A score rule may name any file as its sound; nothing is played.
class TSilentSound : public ISoundPlayer {
public:
    void PlayAsync(const std::string&) override {}
};

inline TQuietBoxes& QuietBoxes()
{
    static TQuietBoxes boxes;
    return boxes;
}

inline void StartFuzzing()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // In memory where the system has it: the stores flush every file they
    // write, which on a disk would cost more than the parsing.
    static std::string dir = "/dev/shm/dovra-fuzz-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        dir = "/tmp/dovra-fuzz-XXXXXX";
        if (!::mkdtemp(dir.data()))
            std::abort();
    }
    std::atexit([] { std::filesystem::remove_all(dir); });
    TStartupOptions options;
    options.Args = {"/d:" + dir};
    options.SystemShortDateFormat = "dd/MM/yyyy";
    InitStartup(options);
    TSettingsEnvironment env;
    env.DataDir = DataDir;
    LoadSettings(env);
    SetBoxes(&QuietBoxes());
    static TSilentSound silent;
    SetSoundPlayer(&silent);
}

// Fewer bytes than this keep each run quick; the parser's work is linear.
constexpr size_t kMaxFuzzInput = 1 << 16;

// Start-up, then whether an input of this size is taken at all.
inline bool TakeInput(size_t size, size_t most = kMaxFuzzInput)
{
    StartFuzzing();
    return size <= most;
}

// Reads an input from its front: a few bytes of choices, then the rest.
class TFuzzInput {
public:
    TFuzzInput(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
    uint8_t Byte()
    {
        if (rest_.empty())
            return 0;
        uint8_t b = uint8_t(rest_[0]);
        rest_.remove_prefix(1);
        return b;
    }
    uint32_t U32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
    // A piece whose length is the next two bytes (cut to what is left).
    std::string_view Piece()
    {
        size_t n = Byte();
        n |= size_t(Byte()) << 8;
        n = std::min(n, rest_.size());
        std::string_view p = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return p;
    }
    std::string_view Rest() const { return rest_; }

private:
    std::string_view rest_;
};

// Writes Bytes as the data folder's file Name (replacing it); its path.
inline std::string FuzzFile(const std::string& name, std::string_view bytes)
{
    std::string path = DataDir + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
    return path;
}

inline void RemoveFuzzFile(const std::string& name)
{
    std::remove((DataDir + name).c_str());
}
