#pragma once
// What both test mains do before any test runs: a private HOME and XDG
// folders, so that no test reads or writes the real user's settings.
#include <string>

// The private home made for this test program; ends in "/".
const std::string& TestHome();
void PrepareTestEnvironment();
