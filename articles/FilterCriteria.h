#pragma once
// The criteria of the custom filter as the filter dialog leaves them: one
// block per criterion, each tested only when it is switched on.
#include "platform/DateTime.h"

#include <cstdint>
#include <string>

struct TFilterCriteria {
    // Subject: contains Text (or matches it as a pattern with RegEx).
    bool Subject = false;
    bool SubjectRegEx = false;
    bool SubjectInvert = false;
    bool SubjectCase = false; // match case; the dialog lowers Text otherwise
    std::string SubjectText;

    // Author: the name or, failing that, the address.
    bool From = false;
    bool FromRegEx = false;
    bool FromInvert = false;
    bool FromCase = false;
    std::string FromText;

    // Effective score in ScoreFrom..ScoreTo.
    bool Score = false;
    int32_t ScoreFrom = 0;
    int32_t ScoreTo = 0;

    // At most Days days old, or older with Older.
    bool Days = false;
    int32_t DayCount = 0;
    bool Older = false;

    // At least Lines lines, or fewer with Less.
    bool Lines = false;
    int32_t LineCount = 0;
    bool Less = false;

    // 0 all criteria (AND), 1 any (OR); otherwise the last one tested decides.
    int32_t BoolMode = 0;
    // "Add to existing filter": narrow the current view instead of all articles.
    bool Cumulative = false;
};
