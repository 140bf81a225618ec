#pragma once
// Applying the score file to articles. SelectSections picks, once per group,
// the sections whose pattern selects the group; GetScore then computes each
// article's score from them: sections and rules in file order, a section
// without rules ends the evaluation, the first matching absolute or +/-9999
// rule decides alone, the other matching rules add up (clamped to 32 bits).
// DumpScores writes the parsed rules out for debugging.
#include "scoring/ScoreFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TArticle;

// The fields of an article that rules test.
struct TScoreFields {
    std::string_view Subject;
    std::string_view FromName;
    std::string_view FromAddress;
    std::string_view MessageId;
    std::string_view References;
    std::string_view XRef; // the cross-post text
    int32_t Lines = 0;
};

// The sections selected for one group (not owned, in the main list's order),
// with what evaluating them needs. A selection belongs to one window; after
// the score file is reloaded it must be made again (until then it scores 0).
class TSelectedSections {
public:
    const std::vector<TScoreSection*>& Items() const { return items_; }
    size_t Count() const { return items_.size(); }

    // A new download or rescore begins: each rule's sound may play once more.
    void BeginRun() { ++run_; }

private:
    friend void SelectSections(std::string_view, const TScoreSectionList&, TSelectedSections&);
    friend int32_t GetScore(TSelectedSections&, const TScoreFields&);

    struct TPlanTest {
        uint32_t Slot = 0;
        int32_t Limit = 0;
        uint8_t Lines = 0;
        uint8_t Invert = 0;
    };
    struct TPlanRule {
        int32_t Score = 0;
        uint8_t Or = 0;
        uint8_t Decides = 0; // a match ends the evaluation with this score
        uint8_t Sound = 0;
        uint8_t TokenOnly = 0; // only Message-ID and References literals, none inverted
        uint32_t First = 0, Count = 0;
        uint32_t BlockEnd = 0; // first rule of a run of such rules: one past its last
        // Literal sets of a test that must hold: the rule is tried only when
        // they find one of the test's literals (a From test: two sets).
        uint8_t GateSets = 0;
        uint8_t GateSet[2] = {0, 0};
        const TScoreTest* Rule = nullptr;
    };

    bool Eval(uint32_t slot, const TScoreFields& f);
    bool Matches(const TPlanRule& rule, const TScoreFields& f);
    void BlockCandidates(uint32_t first, uint32_t end, const TScoreFields& f);
    void ScanTokens(int32_t key, const TScoreFields& f);
    void NextArticle();
    bool AnyFound(uint32_t set, const TScoreFields& f, const std::vector<uint32_t>& found);
    bool AllFound(uint32_t set, const TScoreFields& f, const std::vector<uint32_t>& found);
    void ScanSet(uint32_t set, const TScoreFields& f);
    bool Candidate(uint32_t rule, const TScoreFields& f);

    std::vector<TScoreSection*> items_;
    const TScoreSectionList* list_ = nullptr;
    uint64_t generation_ = 0;
    std::vector<TPlanRule> rules_; // up to the first section without rules
    std::vector<TPlanTest> tests_;
    // Per-article results of the slots: valid where stamp_ is epoch_.
    std::vector<uint32_t> stamp_;
    std::vector<uint8_t> value_;
    uint32_t epoch_ = 0;
    std::vector<uint32_t> setScanned_; // per literal set: the epoch it was run over the text
    std::vector<uint32_t> literalSeen_; // per literal of all sets: the epoch it was found
    std::vector<uint32_t> gateStart_, gateRules_; // literal -> the gated rules it lets through
    std::vector<uint32_t> ruleLetThrough_;        // per rule: the epoch a literal let it through
    uint32_t tokensScanned_[2] = {0, 0}; // Message-ID, References
    std::vector<uint32_t> hits_;         // token slots found in this article
    std::vector<uint32_t> candidates_;   // rules of a run that a token names
    std::vector<uint32_t> slotRuleStart_, slotRules_; // token slot -> rules of runs
    std::vector<uint32_t> soundRun_;     // per rule: the run it last played in
    uint32_t run_ = 1;
};

// Empties Selected and refills it with the sections of All whose pattern
// (caseless, unanchored) finds a match in GroupName, or, for an inverted
// section, does not. Starts a new run.
void SelectSections(std::string_view GroupName, const TScoreSectionList& All,
                    TSelectedSections& Selected);

int32_t GetScore(TSelectedSections& Sections, const TScoreFields& Fields);
int32_t GetScore(TSelectedSections& Sections, const TArticle& Article);

// Writes Dir + "scores-dump.txt" (Dir ends in "/"); false, after the error
// box, when it cannot be written.
bool DumpScores(const std::string& Dir, const TScoreSectionList& Sections);
