// Overview lines into article records, with the kill list, the cross-post
// limit, the reply notification, the score file and the hard kill; and the
// rescoring of a loaded list.
//
// A line is read into scratch fields first; only an article that is kept
// becomes a record, so a hard-killed line leaves nothing in the arena.
#include "articles/ArticlesWindowModel.h"
#include "articles/OverviewLine.h"

#include "frame/Profiles.h"
#include "model/CacheBox.h"
#include "model/HeaderText.h"
#include "model/Settings.h"
#include "net/Codec.h"
#include "scoring/Plonker.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Only the opening mark is looked for, so plain text skips the decoder; a chance "=?" costs no
// more than one decoding call.
bool HasEncodedWord(std::string_view s)
{
    return s.find("=?") != std::string_view::npos;
}

// The score that the kill tests go by: a forced reply counts as kTopScore even when the cross-post
// limit has set kKilledScore.
int32_t EffectiveOf(int32_t score, bool forceTop)
{
    return forceTop ? kTopScore : score;
}

} // namespace

TRunOptions TArticlesWindowModel::ReadRunOptions()
{
    TRunOptions o;
    o.Scoring = Host().EnableScoringChecked();
    o.HardKill = Host().HardKillChecked();
    o.ReplyNotify = Settings.ReplyNotify;
    o.MaxXPostKill = Settings.MaxXPostKill;
    return o;
}

// Takes whole lines off Text and returns what is left; after a return with Eof false the caller
// must put that rest in front of the next chunk.
std::string_view TArticlesWindowModel::ParseXOVER(std::string_view Text, bool& Eof, const TRunOptions& Options)
{
    runOptions_ = Options;
    Eof = false;
    std::string_view line;
    for (;;) {
        switch (NextDataLine(Text, line)) {
        case TDataLine::More:
            return Text; // a partial line waits for the next chunk
        case TDataLine::End:
            Eof = true;
            return Text;
        case TDataLine::Line:
            // True means that Received went up, so the panel is redrawn at 32, 64 and so on, and
            // skipped lines cause no redraw.
            if (ParseOverviewLine(line) && Received % 32 == 0)
                ShowReceived(nullptr);
            break;
        }
    }
}

void TArticlesWindowModel::SetReceivingRun(int32_t First, int32_t Last)
{
    receiving_ = {First, Last};
    RunFirst = First;
    RunLast = Last;
}

void TArticlesWindowModel::ShowReceived(TNNTP* Conn)
{
    char text[64];
    // 64 received of 500 with 3 hard-killed reads "64/500 -3".
    std::snprintf(text, sizeof text, "%d/%d -%d", Received, Expected, KilledCount);
    Host().ShowPanel1(text);
    if (Conn) {
        Conn->Progress.Position = Received;
        ShowProgress(*Conn);
    }
}

// Returns true when the line was counted in Received, which includes a hard-killed one; false when
// it was skipped.
bool TArticlesWindowModel::ParseOverviewLine(std::string_view Line)
{
    TOverviewLine f;
    SplitOverviewLine(Line, f);
    int32_t number = 0;
    if (!ParseOverviewNumber(f.Fields[ofNumber], number) || number < 1)
        return false;
    // Only numbers of the run asked for: anything else the server sends
    // is not ours to record.
    if (!Wanted(number))
        return false;
    const bool xpat = OpenMode == omXpatHits;
    // The number sets are indexed from the group's low mark: article 1005 in a group with Low 1000
    // is bit 5.
    const int64_t index = int64_t(number) - GroupCopy->Low;
    // This precedes the duplicate test, so a line already known still moves LastNumber. A pattern
    // search does not raise it, and sets it to Low while it is negative.
    if (!xpat && number > LastNumber)
        LastNumber = number;
    else if (LastNumber < 0)
        LastNumber = GroupCopy->Low;
    // A number already recorded is dropped. A hard-killed one is dropped too, except in a pattern
    // search, which may bring it back.
    if (PresentSet.Get(index) || (!xpat && KilledSet.Get(index)))
        return false;

    subject_.assign(f.Fields[ofSubject]);
    if (HasEncodedWord(subject_))
        DecodeEncodedWords(subject_);
    from_.assign(f.Fields[ofFrom]);
    if (HasEncodedWord(from_))
        DecodeEncodedWords(from_);
    ParseAddress(from_, fromName_, fromAddress_);

    int32_t score = 0;
    bool forceTop = false;
    // A score other than zero set here also keeps the article from the reply test and the score
    // file below.
    if (Plonker && Plonker->IsPlonked(fromName_, fromAddress_))
        score = kKilledScore;

    const std::string_view messageId = f.Fields[ofMessageId];
    const std::string_view references = f.Fields[ofReferences];
    if (!references.empty() && EffectiveOf(score, forceTop) == 0 && runOptions_.ReplyNotify != 0 &&
        !ReadSet.Get(index)) {
        std::string_view token;
        if (IsReplyToOwnPost(references, messageId, token) &&
            ReplyNotifies(references, token, runOptions_.ReplyNotify)) {
            forceTop = true;
            ReplyToMeSeen = true;
        }
    }
    // This follows the reply test, so a reply to an own post can get the killed score too;
    // forceTop then still shields it from the hard kill.
    if (ReadXref(f.Fields[ofXref], GroupCopy->Name, runOptions_.MaxXPostKill, others_))
        score = kKilledScore;

    int32_t lines = 100, bytes = 1000;
    if (!ParseOverviewNumber(f.Fields[ofLines], lines))
        lines = 100;
    if (!ParseOverviewNumber(f.Fields[ofBytes], bytes))
        bytes = 1000;

    ++Received;
    ++receivedTotal_;
    // LastReference works on a copy of the view, because the record below takes the whole field.
    std::string_view refsCut = references;
    LastReference(refsCut);
    // Search hits come up unread and take the search's score, unless a thread is being
    // reconstructed; the score file and the hard kill are passed over.
    if (xpat) {
        ReadSet.Clear(index);
        if (!ReconstructOrigin)
            score = Lists.XpatScore;
    } else {
        if (EffectiveOf(score, forceTop) == 0 && runOptions_.Scoring && SelectedSections.Count()) {
            TScoreFields sf;
            sf.Subject = subject_;
            sf.FromName = fromName_;
            sf.FromAddress = fromAddress_;
            sf.MessageId = messageId;
            sf.References = refsCut;
            sf.XRef = others_;
            sf.Lines = lines;
            score = GetScore(SelectedSections, sf);
        }
        // The bit in KilledSet makes a later load drop this number early. Leaving here means that
        // no record is made.
        if (runOptions_.HardKill && EffectiveOf(score, forceTop) <= kKilledScore) {
            KilledSet.Set(index);
            ++KilledCount;
            return true;
        }
    }

    // The date: GMT plus the local offset that holds then (looked up once
    // per hour of dates).
    TDateTime date = ParseArticleDate(f.Fields[ofDate]);
    // A date of 0 gets no offset. TDateTime counts days, so 45000.75 falls in hour 1080018, and
    // further dates in that hour reuse the offset. The finite test guards the cast, which is
    // undefined for infinity or NaN.
    if (date != 0) {
        const double hours = std::floor(date * 24.0);
        const int64_t hour = std::isfinite(hours) ? int64_t(hours) : 0;
        if (hour != offsetHour_) {
            offsetHour_ = hour;
            offsetDays_ = LocalOffsetDays(date);
        }
        date += offsetDays_;
    }

    auto owned = Lists.NewArticle();
    TArticle* a = owned.get();
    a->Number = number;
    a->SetSubject(subject_);
    a->SetFromName(fromName_);
    a->SetFromAddress(fromAddress_);
    a->Date = date;
    a->SetMessageId(messageId);
    SetArticleReferences(*a, references);
    // An article that names itself as its parent would form a loop in the thread.
    if (!a->ParentId().empty() && a->ParentId() == a->MessageId())
        a->SetParentId({});
    a->Bytes = bytes;
    a->Lines = lines;
    a->SetNewsgroups(others_);
    a->SetScore(score);
    if (forceTop)
        a->SetFlag(afForceTop, true);
    // Later lines with this number now fail the duplicate test. The kept and read marks come from
    // the sets, not from the server.
    PresentSet.Set(index);
    a->SetKept(KeptSet.Get(index));
    a->SetRead(ReadSet.Get(index));
    Lists.AddArrived(std::move(owned));
    if (CacheBox)
        CacheBox->Dirty = true;
    return true;
}

// The own token must be in References but not in the Message-ID, so the user's own follow-ups do
// not count. An empty token is refused because find would match it anywhere. Token views the
// identity's string and holds no copy.
bool TArticlesWindowModel::IsReplyToOwnPost(std::string_view References, std::string_view MessageId,
                                            std::string_view& Token) const
{
    auto matches = [&](const TID& id) {
        const std::string& t = id.IDToken;
        return !t.empty() && References.find(t) != std::string_view::npos &&
               MessageId.find(t) == std::string_view::npos;
    };
    if (matches(Identity)) {
        Token = Identity.IDToken;
        return true;
    }
    for (const auto& entry : IDList)
        if (entry.second && matches(*entry.second)) {
            Token = entry.second->IDToken;
            return true;
        }
    return false;
}

void TArticlesWindowModel::ReApplyScores()
{
    if (!IsNewsgroup())
        return;
    if (ScoreSections)
        SelectSections(GroupCopy->Name, *ScoreSections, SelectedSections);
    Host().SetGauge("Re-scoring...");
    const int32_t maxXPost = Settings.MaxXPostKill;
    MarkThreadsBegin();
    for (auto& a : Lists.Articles) {
        int32_t score = GetScore(SelectedSections, *a);
        // A rescore does not bring back what the kill list or the
        // cross-post limit killed.
        if (Plonker && Plonker->IsPlonked(a->FromName(), a->FromAddress())) {
            score = kKilledScore;
        } else if (maxXPost > 0 && !a->Newsgroups().empty()) {
            // Each colon counts as one other group: "a.one:12 b.two:34" makes 3 with this one,
            // killed at a limit of 3 and kept at 4.
            int64_t groups = 1; // this group
            for (char c : a->Newsgroups())
                groups += c == ':';
            if (groups >= maxXPost)
                score = kKilledScore;
        }
        a->SetScore(score);
    }
    MarkThreadsEnd();
    Lists.ThreadArticles(true, Lists.Threaded, true, Lists.FilterKind);
}
