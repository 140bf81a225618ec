#pragma once
// The idle shut-down's state machine. The idle flag is cleared by network
// traffic (every line sent, every read of a reply's data) and by the user's
// own input; each tick of the five-minute timer either arms it again or,
// when a whole interval passed without either, asks for the shut-down.
#include <cstdint>

enum class TIdleTick : uint8_t { Off, Wait, ShutDown };

// What the shut-down ends in: the program quits, or the machine is powered
// off through the session manager.
enum class TIdleAction : uint8_t { Quit, PowerOff };

class TIdleShutDown {
public:
    static constexpr int kIntervalMs = 300000;

    // flag is the process's idle flag (NetIdleFlag); tests pass their own.
    explicit TIdleShutDown(uint8_t& flag);

    bool Enabled() const { return enabled_; }
    // Switching on arms the flag; switching off stops the ticks.
    void SetEnabled(bool on);
    // User input counts as activity.
    void NoteActivity() { flag_ = 0; }
    // One timer tick. ShutDown leaves the machine switched off.
    TIdleTick Tick();

    TIdleAction Action = TIdleAction::Quit;

private:
    uint8_t& flag_;
    bool enabled_ = false;
};
