#pragma once
// One line holding every field the overview parser fills, so two parses
// (a test's, a fuzz target's) compare as strings.
#include "model/Article.h"

#include <string>

inline std::string DescribeArticle(const TArticle& a)
{
    return std::to_string(a.Number) + "|" + std::string(a.Subject()) + "|" + std::string(a.FromName()) + "|" +
           std::string(a.FromAddress()) + "|" + std::to_string(a.Date) + "|" + std::string(a.MessageId()) +
           "|" + std::string(a.References()) + "|" + std::string(a.ParentId()) + "|" +
           std::to_string(a.Bytes) + "|" + std::to_string(a.Lines) + "|" + std::string(a.Newsgroups()) + "|" +
           std::to_string(a.Score()) + "|" + std::to_string(a.Flags);
}
