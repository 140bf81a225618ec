#pragma once
// What the codec tests share: the start-up matchers, random bytes,
// and running Debian's own Python for independent encodings.
#include "model/Settings.h"
#include "model/Startup.h"
#include "net/Codec.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// Compiles the shared matchers and loads the settings once per program.
inline void StartCodec()
{
    static bool started = false;
    if (started)
        return;
    InitStartup({});
    TSettingsEnvironment env;
    env.DataDir = DataDir;
    LoadSettings(env);
    started = true;
}

inline std::string RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(gen() & 0xFF);
    return s;
}

inline std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        size_t cut = end > start && text[end - 1] == '\r' ? end - 1 : end;
        lines.push_back(text.substr(start, cut - start));
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

// Our encoding of bytes in lines of 45 bytes, each ended by a line feed.
inline std::string EncodeLines(std::string_view data, void (*encode)(std::string_view, std::string&))
{
    std::string out, line;
    for (size_t i = 0; i < data.size(); i += kEncodeLineBytes) {
        encode(data.substr(i, kEncodeLineBytes), line);
        out += line + "\n";
    }
    return out;
}

// Runs a command and returns its standard output; false when it fails.
inline bool RunCommand(const std::string& command, std::string& output)
{
    output.clear();
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        output.append(buf, n);
    return ::pclose(p) == 0;
}

inline std::string SourceDir()
{
    const char* d = std::getenv("DOVRA_SOURCE_DIR");
    return d ? std::string(d) : std::string(".");
}

constexpr const char* kPython = "/usr/bin/python3";
