#pragma once
// Start-up for the fuzz targets: the decode tables, the shared matchers and
// the settings the parser reads, with a private data folder.
#include "model/Settings.h"
#include "model/Startup.h"

#include <cstdlib>
#include <string>

inline void StartFuzzing()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    std::string dir = "/tmp/dovra-fuzz-XXXXXX";
    if (!::mkdtemp(dir.data()))
        std::abort();
    TStartupOptions options;
    options.Args = {"/d:" + dir};
    options.SystemShortDateFormat = "dd/MM/yyyy";
    InitStartup(options);
    TSettingsEnvironment env;
    env.DataDir = DataDir;
    LoadSettings(env);
}

// Fewer bytes than this keep each run quick; the parser's work is linear.
constexpr size_t kMaxFuzzInput = 1 << 16;
