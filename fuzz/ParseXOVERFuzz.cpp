// Overview lines as the articles window receives them: in chunks cut
// anywhere, dot-stuffed, with the "." line and whatever follows it. The
// records must not depend on where the text was cut, and only numbers of
// the run being received may come in, each once.
#include "FuzzSupport.h"

#include "articles/ArticlesWindowModel.h"
#include "tests/articles/DescribeArticle.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

struct TResult {
    std::vector<std::string> Records;
    std::string Tail;
    bool Eof = false;
};

TResult Parse(std::string_view text, int32_t first, int32_t last, uint32_t seed)
{
    TArticlesWindowModel model; // no window: the checks stand as the settings start them
    model.SetPlonker(nullptr);
    model.SetScoreSections(nullptr);
    TGroupState& group = model.PrepareState();
    group.GroupCopy->Name = "alt.test";
    group.GroupCopy->Low = first;
    group.GroupCopy->High = last;
    const int64_t size = int64_t(last) - first + 1;
    for (TBitSet* s : {&group.ReadSet, &group.KeptSet, &group.PresentSet, &group.KilledSet})
        s->SetSize(size);
    model.Download().SetReceivingRun(first, last);
    const TRunOptions options = model.Download().ReadRunOptions();
    TResult r;
    std::string pending;
    size_t at = 0;
    uint32_t state = seed | 1;
    while (!r.Eof && at < text.size()) {
        size_t n = text.size() - at;
        if (seed != 0) { // seed 0: the whole text at once
            state = state * 1103515245u + 12345u;
            n = std::min<size_t>(n, 1 + (state >> 16) % 97);
        }
        pending.append(text.substr(at, n));
        at += n;
        std::string rest(model.Download().ParseXOVER(pending, r.Eof, options));
        pending.swap(rest);
    }
    r.Tail = pending + std::string(text.substr(at));
    std::set<int32_t> numbers;
    for (const auto& a : model.Lists().Articles) {
        if (a->Number < first || a->Number > last || !numbers.insert(a->Number).second)
            std::abort(); // a number outside the run, or twice
        r.Records.push_back(DescribeArticle(*a));
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size))
        return 0;
    TFuzzInput in(data, size);
    uint8_t flags = in.Byte();
    int32_t first = 1 + int32_t(in.U32() % 100000);
    int32_t span = int32_t(in.U32() % 4096);
    if (flags & 1)
        first = INT32_MAX - span; // the top of the numbers
    const int32_t last = first + span;
    std::string_view text = in.Rest();
    TResult whole = Parse(text, first, last, 0);
    TResult chunked = Parse(text, first, last, uint32_t(size) * 2654435761u + 2);
    if (whole.Records != chunked.Records || whole.Eof != chunked.Eof || whole.Tail != chunked.Tail)
        std::abort(); // the result depends on where the text was cut
    return 0;
}
