#include "model/Article.h"

#include "model/Settings.h"

#include <algorithm>
#include <limits>

TNode::TNode(TArenaPtr arena) : arena_(std::move(arena)) {}

TStrRef TNode::Store(std::string_view s)
{
    if (s.empty())
        return {};
    if (!arena_)
        arena_ = TArenaPtr::Create();
    return arena_->Store(s);
}

TNode& TNode::SetFlag(uint8_t Bit, bool Value)
{
    if (Bit <= 15) {
        const auto mask = uint16_t(1u << Bit);
        Flags = Value ? uint16_t(Flags | mask) : uint16_t(Flags & ~mask);
    }
    return *this;
}

int32_t TNode::EffectiveScore() const
{
    if (HasFlag(afForceTop))
        return kTopScore;
    if (HasFlag(afDeleted))
        return kKilledScore;
    const int32_t kept = Settings.KeptScore;
    if (HasFlag(afKept) && kept > 0 && score_ < kept)
        return kept;
    return score_;
}

// ---- TArticle

void TArticle::SetScore(int32_t Value)
{
    score_ = Value;
    if (!Thread)
        return;
    if (Thread->updating_)
        Thread->stale_ |= TAThread::kStaleScore;
    else
        Thread->RecomputeScore();
}

void TArticle::SetRead(bool Value)
{
    if (IsRead() == Value)
        return;
    SetFlag(afRead, Value);
    if (!Thread)
        return;
    if (Thread->updating_)
        Thread->stale_ |= TAThread::kStaleRead;
    else
        Thread->UpdateReadState();
}

// Kept and deleted: the thread has the bit when every member has it.
void TArticle::SetMemberBit(uint8_t bit, bool Value, uint8_t stale)
{
    if (HasFlag(bit) == Value)
        return;
    SetFlag(bit, Value);
    if (!Thread)
        return;
    if (Thread->updating_)
        Thread->stale_ |= stale;
    else
        Thread->SetFlag(bit, Value && Thread->AllMembers(bit));
}

void TArticle::SetKept(bool Value)
{
    SetMemberBit(afKept, Value, TAThread::kStaleKept);
}

void TArticle::SetDeleted(bool Value)
{
    SetMemberBit(afDeleted, Value, TAThread::kStaleDeleted);
}

// ---- TAThread

void TAThread::SetScore(int32_t Value)
{
    score_ = Value;
    for (TArticle* a : Articles)
        a->score_ = Value;
}

bool TAThread::IsQueued() const
{
    return std::any_of(Articles.begin(), Articles.end(),
                       [](const TArticle* a) { return a->QueuePos >= 0; });
}

bool TAThread::AllMembers(uint8_t bit) const
{
    return std::all_of(Articles.begin(), Articles.end(),
                       [bit](const TArticle* a) { return a->HasFlag(bit); });
}

void TAThread::RecomputeScore()
{
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
    switch (Settings.ThreadScoreOpt) {
    case 0: {
        int32_t best = lowest;
        for (auto it = Articles.rbegin(); it != Articles.rend(); ++it)
            best = std::max(best, (*it)->EffectiveScore());
        score_ = best;
        break;
    }
    case 2: {
        // 32-bit wrap-around, done unsigned so that it is defined.
        uint32_t sum = 0;
        for (auto it = Articles.rbegin(); it != Articles.rend(); ++it)
            sum += uint32_t((*it)->EffectiveScore());
        score_ = int32_t(sum);
        break;
    }
    default: {
        // The largest non-zero score, where the last member counts whatever it is.
        int32_t best = lowest;
        bool taken = false;
        for (auto it = Articles.rbegin(); it != Articles.rend(); ++it) {
            const int32_t s = (*it)->EffectiveScore();
            if ((s != 0 || !taken) && s > best) {
                best = s;
                taken = true;
            }
        }
        score_ = best;
        break;
    }
    }
}

void TAThread::UpdateReadState()
{
    bool read = true;
    const size_t n = Articles.size();
    if (PartsExpected <= 0) {
        read = AllMembers(afRead);
    } else {
        // Each run of one part number needs one read member; the description
        // post (part 0) counts only when it is the last member.
        int32_t lastReadPart = -1;
        for (size_t i = 0; i < n && read; ++i) {
            const TArticle* a = Articles[i];
            if (a->IsRead()) {
                lastReadPart = a->PartNumber;
                continue;
            }
            const bool excused = (a->PartNumber == 0 && i + 1 < n) ||
                                 a->PartNumber == lastReadPart ||
                                 (i + 1 < n && Articles[i + 1]->PartNumber == a->PartNumber);
            if (!excused)
                read = false;
        }
    }
    SetFlag(afRead, read);
}

void TAThread::UpdateFromMembers()
{
    UpdateReadState();
    SetFlag(afKept, AllMembers(afKept));
    const bool anyKept = std::any_of(Articles.begin(), Articles.end(),
                                     [](const TArticle* a) { return a->IsKept(); });
    if (anyKept) {
        // Unlike the effective score, this floor applies whatever KeptScore is.
        const int32_t kept = Settings.KeptScore;
        if (score_ < kept)
            score_ = kept;
        for (TArticle* a : Articles)
            if (!a->IsKept() && a->score_ < kept)
                a->score_ = kept;
    }
    SetFlag(afDeleted, AllMembers(afDeleted));
}

void TAThread::AddMember(TArticle* a)
{
    a->Thread = this;
    a->ListIndex = int32_t(Articles.size());
    Articles.push_back(a);
}

void TAThread::InsertMember(int32_t index, TArticle* a)
{
    const auto at = size_t(std::clamp<int64_t>(index, 0, int64_t(Articles.size())));
    Articles.insert(Articles.begin() + ptrdiff_t(at), a);
    a->Thread = this;
    for (size_t i = at; i < Articles.size(); ++i)
        Articles[i]->ListIndex = int32_t(i);
}

void TAThread::EndUpdate()
{
    if (updating_ == 0 || --updating_ > 0)
        return;
    const uint8_t stale = stale_;
    stale_ = 0;
    if (stale & kStaleScore)
        RecomputeScore();
    if (stale & kStaleRead)
        UpdateReadState();
    if (stale & kStaleKept)
        SetFlag(afKept, AllMembers(afKept));
    if (stale & kStaleDeleted)
        SetFlag(afDeleted, AllMembers(afDeleted));
}

// ---- target texts

void NodeNewsgroupsTail(const TArticle& Node, std::string_view& S)
{
    const std::string_view g = Node.Newsgroups();
    const size_t colon = g.find(':');
    S = colon == std::string_view::npos ? g : g.substr(colon + 1);
}

void ArticleNewsgroupsHead(const TArticle& Article, std::string_view& S)
{
    const std::string_view g = Article.Newsgroups();
    const size_t colon = g.find(':');
    S = colon == std::string_view::npos ? std::string_view() : g.substr(0, colon);
}
