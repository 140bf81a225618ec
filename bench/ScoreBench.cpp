// Scoring a million articles against a score file of 200 rules of the kinds
// real files hold: hand-written subject and author patterns, line limits, a
// few cross-post rules, and the many kill-thread and watch-thread rules the
// add-score dialog piles up (literal Message-IDs in References and
// Message-ID tests). GetScore is timed beside a plain loop that runs the
// same compiled PCRE2 patterns over the same fields in the same rule order;
// it must take at most 1.5 times as long, and both must give the same scores.
#include "model/Article.h"
#include "model/Perlre.h"
#include "scoring/ScoreEval.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Read once, before main starts. The variable must hold a positive number: std::stoul throws on
// text that is not a number, and with no articles MakeScoreFile would have no ids to pick from.
const size_t kArticles = std::getenv("DOVRA_BENCH_ARTICLES") ? std::stoul(std::getenv("DOVRA_BENCH_ARTICLES")) : 1000000;
constexpr const char* kGroup = "alt.test";

// The articles are built on the arena, which is declared first and so would be destroyed after
// them. The selection hands out pointers to sections, so the two are kept together.
struct TData {
    TArenaPtr arena = TArenaPtr::Create();
    std::vector<std::unique_ptr<TArticle>> articles;
    std::string scoreFile;
    TScoreSectionList sections;
    TSelectedSections selected;
    int rules = 0;
};

// Takes one draw from the generator and writes its lowest four bits first: 0x1a3 with three digits
// gives "3a1". Past 16 digits the value is used up and zeros follow.
std::string Hex(std::mt19937_64& rng, int digits)
{
    static const char* h = "0123456789abcdef";
    std::string s;
    uint64_t v = rng();
    for (int i = 0; i < digits; ++i, v >>= 4)
        s += h[v & 15];
    return s;
}

// Articles in threads, posters from a pool, subjects from a vocabulary.
void MakeArticles(TData& d, std::vector<std::string>& tops, std::vector<std::string>& ids)
{
    std::mt19937_64 rng(42);
    static const char* words[] = {"widget", "release", "help", "question", "linux", "news",
                                  "reader", "problem", "solved", "update", "patch", "build",
                                  "server", "client", "offer", "cheap", "sale", "meeting"};
    static const char* hosts[] = {"news.example.com", "mail.example.org", "host.invalid",
                                  "aol.com", "posting.google.com"};
    std::vector<std::string> names, addresses;
    for (int i = 0; i < 5000; ++i) {
        // Every seventh poster, 715 of the 5000, gets the name that the "^SPAM King" rule looks
        // for.
        names.push_back(std::string(i % 7 ? "Poster " : "SPAM King ") + std::to_string(i));
        addresses.push_back("user" + std::to_string(i) + "@" + hosts[i % 5]);
    }
    struct TThread {
        std::string refs; // the References of a reply to its last article
        std::string subject;
    };
    std::vector<TThread> threads;
    d.articles.reserve(kArticles);
    for (size_t n = 0; n < kArticles; ++n) {
        auto a = std::make_unique<TArticle>(d.arena);
        // The article's index is part of the id, so ids stay unique even if the random digits
        // repeat.
        std::string id = "<" + Hex(rng, 12) + "." + std::to_string(n) + "@" + hosts[n % 5] + ">";
        std::string subject, refs;
        if (threads.empty() || rng() % 3 == 0) {
            subject = std::string(rng() % 9 == 0 ? "[ANN] " : "") + words[rng() % 18] + " " +
                      words[rng() % 18] + " " + words[rng() % 18];
            if (rng() % 11 == 0)
                subject += " (part " + std::to_string(rng() % 9 + 1) + "/9)";
            // A new thread's References is its own top id, which is what a direct reply to it must
            // carry.
            threads.push_back({id, subject});
            tops.push_back(id);
            // Drops the oldest thousand in one go, so the shift of the vector is paid once per
            // thousand new threads. Dropped threads get no more replies, though their ids stay in
            // tops and ids.
            if (threads.size() > 4000)
                threads.erase(threads.begin(), threads.begin() + 1000);
        } else {
            TThread& t = threads[rng() % threads.size()];
            // Copied before the thread can grow below, so that an article never lists its own id
            // in its References.
            refs = t.refs;
            subject = "Re: " + t.subject;
            // The thread grows a level now and then, up to a realistic length.
            if (rng() % 4 == 0 && std::count(t.refs.begin(), t.refs.end(), '<') < 8)
                t.refs += " " + id;
        }
        ids.push_back(id);
        // One index for both name and address, so a poster keeps the same pair in all articles.
        size_t p = rng() % names.size();
        a->SetSubject(subject);
        a->SetFromName(names[p]);
        a->SetFromAddress(addresses[p]);
        a->SetMessageId(id);
        a->SetReferences(refs);
        // About one article in five has text for the XRef rules to find; TPlain::Score reads this
        // field for them.
        a->SetNewsgroups(rng() % 5 == 0 ? "misc.test:" + std::to_string(n) : "");
        a->Lines = int32_t(rng() % 1500 + 1);
        d.articles.push_back(std::move(a));
    }
}

void MakeScoreFile(TData& d, const std::vector<std::string>& tops, const std::vector<std::string>& ids)
{
    std::mt19937_64 rng(7);
    std::string f;
    // The caller's score text follows "Score:" directly, so " 20" gives "Score: 20" and ": 15"
    // gives "Score:: 15", the form for a rule where one passing test is enough. The count kept
    // here ends the fill loop below and is printed by main.
    auto rule = [&](const std::string& score, std::initializer_list<std::string> tests) {
        f += "    Score:" + score + "\r\n";
        for (const auto& t : tests)
            f += "        " + t + "\r\n";
        ++d.rules;
    };
    f += "[alt\\.]\r\n";
    rule(" 20", {"Subject: ^\\[ANN\\]"});
    rule(" -30", {"Subject: \\(part [0-9]+/[0-9]+\\)"});
    rule(" -50", {"Subject: (cheap|sale|offer).*(cheap|sale|offer)"});
    rule(": 15", {"Subject: linux", "Subject: widget"});
    rule(" 5", {"Subject: ^Re: ", "~Lines: 3"});
    rule(" -200", {"From: ^SPAM King"});
    rule(" -10", {"From: @aol\\.com$"});
    rule(" -40", {"Lines: 1000"});
    rule(" -5", {"~Lines: 5"});
    rule(" -100", {"XRef: misc\\.test"});
    // Like the other two section headers, this one has to cover kGroup, or its rules would be
    // counted but not run.
    f += "[~^comp\\.]\r\n";
    static const char* words[] = {"widget", "release", "help", "question", "linux", "news",
                                  "reader", "problem", "solved", "update", "patch", "build",
                                  "server", "client", "offer", "cheap", "sale", "meeting"};
    for (int i = 0; i < 12; ++i)
        rule(" " + std::to_string(int(rng() % 200) - 100),
             {std::string("Subject") + (i % 3 ? ": " : "= ") + words[rng() % 18] + " " + words[rng() % 18]});
    for (int i = 0; i < 6; ++i)
        rule(" " + std::to_string(int(rng() % 100) - 50), {"Subject: " + std::string(words[rng() % 18]) +
                                                            "|" + words[rng() % 18]});
    // The "@" closes the number, so the pattern for user12 does not match user123.
    for (int i = 0; i < 10; ++i)
        rule(" -60", {"From: " + EscapeRegex("user" + std::to_string(rng() % 5000) + "@")});
    // The "$" does the same for names. A multiple of 7 names no "Poster", so a rule such as
    // "Poster 14$" is tried on the articles and finds nothing.
    for (int i = 0; i < 6; ++i)
        rule(" 30", {"From: Poster " + std::to_string(rng() % 5000) + "$"});
    rule(" -25", {"Lines: 1400", "From: example\\.org"});
    rule(" 3", {"~Subject: ^Re:"});
    rule(": 8", {"Subject: ^\\[ANN\\]", "From: google\\.com$"});
    rule(" 2", {"Subject: ^Re: "});
    rule(" -15", {"XRef: misc\\.test", "Lines: 800"});
    f += "[^alt\\.test$]\r\n";
    // Thread rules as the dialog's presets write them, each with its comment.
    while (d.rules < 200) {
        bool kill = d.rules % 7 != 0;
        const std::string& top = tops[rng() % tops.size()];
        const std::string& id = ids[rng() % ids.size()];
        f += "\r\n    % generated by Dovra on Fri 01 Mar 2024 10:00:00\r\n";
        // The ids contain dots, so they are escaped to match literally. The thread's top id finds
        // the replies below it, and the other id finds a single article.
        rule(std::string(": ") + (kill ? "-9999" : "9999"),
             {"Expires: 2100-01-01", "References: " + EscapeRegex(top), "Message-ID: " + EscapeRegex(id)});
    }
    d.scoreFile = f;
}

// Made on first use and never freed, so no time goes into destroying the articles at exit. Both
// benchmarks and main get the same articles and rules.
TData& Data()
{
    static TData* d = [] {
        auto* data = new TData;
        std::vector<std::string> tops, ids;
        MakeArticles(*data, tops, ids);
        MakeScoreFile(*data, tops, ids);
        // The process id keeps two runs at the same time from sharing a file.
        std::string path = (std::filesystem::temp_directory_path() /
                            ("dovra-score-bench-" + std::to_string(::getpid()) + ".ini")).string();
        // The stream is a temporary that closes at the end of this statement, so the whole text is
        // in the file before LoadScoreFile opens it.
        std::ofstream(path, std::ios::binary) << data->scoreFile;
        bool loaded = LoadScoreFile(data->sections, path);
        std::filesystem::remove(path);
        // Stops here because two evaluations without rules would agree on all scores and appear to
        // pass. The file is already removed by then.
        if (!loaded)
            std::abort();
        SelectSections(kGroup, data->sections, data->selected);
        return data;
    }();
    return *d;
}

// The plain evaluation: each test's pattern compiled by PCRE2 with JIT, one
// reused match block, matched in rule order with the same stops.
struct TPlain {
    // code is null for a test without a pattern, so such a test must have a key that Score handles
    // without calling Match.
    struct TTest {
        int32_t key;
        int32_t limit;
        bool invert;
        pcre2_code* code;
    };
    // decides marks a rule that ends the evaluation with its own score instead of adding to the
    // sum.
    struct TRule {
        int32_t score;
        bool orRule, decides;
        std::vector<TTest> tests;
    };
    std::vector<TRule> rules;
    pcre2_match_data* md = pcre2_match_data_create(14, nullptr);

    explicit TPlain(const TSelectedSections& sel)
    {
        pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
        // Makes an unknown escape stand for the letter itself instead of failing the compile.
        pcre2_set_compile_extra_options(cc, PCRE2_EXTRA_BAD_ESCAPE_IS_LITERAL);
        for (const TScoreSection* s : sel.Items()) {
            // The first empty section ends the list, so sections after it add no rules.
            if (s->Tests.empty())
                break;
            for (const TScoreTest& t : s->Tests) {
                // A score of 9999 or -9999 decides even without the absolute flag, so a kill or
                // watch rule stops at its first hit.
                TRule r{t.Score, (t.Flags & tfOr) != 0,
                        (t.Flags & tfAbsolute) || t.Score == 9999 || t.Score == -9999, {}};
                for (const TScoreField& fld : t.Fields) {
                    TTest x{fld.Key, fld.Limit, fld.Invert != 0, nullptr};
                    if (fld.Regex) {
                        int err;
                        PCRE2_SIZE off;
                        const std::string& p = fld.Regex->Pattern();
                        // The pattern and its case option are taken from the already compiled
                        // field, so both sides run the same expression. Different options here
                        // would show up as different scores.
                        x.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data()), p.size(),
                                               (fld.Regex->Options & PCRE_CASELESS) ? PCRE2_CASELESS : 0,
                                               &err, &off, cc);
                        pcre2_jit_compile(x.code, PCRE2_JIT_COMPLETE);
                    }
                    r.tests.push_back(x);
                }
                rules.push_back(std::move(r));
            }
        }
        pcre2_compile_context_free(cc);
    }

    // Calls the JIT code directly, without the argument checks of pcre2_match, so the code must
    // have been JIT-compiled. Zero means a match with more groups than the match block holds and
    // still counts; no match and errors are negative.
    bool Match(pcre2_code* code, std::string_view s)
    {
        return pcre2_jit_match(code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0, md,
                               nullptr) >= 0;
    }

    // Adds up the scores of the rules that apply, in file order, until one decides. The sum is 64
    // bits wide and clamped only at the end, so it cannot wrap on the way.
    int32_t Score(const TArticle& a)
    {
        int64_t sum = 0;
        for (const TRule& r : rules) {
            // Stays false for a rule without tests, which therefore never applies.
            bool m = false;
            for (const TTest& t : r.tests) {
                switch (t.key) {
                case skLines:
                    // The limit itself does not pass: "Lines: 1000" holds from 1001 on, and
                    // "~Lines: 3" after the inversion holds for 3 lines or fewer.
                    m = a.Lines > t.limit;
                    break;
                case skSubject:
                    m = Match(t.code, a.Subject());
                    break;
                case skFrom:
                    // Name and address are tried separately, so "^SPAM King" can anchor at the
                    // start of the name and "@aol\.com$" at the end of the address.
                    m = Match(t.code, a.FromName()) || Match(t.code, a.FromAddress());
                    break;
                case skMessageId:
                    m = Match(t.code, a.MessageId());
                    break;
                case skReferences:
                    m = Match(t.code, a.References());
                    break;
                default:
                    m = Match(t.code, a.Newsgroups());
                    break;
                }
                if (t.invert)
                    m = !m;
                // An any-test rule stops at its first true test and an all-tests rule at its first
                // false one; in both cases m is then the rule's result. If the loop runs out, the
                // last m is the result too. The inversion has to come before this check.
                if (m == r.orRule)
                    break;
            }
            if (!m)
                continue;
            // The sum so far is dropped: an article at 20 that meets a -9999 rule scores -9999,
            // and later rules are not tried.
            if (r.decides)
                return r.score;
            sum += r.score;
        }
        return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
    }
};

// Left by the two benchmarks for main to compare. A time of 0 means that the benchmark did not
// run.
double getScoreSeconds = 0, plainSeconds = 0;
std::vector<int32_t> fastScores, plainScores;

void BM_GetScore(benchmark::State& state)
{
    TData& d = Data();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // Sizing the result is inside the timed part, as it is in the plain loop, so both carry
        // the same cost.
        fastScores.resize(d.articles.size());
        int32_t* out = fastScores.data();
        for (const auto& a : d.articles)
            *out++ = GetScore(d.selected, *a);
        getScoreSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(fastScores.data());
    }
    state.counters["ns_per_article"] = getScoreSeconds * 1e9 / double(kArticles);
}
BENCHMARK(BM_GetScore)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainPcre2Loop(benchmark::State& state)
{
    TData& d = Data();
    // Built before the timing starts, so compiling the patterns is left out, just as loading the
    // score file is for GetScore.
    TPlain plain(d.selected);
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        plainScores.resize(d.articles.size());
        int32_t* out = plainScores.data();
        for (const auto& a : d.articles)
            *out++ = plain.Score(*a);
        plainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(plainScores.data());
    }
    state.counters["ns_per_article"] = plainSeconds * 1e9 / double(kArticles);
}
// A single iteration, as above, so the time and scores kept for main come from the one run that is
// reported.
BENCHMARK(BM_PlainPcre2Loop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Replaces the stock main so that the exit code can carry the result of the comparison.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With a filter that leaves out either benchmark there is nothing to compare, and the program
    // ends with 0.
    if (getScoreSeconds > 0 && plainSeconds > 0) {
        double ratio = getScoreSeconds / plainSeconds;
        bool same = fastScores == plainScores;
        size_t killed = size_t(std::count(fastScores.begin(), fastScores.end(), -9999));
        size_t watched = size_t(std::count(fastScores.begin(), fastScores.end(), 9999));
        // Counts scores other than 0, so an article whose rules cancel out, such as 5 and -5, is
        // not among them.
        size_t scored = fastScores.size() - size_t(std::count(fastScores.begin(), fastScores.end(), 0));
        std::printf("Scoring %zu articles against %d rules: GetScore %.0f ms, plain PCRE2 loop %.0f ms,"
                    " ratio %.2f (limit 1.50); %zu scored, %zu killed, %zu watched; scores %s\n",
                    kArticles, Data().rules, getScoreSeconds * 1000, plainSeconds * 1000, ratio,
                    scored, killed, watched, same ? "equal" : "DIFFER");
        // Exits with 1 if a single score differs or the ratio is above 1.5; exactly 1.5 still
        // passes.
        return same && ratio <= 1.5 ? 0 : 1;
    }
    return 0;
}
