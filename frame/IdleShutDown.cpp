/*
 * Turns timer ticks into a single shut-down request: enabling sets the flag, activity clears it,
 * and a tick finding it still set fires.
 */
#include "frame/IdleShutDown.h"

TIdleShutDown::TIdleShutDown(uint8_t& flag) : flag_(flag) {}

void TIdleShutDown::SetEnabled(bool on)
{
    enabled_ = on;
    if (on)
        flag_ = 1;
}

TIdleTick TIdleShutDown::Tick()
{
    if (!enabled_)
        return TIdleTick::Off;
    if (flag_ == 0) {
        flag_ = 1;
        return TIdleTick::Wait;
    }
    enabled_ = false;
    return TIdleTick::ShutDown;
}
