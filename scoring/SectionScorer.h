#pragma once
// The score sections selected for a group, as the scorer a cache load uses
// when it rescores its articles.
#include "model/CacheBox.h"
#include "scoring/ScoreEval.h"

class TSectionScorer : public IArticleScorer {
public:
    explicit TSectionScorer(TSelectedSections& Sections) : sections_(Sections) {}
    int32_t Score(const TArticle& Article) override { return GetScore(sections_, Article); }

private:
    TSelectedSections& sections_;
};
