#pragma once
// The regular-expression tester's routine: one matcher, studied and
// caseless unless Match case is on, and the test's result as texts.
#include "model/Perlre.h"

#include <string>
#include <string_view>
#include <vector>

struct TRegexTestOutput {
    bool Compiled = false; // false: Result is the compiler's message
    std::string Result;    // "** Match **", "No match" or the error
    std::vector<std::string> Groups; // the whole match, then each group
};

class TRegexTester {
public:
    TRegexTester() : re_(true, PCRE_CASELESS) {}
    TRegexTestOutput Test(std::string_view Pattern, std::string_view Subject, bool MatchCase);

private:
    TPerlre re_;
    std::string subject_; // the matcher reads it in place
};
