#pragma once
// What the composer's end-to-end tests share: reading a group back from INN
// and finding a mail in the SMTP server's maildir.
#include "tests/net/NntpDriver.h"
#include "tests/net/PosterTestSupport.h"
#include "tests/support/TestServers.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The first mail in the test server's maildir that holds needle.
inline std::string FindMail(const std::string& needle)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const char* sub : {"new", "cur"})
        for (const auto& e : fs::directory_iterator(TTestServers::Maildir() + "/" + sub, ec)) {
            std::string text = ReadAll(e.path().string());
            if (text.find(needle) != std::string::npos)
                return text;
        }
    return {};
}

// The group's articles as a reader gets them.
inline std::vector<std::string> ReadGroup(const std::string& group)
{
    std::vector<std::string> out;
    TNntpDriver reader(TTestServers::NntpHost(), TTestServers::NntpPort());
    if (!reader.Open())
        return out;
    reader.Conn.SelectGroup(group);
    if (!reader.Await([&] { return reader.Groups > 0; }) || reader.Conn.Count <= 0)
        return out;
    for (int32_t n = reader.Conn.First; n <= reader.Conn.Last; ++n) {
        if (!reader.Data([n](TNNTP& c) { c.ArticleByNumber(n); }))
            continue;
        std::string text;
        for (const auto& l : reader.Lines)
            text += l + "\r\n";
        out.push_back(WireForm(text));
    }
    return out;
}
