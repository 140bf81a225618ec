// Scoring as it runs on every downloaded header: a score file and one
// article's fields, both from the input. The fast evaluation (literal sets,
// required texts, thread-rule tokens, skipped rules) must give the score
// that matching every test with its own pattern gives.
#include "FuzzSupport.h"

#include "scoring/ScoreEval.h"
#include "scoring/ScoreFile.h"
#include "tests/scoring/PlainScore.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size, 16384))
        return 0;
    TFuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    const int32_t lines = in.Byte();
    // The score file, then subject, name, address, Message-ID, References
    // and Xref, each ended by a NUL.
    std::vector<std::string_view> parts;
    std::string_view rest = in.Rest();
    for (size_t cut; parts.size() < 7 && (cut = rest.find('\0')) != std::string_view::npos;) {
        parts.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
    if (parts.empty())
        return 0;
    parts.resize(7);
    std::string path = FuzzFile("score.ini", parts[0]);
    TScoreSectionList sections;
    if (!LoadScoreFile(sections, path))
        return 0;
    TSelectedSections selected;
    SelectSections(flags & 1 ? "comp.lang.c" : "alt.binaries.test", sections, selected);
    TScoreFields f;
    f.Subject = parts[1];
    f.FromName = parts[2];
    f.FromAddress = parts[3];
    f.MessageId = parts[4];
    f.References = parts[5];
    f.XRef = parts[6];
    f.Lines = lines;
    if (GetScore(selected, f) != PlainScore(selected, f))
        std::abort();
    RemoveFuzzFile("score.bak");
    return 0;
}
