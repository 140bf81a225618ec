// Matching speed of the regular-expression wrapper on header-sized subjects,
// compiled with and without JIT.
#include "model/Perlre.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Subjects()
{
    std::vector<std::string> s;
    for (int i = 0; i < 1000; ++i)
        s.push_back("Re: [ANN] release " + std::to_string(i) + " of the widget toolkit (part " +
                    std::to_string(i % 7) + "/7) - yEnc");
    return s;
}

// Times successful searches only: each subject holds "widget" followed by a part number, as i = 8
// gives "(part 1/7)". The argument, 0 or 1, switches JIT, and compiling stays outside the loop.
void BM_Match(benchmark::State& state)
{
    TPerlre re(state.range(0) != 0, PCRE_CASELESS);
    re.Compile("widget.*\\(part [0-9]+/[0-9]+\\)");
    auto subjects = Subjects();
    size_t hits = 0;
    for (auto _ : state)
        for (const auto& s : subjects)
            hits += re.Match(s);
    benchmark::DoNotOptimize(hits);
    // An item is one subject, so the rate is matches per second, 1000 to an iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(subjects.size()));
}
BENCHMARK(BM_Match)->Arg(0)->Arg(1)->ArgNames({"jit"});

} // namespace

BENCHMARK_MAIN();
