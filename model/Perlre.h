#pragma once
// One compiled regular expression (PCRE2, 8-bit, not UTF mode) with the state
// of the last search over one subject text. Every regular expression of the
// program goes through this class.
//
// The subject is the caller's text, used in place and never written into; the
// caller keeps it alive and unchanged while it searches and reads groups.
// Patterns from files meet subjects from servers, so every match runs under
// match, depth and heap limits: a match that hits one counts as no match.
#include "platform/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class EPerlRe : public Exception {
public:
    using Exception::Exception;
};

// Option bits, as the settings and score files store them.
constexpr int PCRE_CASELESS = 0x001;
constexpr int PCRE_MULTILINE = 0x002;
constexpr int PCRE_DOTALL = 0x004;
constexpr int PCRE_EXTENDED = 0x008;
constexpr int PCRE_ANCHORED = 0x010;
constexpr int PCRE_DOLLAR_ENDONLY = 0x020;
constexpr int PCRE_UNGREEDY = 0x200;

class TPerlre {
public:
    TPerlre(bool Study, int Options);
    ~TPerlre();
    TPerlre(const TPerlre&) = delete;
    TPerlre& operator=(const TPerlre&) = delete;

    // The text of the last pattern given to Compile.
    const std::string& Pattern() const { return pattern_; }
    // -1: no search yet or no match; 0: more groups than can be read back
    // (only the whole match is valid); n >= 1: one more than the highest group
    // that took part.
    int MatchCount() const { return matchCount_; }
    int Options = 0;
    bool Study = false;
    bool IsCompiled() const { return code_ != nullptr; }

    void Compile(std::string_view Pattern);
    void CompileCase(std::string_view Pattern, bool CaseSensitive);
    void CompileIfChanged(std::string_view Pattern);

    void SetSubject(std::string_view Subject);
    void Reset();
    void SetOffset(size_t N);
    bool MatchNext();
    bool Match(std::string_view Subject);
    bool Match(std::string&&) = delete; // the subject must outlive the search
    bool MatchFirstLine(std::string_view Subject, bool FirstLineOnly);
    // Compiles with the instance's Options.
    bool MatchPattern(std::string_view Pattern, std::string_view Subject);
    // Compiles with these options for this call only; Options is left alone,
    // so one user of a shared instance never leaves its case rule to the next.
    bool MatchPatternOpt(std::string_view Pattern, std::string_view Subject, int Options);
    void Split(std::string_view Pattern, std::string_view Subject, std::vector<std::string>* List,
               bool Trim);

    // Pos is 1-based in the whole subject; Len 0 for a group that did not take part.
    void GetSubExp(int Index, size_t& Pos, size_t& Len) const;
    void GetSubExpStr(int Index, std::string& S) const;
    std::string GetSubExpStr(int Index) const;
    int GetSubExpCount() const;

    // How many matches, over the whole run, gave up at a limit.
    static uint64_t LimitHits();

private:
    void CompileWith(std::string_view Pattern, int options);
    void Release();

    std::string pattern_;
    int compiledOptions_ = -1;
    void* code_ = nullptr;       // pcre2_code_8
    void* matchData_ = nullptr;  // pcre2_match_data_8
    const char* subject_ = nullptr;
    size_t subjectLen_ = 0;
    size_t base_ = 0; // search base, as an offset into the subject
    size_t next_ = 0; // next position
    int matchCount_ = -1;
};

// Puts a backslash before each of ! $ ( ) * + , - . : = ? [ \ ] ^ { | }.
void EscapeRegex(std::string_view Src, std::string& Dst);
std::string EscapeRegex(std::string_view Src);

// The instance for one-off matches anywhere in the program: studied,
// caseless. Created by InitRegex, before any window exists.
extern TPerlre* SharedRegex;
void InitRegex();
void DoneRegex();
