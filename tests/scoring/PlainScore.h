#pragma once
// The score evaluation written out plainly, for comparing the fast one with
// (a test's random files, a fuzz target's).
#include "scoring/ScoreEval.h"
#include "scoring/ScoreFile.h"

#include <algorithm>
#include <cstdint>

// The evaluation written out plainly: every test matched with its own
// compiled pattern, every time.
inline int32_t PlainScore(const TSelectedSections& sel, const TScoreFields& f)
{
    int64_t sum = 0;
    for (const TScoreSection* s : sel.Items()) {
        if (s->Tests.empty())
            break;
        for (const TScoreTest& rule : s->Tests) {
            bool r = false;
            for (const TScoreField& t : rule.Fields) {
                switch (t.Key) {
                case skLines:
                    r = f.Lines > t.Limit;
                    break;
                case skFrom:
                    r = t.Regex->Match(f.FromName) || t.Regex->Match(f.FromAddress);
                    break;
                case skSubject:
                    r = t.Regex->Match(f.Subject);
                    break;
                case skMessageId:
                    r = t.Regex->Match(f.MessageId);
                    break;
                case skReferences:
                    r = t.Regex->Match(f.References);
                    break;
                default:
                    r = t.Regex->Match(f.XRef);
                    break;
                }
                if (t.Invert)
                    r = !r;
                if ((rule.Flags & tfOr) ? r : !r)
                    break;
            }
            if (!r)
                continue;
            if ((rule.Flags & tfAbsolute) || rule.Score == 9999 || rule.Score == -9999)
                return rule.Score;
            sum += rule.Score;
        }
    }
    return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}
