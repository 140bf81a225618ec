#pragma once
// What the poster and wire-form tests share: fixed content types, a host
// with a small connection pool over the real NNTP client, scripted news and
// mail servers that keep what they receive, a status recorder, messages made
// through the stored-form writer, and decoding of the captured articles by
// the project's own parser.
#include "net/Poster.h"

#include "MimeTestSupport.h"
#include "ScriptedServer.h"
#include "model/StoredMessage.h"
#include "net/Mime.h"
#include "platform/MimeTypes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class TFixedMimeTypes : public IMimeTypes {
public:
    std::string ExtensionOf(std::string_view) override { return {}; }
    std::string ContentTypeOf(std::string_view ext) override
    {
        if (ext == ".jpg")
            return "image/jpeg";
        if (ext == ".txt")
            return "text/plain";
        return {};
    }
};

// The main window's side: profiles by alias and a pool of real clients.
struct TFakePosterHost : IPosterHost {
    std::vector<std::unique_ptr<TProfile>> Profiles;
    std::vector<std::unique_ptr<TNNTP>> Pool;
    int Acquired = 0;

    TProfile& AddProfile(const std::string& alias, const std::string& host, int port)
    {
        auto p = std::make_unique<TProfile>();
        p->Alias = alias;
        p->Host = host;
        p->Port = port;
        Profiles.push_back(std::move(p));
        return *Profiles.back();
    }
    TProfile* FindProfile(std::string_view alias) override
    {
        for (auto& p : Profiles)
            if (p->Alias.size() == alias.size() &&
                std::equal(alias.begin(), alias.end(), p->Alias.begin(),
                           [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); }))
                return p.get();
        return nullptr;
    }
    TProfile* FirstProfile() override { return Profiles.empty() ? nullptr : Profiles.front().get(); }
    TNNTP& AcquireNNTP(TProfile& profile) override
    {
        ++Acquired;
        TNNTP* pick = nullptr;
        for (auto& c : Pool)
            if (!c->InUse && c->IsConnected() && c->Server == &profile) {
                pick = c.get();
                break;
            }
        if (!pick)
            for (auto& c : Pool)
                if (!c->InUse && !c->IsConnected()) {
                    pick = c.get();
                    break;
                }
        if (!pick) {
            Pool.push_back(std::make_unique<TNNTP>());
            pick = Pool.back().get();
        }
        pick->Server = &profile;
        pick->SetInUse(true);
        return *pick;
    }
};

// A news server that takes posts: greeting, MODE READER, POST, the article
// up to its "." line, then the verdict.
struct TFakeNewsServer {
    TScriptedServer Server;
    std::vector<std::string> Articles; // as received: CR LF lines, dot-stuffed, "." at the end
    std::string PostReply = "340 send article";
    std::string Verdict = "240 article posted";
    bool SilentAfterArticle = false;
    bool SilentAfterPost = false;
    int Posts = 0;

    TFakeNewsServer()
    {
        Server.Greeting = "200 news.test ready\r\n";
        Server.OnLine = [this](const std::string& line) {
            NewConnection();
            if (inArticle_) {
                current_ += line + "\r\n";
                if (line == ".") {
                    inArticle_ = false;
                    Articles.push_back(current_);
                    current_.clear();
                    if (!SilentAfterArticle)
                        Server.Send(Verdict + "\r\n");
                }
                return;
            }
            if (line == "MODE READER")
                Server.Send("200 reader\r\n");
            else if (line == "POST") {
                ++Posts;
                if (SilentAfterPost)
                    return;
                Server.Send(PostReply + "\r\n");
                inArticle_ = PostReply.compare(0, 3, "340") == 0;
            } else if (line == "QUIT")
                Server.Send("205 bye\r\n");
            else
                Server.Send("500 what?\r\n");
        };
    }
    int Port() const { return Server.Port(); }

private:
    // A client that went away in the middle of an article left it unfinished.
    void NewConnection()
    {
        if (Server.Accepted == seen_)
            return;
        seen_ = Server.Accepted;
        inArticle_ = false;
        current_.clear();
    }
    bool inArticle_ = false;
    std::string current_;
    int seen_ = 0;
};

// A mail server that takes one recipient per message and keeps the texts.
struct TFakeMailServer {
    enum TQuit { qReply, qClose, qSilent, qRefuse };
    TScriptedServer Server;
    std::vector<std::string> Mails;    // the text after DATA, "." line included
    std::vector<std::string> Commands; // every command line
    std::map<std::string, std::string> Replies; // command word -> reply instead of the good one
    TQuit Quit = qReply;
    bool SilentAfterData = false;

    TFakeMailServer()
    {
        Server.Greeting = "220 mail.test ESMTP\r\n";
        Server.OnLine = [this](const std::string& line) {
            if (Server.Accepted != seen_) {
                seen_ = Server.Accepted;
                inData_ = false;
                current_.clear();
            }
            if (inData_) {
                current_ += line + "\r\n";
                if (line == ".") {
                    inData_ = false;
                    Mails.push_back(current_);
                    current_.clear();
                    if (!SilentAfterData)
                        Server.Send(Reply("END", "250 queued") + "\r\n");
                }
                return;
            }
            Commands.push_back(line);
            std::string word = line.substr(0, line.find_first_of(" :"));
            if (word == "HELO")
                Server.Send(Reply(word, "250 hello") + "\r\n");
            else if (word == "MAIL" || word == "RCPT")
                Server.Send(Reply(word, "250 ok") + "\r\n");
            else if (word == "DATA") {
                std::string r = Reply(word, "354 go ahead");
                Server.Send(r + "\r\n");
                inData_ = r.compare(0, 3, "354") == 0;
            } else if (word == "QUIT") {
                switch (Quit) {
                case qReply: Server.Send("221 bye\r\n"); Server.Close(); break;
                case qClose: Server.Close(); break;
                case qSilent: break;
                case qRefuse: Server.Send("500 not now\r\n"); break;
                }
            } else
                Server.Send("500 what?\r\n");
        };
    }
    int Port() const { return Server.Port(); }
    int DataCommands() const { return int(std::count(Commands.begin(), Commands.end(), std::string("DATA"))); }

private:
    std::string Reply(const std::string& word, const std::string& good) const
    {
        auto it = Replies.find(word);
        return it == Replies.end() ? good : it->second;
    }
    bool inData_ = false;
    std::string current_;
    int seen_ = 0;
};

struct TStatusSeen {
    TPosterEvent Kind;
    std::string Text;
    int32_t Percent;
};

// Records the statuses and marks the record as an owner does.
struct TStatusRecorder {
    std::vector<TStatusSeen> Seen;
    TArticle* Record = nullptr;
    bool MarkRecord = true;
    std::function<void(TPoster&, TPosterEvent)> Also;

    void Attach(TPoster& p)
    {
        p.OnStatus = [this](TPoster& sender, TPosterEvent kind, const std::string& text, int32_t percent) {
            Seen.push_back({kind, text, percent});
            if (MarkRecord && Record) {
                if (kind == peMailDone)
                    Record->SetFlag(afMailed, true);
                if ((kind == peDone || kind == peDoneKeepCopy) && Record->HasFlag(afPost))
                    Record->SetFlag(afPosted, true);
            }
            if (Also)
                Also(sender, kind);
        };
    }
    bool Ended() const
    {
        for (const auto& s : Seen)
            if (s.Kind == peDone || s.Kind == peDoneKeepCopy || s.Kind == peError || s.Kind == peStopped)
                return true;
        return false;
    }
    int Count(TPosterEvent kind) const
    {
        int n = 0;
        for (const auto& s : Seen)
            n += s.Kind == kind;
        return n;
    }
    std::vector<TPosterEvent> Kinds() const
    {
        std::vector<TPosterEvent> k;
        for (const auto& s : Seen)
            k.push_back(s.Kind);
        return k;
    }
    const TStatusSeen* Last() const { return Seen.empty() ? nullptr : &Seen.back(); }
    std::string LastText() const { return Seen.empty() ? std::string() : Seen.back().Text; }
};

// A message made by the stored-form writer, with three attachments of
// random bytes in a folder of its own.
struct TTestMessage {
    TTempDir Dir;
    TOutgoingMessage Desc;
    TStoredMessage Stored;
    std::vector<std::string> FileBytes;
    std::vector<std::string> FileNames;

    TTestMessage()
    {
        Desc.Subject = "Holiday pictures";
        Desc.Groups = "dovra.test.outgoing";
        Desc.ServerAlias = "news";
        Desc.To = "Bob Reader <bob@example.com>";
        Desc.Identity.IDName = "home";
        Desc.Identity.Name = "Ann Example";
        Desc.Identity.Email = "ann@private.example";
        Desc.Identity.PublicEmail = "ann@public.example";
        Desc.Identity.Organization = "Dovra Tests";
        Desc.Identity.IDToken = "ann";
        Desc.Lines = {"Here they are.", ".", ".hidden", "Bye"};
        Desc.CutSize = 8000;
    }
    // Files of the given sizes and names in the message's folder.
    void AddFiles(const std::vector<std::pair<std::string, size_t>>& files, uint32_t seed = 7)
    {
        for (const auto& [name, size] : files) {
            std::string bytes = RandomBytes(size, seed++);
            Dir.Write(name, bytes);
            Desc.Attachments.push_back(Dir.File(name));
            Desc.AttachTotal += int64_t(size);
            FileBytes.push_back(bytes);
            FileNames.push_back(name);
        }
    }
    void Write(int32_t part = -1) { WriteStoredMessage(Desc, part, Stored); }
    void Hand(TPoster& p)
    {
        p.Article = Stored.Outgoing.get();
        p.Stored = Stored.Stream.get();
    }
};

// The captured articles read by the project's parser, one after another as
// a reader would: the decoded parts, and the text lines (without the empty
// ones, the MIME preamble and the end lines of uuencoded files).
struct TDecoded {
    std::vector<std::pair<std::string, std::string>> Parts;
    std::vector<std::string> Text;
};

inline TDecoded DecodeArticles(const std::vector<std::string>& wires)
{
    TDecoded out;
    TMime m(false);
    m.DecodeTo = dtMemory;
    for (const std::string& wire : wires) {
        m.Reset();
        TParseRun run = ParseOnline(m, wire, WholeText);
        for (const auto& l : run.Lines)
            if (l.Event == mvText && !l.Line.empty() && l.Line != "end" && l.Line != "This is a MIME-encoded message.")
                out.Text.push_back(l.Line);
        // The next article's start forgets the parts unless one goes on.
        if (!m.PartInProgress) {
            for (const auto& p : m.Parts)
                out.Parts.emplace_back(p.Name, std::string(p.Stream->Bytes()));
            m.Parts.clear();
        }
    }
    for (const auto& p : m.Parts)
        out.Parts.emplace_back(p.Name, std::string(p.Stream->Bytes()));
    return out;
}

// The header block of a captured article, folded lines joined, as name and value.
inline std::vector<std::pair<std::string, std::string>> WireHeaders(const std::string& wire)
{
    std::vector<std::pair<std::string, std::string>> out;
    size_t at = 0;
    while (at < wire.size()) {
        size_t end = wire.find("\r\n", at);
        std::string line = wire.substr(at, end - at);
        at = end + 2;
        if (line.empty())
            break;
        if ((line[0] == ' ' || line[0] == '\t') && !out.empty()) {
            out.back().second += line;
            continue;
        }
        auto colon = line.find(':');
        std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
        if (!value.empty() && value[0] == ' ')
            value.erase(0, 1);
        out.emplace_back(line.substr(0, colon), value);
    }
    return out;
}

inline std::string WireHeader(const std::string& wire, const std::string& name)
{
    for (const auto& [n, v] : WireHeaders(wire))
        if (n == name)
            return v;
    return "<none>";
}

inline int WireHeaderCount(const std::string& wire, const std::string& name)
{
    int count = 0;
    for (const auto& [n, v] : WireHeaders(wire)) {
        std::string a = n, b = name;
        for (char& c : a)
            c = char(std::tolower(uint8_t(c)));
        for (char& c : b)
            c = char(std::tolower(uint8_t(c)));
        count += a == b;
    }
    return count;
}

// Scripted servers, a host with its pool and a poster wired together, for
// cases that each want fresh ones.
struct TPosterRig {
    TFakeMailServer Mail;
    TFakeNewsServer News;
    TFakePosterHost Host;
    std::unique_ptr<TPoster> Poster;
    TStatusRecorder Status;

    TPosterRig()
    {
        Host.AddProfile("news", "127.0.0.1", News.Port());
        Poster = std::make_unique<TPoster>(Host);
        Poster->SmtpPort = uint16_t(Mail.Port());
        Status.Attach(*Poster);
    }
    // Hands the message over (the status recorder marks its record) and
    // waits for the end of the send.
    bool SendAndWait(TTestMessage& m, int ms = 20000) { return SendAndWait(*m.Stored.Outgoing, *m.Stored.Stream, ms); }
    bool SendAndWait(TArticle& record, TMemoryStream& stored, int ms = 20000)
    {
        Poster->Article = &record;
        Poster->Stored = &stored;
        Status.Record = &record;
        Poster->Send();
        return WaitUntil([&] { return Status.Ended(); }, ms);
    }
};
