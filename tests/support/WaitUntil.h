#pragma once
// Runs the event loop until a condition holds or the time is up; objects
// deleted later (deleteLater) go on the way, as in the program's own loop.
#include <functional>

bool WaitUntil(const std::function<bool()>& pred, int ms = 5000);
