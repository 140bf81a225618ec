// The texts the scorer takes as needed by every match of a pattern: whenever
// the pattern matches a text, each of them is in that text, or the scorer
// would skip a search that finds something.
#include "FuzzSupport.h"

#include "model/Perlre.h"
#include "scoring/ScoreMatcher.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size, 4096))
        return 0;
    TFuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    int options = 0;
    for (int bit : {PCRE_CASELESS, PCRE_MULTILINE, PCRE_DOTALL, PCRE_EXTENDED, PCRE_UNGREEDY})
        if (flags & bit)
            options |= bit;
    // The pattern, a NUL, then the text.
    const std::string_view rest = in.Rest();
    const size_t cut = rest.find('\0');
    if (cut == std::string_view::npos)
        return 0;
    const std::string_view pattern = rest.substr(0, cut), text = rest.substr(cut + 1);
    TPerlre re(true, options);
    try {
        re.Compile(pattern);
    } catch (const Exception&) {
        return 0; // the score file reports it
    }
    std::vector<std::string> needed;
    RequiredLiterals(pattern, options, needed);
    if (needed.empty() || !re.Match(text))
        return 0;
    for (const std::string& lit : needed)
        if (!FindLiteral(text, lit, (options & PCRE_CASELESS) != 0))
            std::abort();
    return 0;
}
