#include "scoring/ScoreEval.h"

#include "model/Article.h"
#include "model/TextUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/Sound.h"
#include "scoring/ScoreMatcher.h"

#include <algorithm>
#include <limits>

void SelectSections(std::string_view groupName, const TScoreSectionList& all,
                    TSelectedSections& selected)
{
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
    for (const TScoreSection* section : selected.items_) {
        if (!all.Matcher())
            break;
        if (section->Tests.empty())
            break;
        for (const TScoreTest& rule : section->Tests) {
            TSelectedSections::TPlanRule r;
            r.Score = rule.Score;
            r.Or = (rule.Flags & tfOr) != 0;
            r.Decides = (rule.Flags & tfAbsolute) || rule.Score == 9999 || rule.Score == -9999;
            r.Sound = rule.PlaySound;
            r.First = uint32_t(selected.tests_.size());
            r.Count = uint32_t(rule.Fields.size());
            r.Rule = &rule;
            for (const TScoreField& field : rule.Fields) {
                TSelectedSections::TPlanTest t;
                t.Lines = field.Key == skLines;
                t.Slot = field.Slot;
                t.Limit = field.Limit;
                t.Invert = field.Invert != 0;
                selected.tests_.push_back(t);
            }
            if (r.Count > 0)
                selected.rules_.push_back(r);
        }
    }
    size_t slots = all.Matcher() ? all.Matcher()->SlotCount() : 0;
    selected.stamp_.assign(slots, 0);
    selected.value_.assign(slots, 0);
    selected.epoch_ = 0;
    selected.tokensScanned_[0] = selected.tokensScanned_[1] = 0;
    selected.soundRun_.assign(selected.rules_.size(), 0);
    selected.BeginRun();
}

void TSelectedSections::NextArticle()
{
    if (++epoch_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        tokensScanned_[0] = tokensScanned_[1] = 0;
        epoch_ = 1;
    }
}

void TSelectedSections::ScanTokens(int32_t key, const TScoreFields& f)
{
    const TScoreMatcher& m = *list_->Matcher();
    bool ids = key == skMessageId;
    const TTokenIndex& index = ids ? m.MessageIdTokens() : m.ReferenceTokens();
    tokensScanned_[ids ? 0 : 1] = epoch_;
    index.ForEachHit(ids ? f.MessageId : f.References, [this](uint32_t slot) {
        stamp_[slot] = epoch_;
        value_[slot] = 1;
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

bool AnyLiteral(const TScoreSlot& slot, std::string_view text)
{
    for (const auto& lit : slot.Literals)
        if (FindLiteral(text, lit, slot.Fold))
            return true;
    return false;
}

} // namespace

bool TSelectedSections::Eval(uint32_t slot, const TScoreFields& f)
{
    if (stamp_[slot] == epoch_)
        return value_[slot];
    const TScoreSlot& s = list_->Matcher()->Slot(slot);
    bool r = false;
    switch (s.Kind) {
    case TSlotKind::Token: {
        int which = s.Key == skMessageId ? 0 : 1;
        if (tokensScanned_[which] != epoch_) {
            ScanTokens(s.Key, f);
            if (stamp_[slot] == epoch_)
                return value_[slot];
        }
        break; // not among the article's tokens
    }
    case TSlotKind::Literal:
        r = AnyLiteral(s, FieldText(s.Key, f)) || (s.Key == skFrom && AnyLiteral(s, f.FromAddress));
        break;
    case TSlotKind::Regex:
        r = s.Regex->Match(FieldText(s.Key, f)) || (s.Key == skFrom && s.Regex->Match(f.FromAddress));
        break;
    }
    stamp_[slot] = epoch_;
    value_[slot] = r;
    return r;
}

int32_t GetScore(TSelectedSections& sel, const TScoreFields& f)
{
    if (!sel.list_ || sel.list_->Generation() != sel.generation_ || sel.rules_.empty())
        return 0;
    sel.NextArticle();
    int64_t sum = 0;
    const TSelectedSections::TPlanTest* tests = sel.tests_.data();
    for (size_t i = 0; i < sel.rules_.size(); ++i) {
        const auto& rule = sel.rules_[i];
        bool r = false;
        for (uint32_t k = rule.First, end = rule.First + rule.Count; k < end; ++k) {
            const auto& t = tests[k];
            r = t.Lines ? f.Lines > t.Limit : sel.Eval(t.Slot, f);
            if (t.Invert)
                r = !r;
            if (r == (rule.Or != 0))
                break;
        }
        if (!r)
            continue;
        if (rule.Sound && sel.soundRun_[i] != sel.run_) {
            sel.soundRun_[i] = sel.run_;
            SoundPlayer().PlayAsync(rule.Rule->SoundFile);
        }
        if (rule.Decides)
            return rule.Score;
        sum += rule.Score;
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
    f.XRef = a.Newsgroups();
    f.Lines = a.Lines;
    return GetScore(sel, f);
}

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
