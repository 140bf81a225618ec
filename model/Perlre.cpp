/*
 * Compiles patterns with PCRE2 and steps through the matches in a caller's text. CompileWith does
 * all compiling and records pattern and options, so that repeated requests can reuse the code.
 * MatchNext runs one search from next_, then sets base_, the match count and the new next_; the
 * group readers add base_ to the offsets left in the match data. A pattern must be compiled before
 * a search. The match context and its JIT stack are shared by all instances.
 */
#include "model/Perlre.h"

#include "model/TextUtils.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

TPerlre* SharedRegex = nullptr;

namespace {

// A match that sets a group above 13 makes pcre2_match return 0, which MatchNext stores as the
// match count.
constexpr uint32_t kPairs = 14; // the whole match and groups 1..13
constexpr uint32_t kDepthLimit = 250000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;

uint64_t limitHits = 0;

// The stored bits are not PCRE2's own: 0x008 means extended here but caseless there, so each is
// translated and unknown bits are dropped.
uint32_t MapOptions(int options)
{
    uint32_t o = 0;
    if (options & PCRE_CASELESS)
        o |= PCRE2_CASELESS;
    if (options & PCRE_MULTILINE)
        o |= PCRE2_MULTILINE;
    if (options & PCRE_DOTALL)
        o |= PCRE2_DOTALL;
    if (options & PCRE_EXTENDED)
        o |= PCRE2_EXTENDED;
    if (options & PCRE_ANCHORED)
        o |= PCRE2_ANCHORED;
    if (options & PCRE_DOLLAR_ENDONLY)
        o |= PCRE2_DOLLAR_ENDONLY;
    if (options & PCRE_UNGREEDY)
        o |= PCRE2_UNGREEDY;
    return o;
}

pcre2_compile_context* CompileContext()
{
    static pcre2_compile_context* ctx = [] {
        auto* c = pcre2_compile_context_create(nullptr);
        // Score files written for the older library use escapes such as "\y"
        // meaning the letter itself.
        pcre2_set_compile_extra_options(c, PCRE2_EXTRA_BAD_ESCAPE_IS_LITERAL);
        return c;
    }();
    return ctx;
}

pcre2_match_context* MatchContext(size_t subjectLen)
{
    // This one stack, growing from 32 KiB to at most 4 MiB, serves the JIT code of every instance.
    // PCRE2 allows it one match at a time, so two threads must not search at once, even with
    // separate instances.
    static pcre2_jit_stack* jitStack = pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr);
    static pcre2_match_context* ctx = [] {
        auto* c = pcre2_match_context_create(nullptr);
        pcre2_set_depth_limit(c, kDepthLimit);
        pcre2_set_heap_limit(c, kHeapLimitKiB);
        if (jitStack)
            pcre2_jit_stack_assign(c, nullptr, jitStack);
        return c;
    }();
    // The step budget grows with the subject, so a long text can be searched
    // while a hostile pattern still costs bounded time per byte.
    uint64_t limit = std::clamp<uint64_t>(uint64_t(subjectLen) * 200, 1000000, 100000000);
    // Set anew before each match because the context is shared: 1,000 bytes get the minimum of
    // 1,000,000 steps, 20,000 bytes get 4,000,000, and from 500,000 bytes on the maximum holds.
    pcre2_set_match_limit(ctx, uint32_t(limit));
    return ctx;
}

std::string ErrorText(int code)
{
    PCRE2_UCHAR buf[256];
    int n = pcre2_get_error_message(code, buf, sizeof buf);
    if (n < 0)
        return "unknown error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buf), size_t(n));
}


} // namespace

TPerlre::TPerlre(bool study, int options) : Options(options), Study(study)
{
    matchData_ = pcre2_match_data_create(kPairs, nullptr);
    Reset();
}

TPerlre::~TPerlre()
{
    Release();
    pcre2_match_data_free(static_cast<pcre2_match_data*>(matchData_));
}

void TPerlre::Release()
{
    pcre2_code_free(static_cast<pcre2_code*>(code_));
    code_ = nullptr;
    compiledOptions_ = -1;
}

void TPerlre::CompileWith(std::string_view pattern, int options)
{
    // If the compile fails, pattern_ names the failed text while code_ is null; the reuse tests
    // check code_ first and so compile again.
    pattern_ = std::string(pattern);
    Release();
    int err = 0;
    PCRE2_SIZE errOffset = 0;
    auto* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                               MapOptions(options), &err, &errOffset, CompileContext());
    if (!code)
        throw EPerlRe("Perlre: " + ErrorText(err));
    code_ = code;
    compiledOptions_ = options;
    // Groups of an earlier search belong to the old pattern. The subject is kept and is searched
    // from its start again.
    Reset();
    // JIT in place of the old study step; without JIT the interpreter runs.
    if (Study)
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
}

void TPerlre::Compile(std::string_view pattern)
{
    CompileWith(pattern, Options);
}

// The case rule stays in Options and so also governs later compiles that use them.
void TPerlre::CompileCase(std::string_view pattern, bool caseSensitive)
{
    if (caseSensitive)
        Options &= ~PCRE_CASELESS;
    else
        Options |= PCRE_CASELESS;
    Compile(pattern);
}

void TPerlre::CompileIfChanged(std::string_view pattern)
{
    // Options is public and may change between calls, so the same text alone does not prove that
    // the compiled code still fits.
    if (code_ && pattern == pattern_ && compiledOptions_ == Options)
        return;
    Compile(pattern);
}

void TPerlre::SetSubject(std::string_view subject)
{
    subject_ = subject.data();
    subjectLen_ = subject.size();
    Reset();
}

void TPerlre::Reset()
{
    base_ = next_ = 0;
    matchCount_ = -1;
}

void TPerlre::SetOffset(size_t n)
{
    // An offset equal to the length is allowed; an empty match is still possible there.
    if (n > subjectLen_)
        throw EPerlRe("Perlre: offset out of range in SetOffset");
    base_ = next_ = n;
    matchCount_ = -1;
}

bool TPerlre::MatchNext()
{
    if (!code_)
        throw EPerlRe("Perlre: no regex defined");
    // An empty match at the end of the subject leaves next_ one past it; this test then ends the
    // caller's loop.
    if (next_ > subjectLen_) {
        matchCount_ = -1;
        return false;
    }
    // PCRE2 gets the text from base_ on as if it began there, so ^ matches at base_ and a
    // lookbehind cannot see what lies before it.
    base_ = next_;
    static const char kEmpty[1] = {0};
    const char* start = subject_ ? subject_ + base_ : kEmpty;
    size_t len = subjectLen_ - base_;
    auto* md = static_cast<pcre2_match_data*>(matchData_);
    int rc = pcre2_match(static_cast<pcre2_code*>(code_), reinterpret_cast<PCRE2_SPTR>(start), len,
                         0, 0, md, MatchContext(len));
    if (rc < 0) {
        if (rc != PCRE2_ERROR_NOMATCH && rc != PCRE2_ERROR_PARTIAL)
            ++limitHits; // limits, JIT stack, heap: treated as no match
        matchCount_ = -1;
        return false;
    }
    matchCount_ = rc;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    next_ = base_ + ov[1];
    // Without this step an empty match would be found at the same place forever. With "x*" on "ab"
    // the searches start at 0, 1 and 2, and then next_ is 3 and the loop ends.
    if (ov[1] == ov[0])
        ++next_;
    return true;
}

bool TPerlre::Match(std::string_view subject)
{
    SetSubject(subject);
    return MatchNext();
}

bool TPerlre::MatchFirstLine(std::string_view subject, bool firstLineOnly)
{
    if (firstLineOnly) {
        // Only a CR ends the line; a lone LF stays part of the subject.
        auto cr = subject.find('\r');
        if (cr != std::string_view::npos)
            subject = subject.substr(0, cr);
    }
    return Match(subject);
}

bool TPerlre::MatchPattern(std::string_view pattern, std::string_view subject)
{
    return MatchPatternOpt(pattern, subject, Options);
}

// The code compiled here stays in place with its own options, so a later CompileIfChanged compiles
// again if Options differ.
bool TPerlre::MatchPatternOpt(std::string_view pattern, std::string_view subject, int options)
{
    // The same pattern with the same options needs no new compile.
    if (!(code_ && pattern == pattern_ && compiledOptions_ == options))
        CompileWith(pattern, options);
    return Match(subject);
}

// Appends to the list without clearing it. Splitting "a,,b," at "," adds "a", an empty string and
// "b": empty pieces before a match are kept, an empty rest is not.
void TPerlre::Split(std::string_view pattern, std::string_view subject, std::vector<std::string>* list,
                    bool trim)
{
    if (!list)
        throw EPerlRe("Perlre: undefined TStrings in split");
    Compile(pattern);
    SetSubject(subject);
    size_t pieceStart = 0;
    auto* md = static_cast<pcre2_match_data*>(matchData_);
    while (MatchNext()) {
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        size_t mStart = base_ + ov[0];
        size_t mEnd = base_ + ov[1];
        std::string_view piece = subject.substr(pieceStart, mStart >= pieceStart ? mStart - pieceStart : 0);
        list->emplace_back(trim ? TrimBlankAndControl(piece) : piece);
        pieceStart = mEnd;
    }
    std::string_view rest = pieceStart <= subject.size() ? subject.substr(pieceStart) : std::string_view();
    if (trim)
        rest = TrimBlankAndControl(rest);
    if (!rest.empty())
        list->emplace_back(rest);
}

void TPerlre::GetSubExp(int index, size_t& pos, size_t& len) const
{
    if (matchCount_ < 0)
        throw EPerlRe("Perlre: GetSubExp without match");
    if (index < 0 || index > matchCount_)
        throw EPerlRe("Perlre: index out of range in GetSubExp");
    pos = 0;
    len = 0;
    // An index equal to the count gives an empty result instead of an exception, so a loop may run
    // up to and including GetSubExpCount.
    if (matchCount_ >= 1 && index == matchCount_)
        return; // names no pair of this match
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(matchData_));
    PCRE2_SIZE s = ov[2 * index], e = ov[2 * index + 1];
    // A group in a branch not taken is unset, such as group 1 of "(a)|(b)" on "b".
    if (s == PCRE2_UNSET || e == PCRE2_UNSET || e < s)
        return;
    // With base_ 4 and a group at 2 to 5 of the searched part, pos is 7 and len 3.
    pos = base_ + s + 1;
    len = e - s;
}

void TPerlre::GetSubExpStr(int index, std::string& s) const
{
    size_t pos, len;
    GetSubExp(index, pos, len);
    // An absent group has pos 0, for which pos - 1 below would wrap around.
    if (len == 0 || !subject_)
        s.clear();
    else
        s.assign(subject_ + pos - 1, len);
}

std::string TPerlre::GetSubExpStr(int index) const
{
    std::string s;
    GetSubExpStr(index, s);
    return s;
}

int TPerlre::GetSubExpCount() const
{
    if (matchCount_ < 0)
        throw EPerlRe("Perlre: GetSubExpCount without match");
    return matchCount_;
}

uint64_t TPerlre::LimitHits()
{
    return limitHits;
}

void EscapeRegex(std::string_view src, std::string& dst)
{
    static constexpr std::string_view kSpecial = "!$()*+,-.:=?[\\]^{|}";
    // Cleared before src is read, so src must not be a view of dst.
    dst.clear();
    dst.reserve(src.size() * 2);
    for (char c : src) {
        if (kSpecial.find(c) != std::string_view::npos)
            dst += '\\';
        dst += c;
    }
}

std::string EscapeRegex(std::string_view src)
{
    std::string d;
    EscapeRegex(src, d);
    return d;
}

void InitRegex()
{
    if (!SharedRegex)
        SharedRegex = new TPerlre(true, PCRE_CASELESS);
}

void DoneRegex()
{
    delete SharedRegex;
    SharedRegex = nullptr;
}
