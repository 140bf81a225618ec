// The header list at its design load: memory per article record for a
// million overview lines, against a record of plain strings; the thread
// score kept up one member at a time and in one update; and the Message-ID
// table over a million keys.
#include "bench/BenchSupport.h"
#include "model/Article.h"
#include "model/Hash.h"
#include "model/Settings.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kArticles = 1000000;

// Overview fields of typical sizes.
struct TFields {
    std::string subject, messageId, name, address, references, newsgroups;
};

// The fields depend on i alone, so both record benchmarks store identical data. For i = 6 the
// references are those of 5 and then 4 (6 % 4 = 2), and newsgroups is filled because 6 divides by
// 3. The lowest number referenced is i - i % 4, so it can't go below zero.
TFields FieldsFor(int i)
{
    TFields f;
    f.subject = "Re: [ANN] release " + std::to_string(i % 5000) + " of the widget toolkit";
    f.messageId = "<" + std::to_string(i) + ".a1b2c3d4@news.example.net>";
    f.name = "Poster " + std::to_string(i % 997);
    f.address = "poster" + std::to_string(i % 997) + "@example.org";
    for (int r = 0; r < i % 4; ++r)
        f.references += (r ? " <" : "<") + std::to_string(i - r - 1) + ".a1b2c3d4@news.example.net>";
    if (i % 3 == 0)
        f.newsgroups = "comp.misc:" + std::to_string(i) + " alt.test:" + std::to_string(i);
    return f;
}

// What a record of plain strings costs, for comparison.
struct TPlainArticle {
    virtual ~TPlainArticle() = default;
    int32_t Score = 0;
    uint16_t Flags = 0;
    std::string Subject;
    int32_t ListIndex = -1, Row = -1, Depth = 0, Number = 0;
    std::string Newsgroups, MessageId, FromName, FromAddress, References, ParentId;
    void* Thread = nullptr;
    int32_t PartNumber = -1, QueuePos = -1;
    uint8_t MultipartState = 0;
    int32_t BodyOffset = -1, Lines = 0, Bytes = 0;
    double Date = 0;
};

void BM_MillionArticles(benchmark::State& state)
{
    // Built before the first heap reading, so this input data is not counted as part of the
    // records.
    std::vector<TFields> fields;
    fields.reserve(kArticles);
    for (int i = 0; i < kArticles; ++i)
        fields.push_back(FieldsFor(i));
    size_t perRecord = 0, stringBytes = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        {
            // Created after the reading in before, so what the arena takes from the heap counts
            // towards the records. It is declared ahead of list, so the articles are destroyed
            // first.
            TArenaPtr arena = TArenaPtr::Create();
            std::vector<std::unique_ptr<TArticle>> list;
            list.reserve(kArticles);
            for (int i = 0; i < kArticles; ++i) {
                const TFields& f = fields[size_t(i)];
                auto a = std::make_unique<TArticle>(arena);
                a->Number = i;
                a->SetSubject(f.subject);
                a->SetFromName(f.name);
                a->SetFromAddress(f.address);
                a->SetMessageId(f.messageId);
                a->SetReferences(f.references);
                const std::string_view refs = a->References();
                // The last '<' starts the last reference, which becomes the parent: for i = 6 that
                // is the ID of article 4. With no references rfind gives npos and no parent is
                // set.
                const size_t last = refs.rfind('<');
                if (last != std::string_view::npos)
                    a->SetParentId(refs.substr(last));
                a->SetNewsgroups(f.newsgroups);
                list.push_back(std::move(a));
            }
            // Must be read while list and arena are still alive, as the closing brace releases
            // them. The figure includes the list's own pointer array, and integer division drops
            // the fraction of a byte.
            perRecord = (HeapInUse() - before) / kArticles;
            stringBytes = arena->BytesStored() / kArticles;
            benchmark::DoNotOptimize(list.data());
        }
    }
    state.counters["bytes_per_record"] = double(perRecord);
    state.counters["string_bytes_per_record"] = double(stringBytes);
    state.counters["sizeof_TArticle"] = double(sizeof(TArticle));
    state.SetItemsProcessed(int64_t(state.iterations()) * kArticles);
}
BENCHMARK(BM_MillionArticles)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MillionPlainArticles(benchmark::State& state)
{
    std::vector<TFields> fields;
    fields.reserve(kArticles);
    for (int i = 0; i < kArticles; ++i)
        fields.push_back(FieldsFor(i));
    size_t perRecord = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        // Lives inside the loop body, so the records are freed before another pass takes its
        // starting reading.
        std::vector<std::unique_ptr<TPlainArticle>> list;
        list.reserve(kArticles);
        for (int i = 0; i < kArticles; ++i) {
            const TFields& f = fields[size_t(i)];
            auto a = std::make_unique<TPlainArticle>();
            a->Number = i;
            a->Subject = f.subject;
            a->FromName = f.name;
            a->FromAddress = f.address;
            a->MessageId = f.messageId;
            a->References = f.references;
            // Same parent rule as in BM_MillionArticles, but substr makes a separate string here,
            // so the parent ID is stored a second time.
            const size_t last = a->References.rfind('<');
            if (last != std::string::npos)
                a->ParentId = a->References.substr(last);
            a->Newsgroups = f.newsgroups;
            list.push_back(std::move(a));
        }
        perRecord = (HeapInUse() - before) / kArticles;
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["bytes_per_record"] = double(perRecord);
    state.SetItemsProcessed(int64_t(state.iterations()) * kArticles);
}
BENCHMARK(BM_MillionPlainArticles)->Unit(benchmark::kMillisecond)->Iterations(1);

// Members join one thread and are scored as they join, as threading does.
void BM_ThreadJoin(benchmark::State& state)
{
    const auto members = int(state.range(0));
    const bool batched = state.range(1) != 0;
    // Settings is shared by the whole program, and this value stays set after the benchmark ends.
    Settings.ThreadScoreOpt = 1;
    // The articles are made once outside the timed loop and reused by every pass; the thread is
    // made anew each time.
    TArenaPtr arena = TArenaPtr::Create();
    std::vector<std::unique_ptr<TArticle>> list;
    for (int i = 0; i < members; ++i)
        list.push_back(std::make_unique<TArticle>(arena));
    for (auto _ : state) {
        TAThread t(arena);
        if (batched)
            t.BeginUpdate();
        for (int i = 0; i < members; ++i) {
            t.AddMember(list[size_t(i)].get());
            // Scored after joining, so the change happens while the article is already a member.
            // The scores cycle from -3 to 3 and sum to zero over seven members.
            list[size_t(i)]->SetScore(i % 7 - 3);
        }
        if (batched)
            t.EndUpdate();
        // Read after EndUpdate, so the batched run is measured with its update finished.
        benchmark::DoNotOptimize(t.Score());
        // The articles outlive t, so a Thread pointer kept from this pass would refer to a
        // destroyed thread in the next one.
        for (auto& a : list)
            a->Thread = nullptr;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * members);
}
// Six runs: three sizes, each with and without batching. Each size is four times the one before,
// so a time that grows much more than fourfold shows a cost above linear.
BENCHMARK(BM_ThreadJoin)
    ->ArgsProduct({{1000, 4000, 16000}, {0, 1}})
    ->ArgNames({"members", "batched"})
    ->Unit(benchmark::kMillisecond);

void BM_MessageIdTable(benchmark::State& state)
{
    std::vector<std::string> ids;
    ids.reserve(kArticles);
    for (int i = 0; i < kArticles; ++i)
        ids.push_back(FieldsFor(i).messageId);
    // Every key maps to this one address; its value is not used, it just has to be non-null for
    // Find's result to count as a hit.
    int dummy = 0;
    size_t found = 0;
    for (auto _ : state) {
        // Building, filling, searching and destroying the table all fall within the timed pass.
        THash<int> h;
        h.SetSize(kArticles);
        for (const auto& id : ids)
            h.Add(id, &dummy);
        for (const auto& id : ids)
            found += h.Find(id) != nullptr;
    }
    benchmark::DoNotOptimize(found);
    // A key counts as one item although it is both added and looked up, so the rate covers the
    // pair.
    state.SetItemsProcessed(int64_t(state.iterations()) * kArticles);
}
BENCHMARK(BM_MessageIdTable)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
