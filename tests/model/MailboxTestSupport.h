#pragma once
// Helpers for the store tests: little-endian byte builders for fixtures, a
// stand-in for the message parser's header reader, a scorer and articles.
#include "model/CacheBox.h"
#include "model/Folder.h"
#include "model/HeaderText.h"
#include "platform/AtomicFile.h"
#include "tests/support/TempDir.h"

#include <bit>
#include <cstdlib>
#include <string>
#include <string_view>

namespace mbtest {

inline std::string I32(int32_t v)
{
    const auto u = uint32_t(v);
    return {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char(u >> 24)};
}

inline std::string F64(double d)
{
    const auto u = std::bit_cast<uint64_t>(d);
    return I32(int32_t(uint32_t(u))) + I32(int32_t(uint32_t(u >> 32)));
}

inline std::string Str(std::string_view s)
{
    return I32(int32_t(s.size())) + std::string(s);
}

inline std::string Header(int32_t magic, int32_t count, int32_t mailboxSize, int32_t expiry, int32_t flags,
                          int32_t low, int32_t high)
{
    return I32(magic) + I32(count) + I32(mailboxSize) + I32(expiry) + I32(flags) + I32(low) + I32(high) +
           std::string(52, '\0');
}

inline std::string Strings(std::string_view id, std::string_view subject, std::string_view name,
                           std::string_view address, std::string_view refs, std::string_view groups)
{
    return Str(id) + Str(subject) + Str(name) + Str(address) + Str(refs) + Str(groups);
}

// A few header lines read the simple way, standing in for the parser.
class TFakeHeaderReader : public IStoredHeaderReader {
public:
    TFakeHeaderReader() { SetStoredHeaderReader(this); }
    ~TFakeHeaderReader() override { SetStoredHeaderReader(nullptr); }

    size_t ReadHeaders(std::string_view text, TStoredHeaders& h) override
    {
        ++Calls;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t eol = text.find('\n', pos);
            const size_t next = eol == std::string_view::npos ? text.size() : eol + 1;
            std::string_view line = text.substr(pos, next - pos);
            pos = next;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.remove_suffix(1);
            if (line.empty())
                break;
            const size_t colon = line.find(": ");
            if (colon == std::string_view::npos)
                continue;
            const std::string_view name = line.substr(0, colon);
            const std::string value(line.substr(colon + 2));
            if (name == "Subject")
                h.Subject = value;
            else if (name == "From")
                ParseAddress(value, h.FromName, h.FromAddress);
            else if (name == "To")
                ParseAddress(value, h.ToName, h.ToAddress);
            else if (name == "Message-ID")
                h.MessageId = value;
            else if (name == "Newsgroups")
                h.Newsgroups = value;
            else if (name == "Followup-To")
                h.FollowupTo = value;
            else if (name == "References")
                h.References = value;
            else if (name == "X-ID")
                h.XID = value;
            else if (name == "Lines")
                h.Lines = std::atoi(value.c_str());
            else if (name == "X-Status")
                h.XStatus = std::atoi(value.c_str());
            else if (name == "Date")
                h.Date = ParseArticleDate(value);
        }
        return pos;
    }
    int Calls = 0;
};

// Scores by subject length, so that a test sees which articles were scored.
class TLengthScorer : public IArticleScorer {
public:
    int32_t Score(const TArticle& a) override
    {
        ++Calls;
        return int32_t(a.Subject().size());
    }
    int Calls = 0;
};

inline std::unique_ptr<TArticle> MakeArticle(const TArenaPtr& arena, int32_t number, std::string_view subject,
                                             TDateTime date = 36526.5)
{
    auto a = std::make_unique<TArticle>(arena);
    a->Number = number;
    a->SetSubject(subject);
    a->SetMessageId("<" + std::to_string(number) + "@test.example>");
    a->SetFromName("Poster " + std::to_string(number));
    a->SetFromAddress("p" + std::to_string(number) + "@example.org");
    a->Lines = number % 50;
    a->Date = date;
    return a;
}

inline std::string MessageText(int i)
{
    return "Subject: message " + std::to_string(i) + "\r\nFrom: Poster <p@example.org>\r\n\r\nBody of " +
           std::to_string(i) + "\r\n";
}

} // namespace mbtest

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mbtest {

// Runs Body in a child process and returns its exit code (-signal when killed).
inline int RunInChild(const std::function<int()>& Body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 99;
        try {
            rc = Body();
        } catch (...) {
        }
        ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// In a child: files may grow only to Bytes, so that larger writes fail.
inline void LimitFileSize(rlim_t Bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{Bytes, Bytes};
    ::setrlimit(RLIMIT_FSIZE, &lim);
}

} // namespace mbtest

#include <ostream>
#include <sys/stat.h>
#include <vector>

namespace mbtest {

// A store's two files as they stand when a step of a write reports done
// (through the stage hook): the mailbox size, the index size and the record
// count in the index header (-1 without an index).
struct TStep {
    std::string Stage;
    int64_t BoxSize = 0;
    int64_t IndexSize = 0;
    int32_t Count = -1;
    bool operator==(const TStep&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TStep& s)
{
    return os << s.Stage << " box " << s.BoxSize << " index " << s.IndexSize << " count " << s.Count;
}

// Records a TStep at every stage while it lives.
class TStepRecorder {
public:
    TStepRecorder(std::string Box, std::string Index) : box_(std::move(Box)), index_(std::move(Index))
    {
        self_ = this;
        SetMailboxStageHook(&Hook);
    }
    ~TStepRecorder()
    {
        SetMailboxStageHook(nullptr);
        self_ = nullptr;
    }
    TStepRecorder(const TStepRecorder&) = delete;
    TStepRecorder& operator=(const TStepRecorder&) = delete;

    std::vector<TStep> Steps;

private:
    static int64_t SizeOf(const std::string& path)
    {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
    }
    static void Hook(std::string_view stage)
    {
        TStep s{std::string(stage), SizeOf(self_->box_), SizeOf(self_->index_), -1};
        const std::string index = ReadFile(self_->index_);
        if (index.size() >= 8)
            s.Count = int32_t(uint8_t(index[4]) | uint8_t(index[5]) << 8 | uint8_t(index[6]) << 16 |
                              uint32_t(uint8_t(index[7])) << 24);
        self_->Steps.push_back(s);
    }
    static inline TStepRecorder* self_ = nullptr;
    std::string box_, index_;
};

} // namespace mbtest
