/*
 * Turns the score sections that apply to one group into a flat plan of rules and tests, then runs
 * that plan over one article after another. SelectSections builds the plan and GetScore uses it,
 * returning 0 once the list's generation has changed. Work done for an article is cached with
 * epoch_ as its stamp: an entry counts only while its stamp equals the current epoch, so moving on
 * rarely needs any clearing. Token lookups and literal searches pick out the rules that could
 * match, and the remaining rules are passed over without evaluating their tests.
 */
#include "scoring/ScoreEval.h"

#include "model/Article.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/MessageBoxes.h"
#include "platform/Sound.h"
#include "scoring/ScoreMatcher.h"

#include <algorithm>
#include <limits>

// Rebuilds the plan from nothing, including all caches. The plan keeps pointers to sections and
// rules inside the list, so it depends on that list staying alive and unchanged; the stored
// generation lets GetScore notice a change.
void SelectSections(std::string_view groupName, const TScoreSectionList& all,
                    TSelectedSections& selected)
{
    using TPlanRule = TSelectedSections::TPlanRule;
    using TPlanTest = TSelectedSections::TPlanTest;
    selected.items_.clear();
    selected.rules_.clear();
    selected.tests_.clear();
    selected.list_ = &all;
    selected.generation_ = all.Generation();
    for (const auto& section : all.Items)
        if (section->Regex->Match(groupName) != (section->Invert != 0))
            selected.items_.push_back(section.get());

    // The rules in the order they are taken; nothing after a section
    // without rules can ever count. A list never prepared scores nothing.
    const TScoreMatcher* m = all.Matcher();
    for (const TScoreSection* section : selected.items_) {
        if (!m || section->Tests.empty())
            break;
        for (const TScoreTest& rule : section->Tests) {
            // A rule without tests could never match, since Matches starts from false.
            if (rule.Fields.empty())
                continue;
            TPlanRule r;
            r.Score = rule.Score;
            r.Or = (rule.Flags & tfOr) != 0;
            // A deciding rule returns its own score and discards the sum collected so far, so its
            // place among the rules matters.
            r.Decides = (rule.Flags & tfAbsolute) || rule.Score == 9999 || rule.Score == -9999;
            r.Sound = rule.PlaySound;
            // Tests are addressed by index because tests_ may move its storage while it grows.
            r.First = uint32_t(selected.tests_.size());
            r.Count = uint32_t(rule.Fields.size());
            r.Rule = &rule;
            r.TokenOnly = 1;
            for (const TScoreField& field : rule.Fields) {
                TPlanTest t;
                t.Lines = field.Key == skLines;
                t.Slot = field.Slot;
                t.Limit = field.Limit;
                t.Invert = field.Invert != 0;
                selected.tests_.push_back(t);
                // An inverted test can hold without any token being found, and a line count or
                // other text is not covered by the token lookups. One such test takes the whole
                // rule out of the token runs.
                if (t.Lines || t.Invert || m->Slot(t.Slot).Kind != TSlotKind::Token)
                    r.TokenOnly = 0;
            }
            selected.rules_.push_back(r);
        }
    }

    // Runs of rules made only of Message-ID and References literals (the
    // thread rules): such a rule can match only when one of its literals is
    // among the article's tokens, so a run is passed over but for the rules
    // the token lookups name, taken in their order.
    size_t slots = m ? m->SlotCount() : 0;
    auto& rules = selected.rules_;
    // The first rule of a run stores the index just past its last. If rules 1 to 3 are token rules
    // and 4 is not, rules[1].BlockEnd becomes 4 and the search goes on at 4. A lone token rule
    // gets no block and is evaluated directly.
    for (size_t i = 0; i < rules.size();) {
        size_t e = i;
        while (e < rules.size() && rules[e].TokenOnly)
            ++e;
        if (e - i >= 2)
            rules[i].BlockEnd = uint32_t(e);
        i = e > i ? e : i + 1;
    }
    // The rules of all slots share one array. Counting comes first, then running totals give each
    // slot its range: counts 2, 0, 3 give starts 0, 2, 2, 5, so slot 2 owns positions 2 to 4.
    std::vector<uint32_t> count(slots + 1, 0);
    for (const auto& r : rules)
        if (r.TokenOnly)
            for (uint32_t k = r.First; k < r.First + r.Count; ++k)
                ++count[selected.tests_[k].Slot];
    selected.slotRuleStart_.assign(slots + 1, 0);
    for (size_t k = 0; k < slots; ++k)
        selected.slotRuleStart_[k + 1] = selected.slotRuleStart_[k] + count[k];
    selected.slotRules_.assign(selected.slotRuleStart_[slots], 0);
    // A copy of the starts serves as write positions, leaving slotRuleStart_ intact for lookups.
    std::vector<uint32_t> fill(selected.slotRuleStart_.begin(), selected.slotRuleStart_.end() - 1);
    for (size_t i = 0; i < rules.size(); ++i)
        if (rules[i].TokenOnly)
            for (uint32_t k = rules[i].First; k < rules[i].First + rules[i].Count; ++k)
                selected.slotRules_[fill[selected.tests_[k].Slot]++] = uint32_t(i);

    // Rules that need a literal: those of all tests, with a test that is
    // not inverted and searches for literals or needs some to match.
    const size_t literals = m ? m->LiteralCount() : 0;
    std::vector<std::pair<uint32_t, uint32_t>> gates; // literal, rule
    for (size_t i = 0; i < rules.size(); ++i) {
        TPlanRule& r = rules[i];
        // A rule joined by "or" may match through another test, so no single test can exclude it.
        if (r.Or || r.TokenOnly)
            continue;
        for (uint32_t k = r.First; k < r.First + r.Count; ++k) {
            const TPlanTest& t = selected.tests_[k];
            if (t.Lines || t.Invert)
                continue;
            const TScoreSlot& slot = m->Slot(t.Slot);
            // An empty Found names no literal whose absence would rule the test out, so the next
            // test of the rule is tried.
            if (slot.Kind == TSlotKind::Token || slot.Found.empty())
                continue;
            // A From test looks at both name and address, so it needs two sets; a literal in
            // either one lets the rule through. Three alternatives on From therefore make 3 * 2 =
            // 6 gates.
            r.GateSet[r.GateSets++] = uint8_t(slot.Set);
            if (slot.Key == skFrom)
                r.GateSet[r.GateSets++] = uint8_t(TScoreMatcher::SetOf(stFromAddress, slot.Fold));
            // A literal test: any alternative; a pattern: its first need will do.
            const size_t n = slot.Kind == TSlotKind::Literal ? slot.Found.size() : 1;
            for (uint8_t g = 0; g < r.GateSets; ++g)
                for (size_t j = 0; j < n; ++j)
                    gates.emplace_back(m->SetBase(r.GateSet[g]) + slot.Found[j], uint32_t(i));
            // One gated test is enough: all tests of this rule must match, so if this one cannot,
            // the rule cannot.
            break;
        }
    }
    // Counts go one place higher so that the running totals turn them into starts. With one gate
    // on literal 0 and two on literal 2, the array goes from 0, 1, 0, 2 to 0, 1, 1, 3.
    selected.gateStart_.assign(literals + 1, 0);
    for (const auto& g : gates)
        ++selected.gateStart_[g.first + 1];
    for (size_t k = 0; k < literals; ++k)
        selected.gateStart_[k + 1] += selected.gateStart_[k];
    selected.gateRules_.assign(gates.size(), 0);
    {
        std::vector<uint32_t> at(selected.gateStart_.begin(), selected.gateStart_.end() - 1);
        for (const auto& g : gates)
            selected.gateRules_[at[g.first]++] = g.second;
    }
    selected.ruleLetThrough_.assign(rules.size(), 0);
    // Two sets belong to each text; ScanSet recovers the text as set / 2.
    selected.setScanned_.assign(m ? stCount * 2 : 0, 0);
    selected.literalSeen_.assign(literals, 0);
    selected.stamp_.assign(slots, 0);
    selected.value_.assign(slots, 0);
    // Stamps of 0 mean never done. NextArticle raises the epoch before any test runs, so the first
    // article uses 1.
    selected.epoch_ = 0;
    selected.tokensScanned_[0] = selected.tokensScanned_[1] = 0;
    selected.hits_.clear();
    selected.hits_.reserve(64);
    selected.candidates_.clear();
    selected.candidates_.reserve(64);
    selected.soundRun_.assign(rules.size(), 0);
    selected.BeginRun();
}

void TSelectedSections::NextArticle()
{
    // When the counter wraps to 0, stamps left from long ago could equal new epochs and pass for
    // current results. All are cleared and counting restarts at 1.
    if (++epoch_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        std::fill(setScanned_.begin(), setScanned_.end(), 0);
        std::fill(literalSeen_.begin(), literalSeen_.end(), 0);
        std::fill(ruleLetThrough_.begin(), ruleLetThrough_.end(), 0);
        tokensScanned_[0] = tokensScanned_[1] = 0;
        epoch_ = 1;
    }
    hits_.clear();
}

// Stamps only the slots whose token occurs in the article. A token slot left without a stamp after
// this scan is false, which is how Eval reads it.
void TSelectedSections::ScanTokens(int32_t key, const TScoreFields& f)
{
    const TScoreMatcher& m = *list_->Matcher();
    bool ids = key == skMessageId;
    const TTokenIndex& index = ids ? m.MessageIdTokens() : m.ReferenceTokens();
    // Marked before the early return, so an empty index is not looked at again for this article.
    tokensScanned_[ids ? 0 : 1] = epoch_;
    if (index.Empty())
        return;
    index.ForEachHit(ids ? f.MessageId : f.References, [this](uint32_t slot) {
        stamp_[slot] = epoch_;
        value_[slot] = 1;
        hits_.push_back(slot);
    });
}

namespace {

std::string_view FieldText(int32_t key, const TScoreFields& f)
{
    switch (key) {
    case skSubject:
        return f.Subject;
    case skFrom:
        return f.FromName;
    case skMessageId:
        return f.MessageId;
    case skReferences:
        return f.References;
    case skXRef:
        return f.XRef;
    default:
        return {};
    }
}

} // namespace

// Searches one text once for all literals of a set, recording each one found and letting through
// the rules gated on it. Literal numbers are local to their set; adding base gives the position in
// the shared arrays.
void TSelectedSections::ScanSet(uint32_t set, const TScoreFields& f)
{
    static constexpr int32_t kKeyOf[stCount] = {skSubject, skFrom, skFrom, skMessageId, skReferences, skXRef};
    const TScoreText text = TScoreText(set / 2);
    const TScoreMatcher& m = *list_->Matcher();
    const uint32_t base = m.SetBase(set);
    const uint32_t epoch = epoch_;
    // The address needs its own case because FieldText returns the name for skFrom.
    m.Set(set).ForEachFound(text == stFromAddress ? f.FromAddress : FieldText(kKeyOf[text], f), [&](uint32_t k) {
        literalSeen_[base + k] = epoch;
        for (uint32_t j = gateStart_[base + k]; j < gateStart_[base + k + 1]; ++j)
            ruleLetThrough_[gateRules_[j]] = epoch;
    });
    setScanned_[set] = epoch;
}

bool TSelectedSections::AnyFound(uint32_t set, const TScoreFields& f, const std::vector<uint32_t>& found)
{
    if (setScanned_[set] != epoch_)
        ScanSet(set, f);
    const uint32_t* seen = literalSeen_.data() + list_->Matcher()->SetBase(set);
    for (uint32_t k : found)
        if (seen[k] == epoch_)
            return true;
    return false;
}

bool TSelectedSections::AllFound(uint32_t set, const TScoreFields& f, const std::vector<uint32_t>& found)
{
    // A pattern with no required literals passes at once, without a scan, and its search must then
    // run.
    if (found.empty())
        return true;
    if (setScanned_[set] != epoch_)
        ScanSet(set, f);
    const uint32_t* seen = literalSeen_.data() + list_->Matcher()->SetBase(set);
    for (uint32_t k : found)
        if (seen[k] != epoch_)
            return false;
    return true;
}

// True means only that the rule may match; Matches still has to evaluate it. Every gate set is
// scanned before the stamp is read, as a hit in either one suffices.
bool TSelectedSections::Candidate(uint32_t rule, const TScoreFields& f)
{
    const TPlanRule& r = rules_[rule];
    for (uint8_t g = 0; g < r.GateSets; ++g)
        if (setScanned_[r.GateSet[g]] != epoch_)
            ScanSet(r.GateSet[g], f);
    return ruleLetThrough_[rule] == epoch_;
}

bool TSelectedSections::Eval(uint32_t slot, const TScoreFields& f)
{
    // Rules that share a slot share its result, so an expensive search runs at most once per
    // article.
    if (stamp_[slot] == epoch_)
        return value_[slot];
    const TScoreSlot& s = list_->Matcher()->Slot(slot);
    bool r = false;
    switch (s.Kind) {
    case TSlotKind::Token: {
        int which = s.Key == skMessageId ? 0 : 1;
        if (tokensScanned_[which] != epoch_) {
            ScanTokens(s.Key, f);
            // The scan may just have stamped this slot as found. If it did not, the result stays
            // false and is cached below.
            if (stamp_[slot] == epoch_)
                return value_[slot];
        }
        break; // not among the article's tokens
    }
    case TSlotKind::Literal:
        // For From, a match in the name or in the address is enough; the address is examined only
        // when the name fails.
        r = AnyFound(s.Set, f, s.Found) ||
            (s.Key == skFrom && AnyFound(TScoreMatcher::SetOf(stFromAddress, s.Fold), f, s.Found));
        break;
    case TSlotKind::Regex:
        // The search runs only over a text that holds what every match needs.
        r = (AllFound(s.Set, f, s.Found) && s.Regex->Match(FieldText(s.Key, f))) ||
            (s.Key == skFrom && AllFound(TScoreMatcher::SetOf(stFromAddress, s.Fold), f, s.Found) &&
             s.Regex->Match(f.FromAddress));
        break;
    }
    stamp_[slot] = epoch_;
    value_[slot] = r;
    return r;
}

// Stops as soon as the outcome is settled: an "or" rule at its first true test, any other at its
// first false one. Results true, false, true without "or" end at the second test with false.
bool TSelectedSections::Matches(const TPlanRule& rule, const TScoreFields& f)
{
    bool r = false;
    for (uint32_t k = rule.First, end = rule.First + rule.Count; k < end; ++k) {
        const TPlanTest& t = tests_[k];
        // The limit itself does not match: with Limit 100, an article of 100 lines gives false and
        // one of 101 gives true.
        r = t.Lines ? f.Lines > t.Limit : Eval(t.Slot, f);
        // Inversion applies to the combined result, so an inverted From test holds only when
        // neither name nor address matches.
        if (t.Invert)
            r = !r;
        if (r == (rule.Or != 0))
            break;
    }
    return r;
}

void TSelectedSections::BlockCandidates(uint32_t first, uint32_t end, const TScoreFields& f)
{
    // Both fields must be scanned before hits_ is read, or rules named only by the other field
    // would be missed.
    if (tokensScanned_[0] != epoch_)
        ScanTokens(skMessageId, f);
    if (tokensScanned_[1] != epoch_)
        ScanTokens(skReferences, f);
    candidates_.clear();
    for (uint32_t slot : hits_)
        for (uint32_t k = slotRuleStart_[slot]; k < slotRuleStart_[slot + 1]; ++k)
            if (slotRules_[k] >= first && slotRules_[k] < end)
                candidates_.push_back(slotRules_[k]);
    // Hits arrive in token order and can name a rule twice. Sorting restores rule order, which
    // deciding rules depend on, and removing repeats keeps a score from being added twice: 5, 3, 5
    // becomes 3, 5.
    std::sort(candidates_.begin(), candidates_.end());
    candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
}

int32_t GetScore(TSelectedSections& sel, const TScoreFields& f)
{
    if (!sel.list_ || sel.list_->Generation() != sel.generation_ || sel.rules_.empty())
        return 0;
    sel.NextArticle();
    // The 64-bit sum leaves room for many 32-bit scores; the clamp at the end then limits it, so
    // 3000000000 is returned as 2147483647.
    int64_t sum = 0;
    // A matching rule: true when it decides the score alone.
    auto apply = [&](size_t i) {
        const auto& rule = sel.rules_[i];
        // A rule's sound is started at most once while run_ keeps its value, however many articles
        // match. This comes before the Decides check so that deciding rules are heard too.
        if (rule.Sound && sel.soundRun_[i] != sel.run_) {
            sel.soundRun_[i] = sel.run_;
            SoundPlayer().PlayAsync(rule.Rule->SoundFile);
        }
        if (rule.Decides)
            return true;
        sum += rule.Score;
        return false;
    };
    for (size_t i = 0; i < sel.rules_.size(); ++i) {
        const auto& rule = sel.rules_[i];
        if (rule.BlockEnd) {
            sel.BlockCandidates(uint32_t(i), rule.BlockEnd, f);
            for (uint32_t c : sel.candidates_)
                if (sel.Matches(sel.rules_[c], f) && apply(c))
                    return sel.rules_[c].Score;
            // The loop's own increment then lands on BlockEnd, the first rule after the run.
            i = rule.BlockEnd - 1;
            continue;
        }
        if (rule.GateSets && !sel.Candidate(uint32_t(i), f))
            continue; // none of the literals one of its tests needs
        if (sel.Matches(rule, f) && apply(i))
            return rule.Score;
    }
    return int32_t(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

int32_t GetScore(TSelectedSections& sel, const TArticle& a)
{
    TScoreFields f;
    f.Subject = a.Subject();
    f.FromName = a.FromName();
    f.FromAddress = a.FromAddress();
    f.MessageId = a.MessageId();
    f.References = a.References();
    // Tests on skXRef therefore search what Newsgroups() returns.
    f.XRef = a.Newsgroups();
    f.Lines = a.Lines;
    return GetScore(sel, f);
}

// Builds the whole listing in memory and writes it in one call. The file name is appended directly
// to dir, which must therefore end with a separator.
bool DumpScores(const std::string& dir, const TScoreSectionList& sections)
{
    std::string out;
    auto line = [&out](const std::string& s) {
        out += s;
        out += "\r\n";
    };
    for (size_t si = 0; si < sections.Count(); ++si) {
        const TScoreSection& s = sections[si];
        line("Section " + std::to_string(si));
        line("group = " + s.Expression + "; invert = " + std::to_string(s.Invert ? 1 : 0) +
             "; regroup = " + s.Regex->Pattern());
        for (size_t ri = 0; ri < s.Tests.size(); ++ri) {
            const TScoreTest& r = s.Tests[ri];
            line("Test " + std::to_string(ri));
            line("score = " + std::to_string(r.Score) + "; flags = " + std::to_string(r.Flags));
            for (size_t fi = 0; fi < r.Fields.size(); ++fi) {
                const TScoreField& f = r.Fields[fi];
                line("Field " + std::to_string(fi));
                std::string text = "keytype = " + std::to_string(f.Key) +
                                   "; invert = " + std::to_string(f.Invert ? 1 : 0);
                // Without a pattern there is only the number to print; this check also keeps the
                // other branch from using a null Regex.
                if (f.Key == skLines || !f.Regex)
                    text += "; ival = " + std::to_string(f.Limit);
                else
                    text += "; reval = " + f.Regex->Pattern();
                line(text);
            }
            line("");
        }
        line("---");
    }
    std::string path = dir + "scores-dump.txt";
    try {
        WriteFileAtomic(path, out);
    } catch (const Exception& e) {
        ShowError(e.Message());
        return false;
    }
    return true;
}
