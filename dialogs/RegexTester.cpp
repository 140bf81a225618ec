/*
 * Compiles a pattern, matches it against a subject and reports the outcome as texts, ending early
 * on a compile error or a failed match.
 */
#include "dialogs/RegexTester.h"

TRegexTestOutput TRegexTester::Test(std::string_view Pattern, std::string_view Subject, bool MatchCase)
{
    TRegexTestOutput out;
    try {
        re_.CompileCase(Pattern, MatchCase);
    } catch (const EPerlRe& e) {
        out.Result = e.Message();
        return out;
    }
    out.Compiled = true;
    subject_.assign(Subject);
    if (!re_.Match(std::string_view(subject_))) {
        out.Result = "No match";
        return out;
    }
    out.Result = "** Match **";
    // Index 0 is the whole match, hence the "<=": two groups give three texts.
    for (int i = 0; i <= re_.GetSubExpCount(); ++i)
        out.Groups.push_back(re_.GetSubExpStr(i));
    return out;
}
