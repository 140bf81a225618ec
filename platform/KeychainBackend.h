#pragma once
// The secret store of the desktop session, reached through QtKeychain.
#include "platform/SecretBackend.h"

#include <memory>
#include <string>

// The desktop's secret store through QtKeychain (never its plain-text
// fallback). A job that gets no answer within timeoutMs counts as
// Unavailable.
std::unique_ptr<ISecretBackend> MakeKeychainBackend(const std::string& service = "Dovra",
                                                    int timeoutMs = 15000);
