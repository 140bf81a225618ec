// score.ini as the user or another program left it: sections, rules, tests
// with their patterns, expiry dates that delete rules from the file.
#include "FuzzSupport.h"

#include "scoring/ScoreFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size))
        return 0;
    TFuzzInput in(data, size);
    Settings.ExpiredScoreOpt = in.Byte() & 1;
    std::string path = FuzzFile("score.ini", in.Rest());
    TScoreSectionList sections;
    bool loaded = LoadScoreFile(sections, path);
    if (!loaded && sections.Count() != 0)
        std::abort(); // a failed load leaves an empty list
    // What the load wrote back (expired rules gone) loads the same way.
    TScoreSectionList again;
    LoadScoreFile(again, path);
    RemoveFuzzFile("score.bak");
    return 0;
}
