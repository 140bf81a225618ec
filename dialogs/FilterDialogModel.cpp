/*
 * Applies the user's clicks, bar moves and field edits straight to the caller's filter criteria.
 * Besides that record, the object holds just the bold caption and two bar positions. The bars are
 * derived from the scores at construction and after a field edit, while a moved bar sets its score
 * instead. Closing comes last and decides from the remaining switches whether there is anything to
 * filter by.
 */
#include "dialogs/FilterDialogModel.h"

namespace {

// Touches A to Z only, so the bytes of multi-byte UTF-8 characters stay as they are.
void LowerAscii(std::string& s)
{
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch + 32);
}

} // namespace

int32_t FilterBarScore(int32_t Position)
{
    // The ends are handled first because 10 x 1000 would give 10000, beyond the limit of 9999.
    if (Position <= kFilterBarMin)
        return kFilterScoreMin;
    if (Position >= kFilterBarMax)
        return kFilterScoreMax;
    return Position * 1000;
}

int32_t FilterScoreBar(int32_t Score)
{
    if (Score <= kFilterScoreMin)
        return kFilterBarMin;
    if (Score >= kFilterScoreMax)
        return kFilterBarMax;
    // The remainder is lost: 1999 gives 1 and -1999 gives -1, so the callers leave the score
    // itself untouched.
    return Score / 1000;
}

TFilterDialogModel::TFilterDialogModel(TFilterCriteria& Criteria) : c_(Criteria)
{
    // The range counts too: a record with every switch off but a range other than 0 to 0 keeps
    // that range.
    const bool fresh = !c_.Subject && !c_.From && !c_.Days && !c_.Lines && !c_.Score &&
                       c_.ScoreFrom == 0 && c_.ScoreTo == 0;
    if (fresh) {
        c_.Subject = true;
        c_.ScoreFrom = kFilterScoreMin;
        c_.ScoreTo = kFilterScoreMax;
    }
    barFrom_ = FilterScoreBar(c_.ScoreFrom);
    barTo_ = FilterScoreBar(c_.ScoreTo);
}

bool TFilterDialogModel::Switch(TFilterSwitch S) const
{
    switch (S) {
    case fsSubject: return c_.Subject;
    case fsFrom: return c_.From;
    case fsDays: return c_.Days;
    case fsLines: return c_.Lines;
    case fsScore: return c_.Score;
    default: return false;
    }
}

void TFilterDialogModel::SetSwitch(TFilterSwitch S, bool On)
{
    switch (S) {
    case fsSubject: c_.Subject = On; break;
    case fsFrom: c_.From = On; break;
    case fsDays: c_.Days = On; break;
    case fsLines: c_.Lines = On; break;
    case fsScore: c_.Score = On; break;
    default: break;
    }
}

void TFilterDialogModel::SwitchClicked(TFilterSwitch S, bool On, bool Modifier)
{
    SetSwitch(S, On);
    // Switching off leaves the other switches and the bold caption alone.
    if (!On)
        return;
    bold_ = S;
    if (!Modifier)
        for (int i = 0; i < fsSwitchCount; ++i)
            if (i != S)
                SetSwitch(TFilterSwitch(i), false);
}

void TFilterDialogModel::BarFromMoved(int32_t Position)
{
    barFrom_ = Position;
    c_.ScoreFrom = FilterBarScore(Position);
    if (barTo_ < barFrom_) {
        barTo_ = barFrom_;
        c_.ScoreTo = FilterBarScore(barTo_);
    }
}

void TFilterDialogModel::BarToMoved(int32_t Position)
{
    barTo_ = Position;
    c_.ScoreTo = FilterBarScore(Position);
    if (barTo_ < barFrom_) {
        barFrom_ = barTo_;
        c_.ScoreFrom = FilterBarScore(barFrom_);
    }
}

void TFilterDialogModel::ScoreFromChanged(int32_t Value)
{
    c_.ScoreFrom = Value;
    barFrom_ = FilterScoreBar(Value);
    // Exact scores are compared: 1500 entered over an upper limit of 1200 raises that limit to
    // 1500, though both stand at bar 1.
    if (c_.ScoreTo < c_.ScoreFrom) {
        c_.ScoreTo = c_.ScoreFrom;
        barTo_ = FilterScoreBar(c_.ScoreTo);
    }
}

void TFilterDialogModel::ScoreToChanged(int32_t Value)
{
    c_.ScoreTo = Value;
    barTo_ = FilterScoreBar(Value);
    if (c_.ScoreTo < c_.ScoreFrom) {
        c_.ScoreFrom = c_.ScoreTo;
        barFrom_ = FilterScoreBar(c_.ScoreFrom);
    }
}

TFilterDialogResult TFilterDialogModel::Close(TFilterDialogResult Pressed)
{
    // Must precede the final test, so that a switch without a pattern does not count as a
    // criterion.
    if (c_.Subject && c_.SubjectText.empty())
        c_.Subject = false;
    if (c_.From && c_.FromText.empty())
        c_.From = false;
    // A pattern is never lowered: the case of its escapes is its meaning.
    if (!c_.SubjectCase && !c_.SubjectRegEx)
        LowerAscii(c_.SubjectText);
    if (!c_.FromCase && !c_.FromRegEx)
        LowerAscii(c_.FromText);
    // Removing the filters needs no criterion.
    if (Pressed != TFilterDialogResult::RemoveAll && !c_.Subject && !c_.From && !c_.Days &&
        !c_.Lines && !c_.Score)
        return TFilterDialogResult::Cancel;
    return Pressed;
}
