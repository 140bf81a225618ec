#pragma once
// The filter dialog's logic: the five criterion switches, the linked score
// bars and fields, and the steps every way of closing runs. The criteria
// themselves are the articles window's TFilterCriteria, edited in place.
#include "articles/ArticleListHost.h"
#include "articles/FilterCriteria.h"

#include <cstdint>
#include <string>

enum TFilterSwitch : uint8_t { fsSubject, fsFrom, fsDays, fsLines, fsScore, fsSwitchCount };

constexpr int32_t kFilterScoreMin = -9999;
constexpr int32_t kFilterScoreMax = 9999;
constexpr int32_t kFilterBarMin = -10;
constexpr int32_t kFilterBarMax = 10;

// A bar position as a score: p x 1000, the ends as the fields' limits.
int32_t FilterBarScore(int32_t Position);
// A score as a bar position: the limits at the ends, else v / 1000 toward zero.
int32_t FilterScoreBar(int32_t Score);

class TFilterDialogModel {
public:
    // Works on Criteria; a criteria record never set up gets the dialog's
    // defaults (subject on, the whole score range).
    explicit TFilterDialogModel(TFilterCriteria& Criteria);

    TFilterCriteria& Criteria() { return c_; }
    bool Switch(TFilterSwitch S) const;
    void SetSwitch(TFilterSwitch S, bool On);
    // The criterion whose group caption is bold; fsSwitchCount for none.
    TFilterSwitch BoldGroup() const { return bold_; }

    // A click turned the switch to On. Turning one on makes its caption bold
    // and, without Shift, Ctrl or Alt, turns the other four off.
    void SwitchClicked(TFilterSwitch S, bool On, bool Modifier);
    // The focus entered a control of the criterion's group.
    void GroupEntered(TFilterSwitch S) { SetSwitch(S, true); }

    int32_t BarFrom() const { return barFrom_; }
    int32_t BarTo() const { return barTo_; }
    // The user moved a bar; the fields and the other bar follow.
    void BarFromMoved(int32_t Position);
    void BarToMoved(int32_t Position);
    // The user changed a field; its bar and the other field follow.
    void ScoreFromChanged(int32_t Value);
    void ScoreToChanged(int32_t Value);

    // Closing: empty patterns switch their criterion off, a substring
    // pattern without Match case is lowered (a regular expression keeps
    // its case: \D is not \d), and with no criterion left the result is
    // Cancel.
    TFilterDialogResult Close(TFilterDialogResult Pressed);

private:
    TFilterCriteria& c_;
    TFilterSwitch bold_ = fsSwitchCount;
    int32_t barFrom_ = kFilterBarMin;
    int32_t barTo_ = kFilterBarMax;
};
