#pragma once
// The order of the header list: the comparison of two top-level entries
// (threads or articles) by one column, with the date breaking ties.
#include "articles/ListTypes.h"

#include <cstdint>
#include <string_view>

// List columns as the sort sees them.
enum TSortColumn : int32_t {
    scNone = -1,
    scSubject = 0,
    scQueue = 1,
    scLines = 2,
    scFrom = 3,
    scDate = 4,
    scScoreOrServer = 5,
    scNumberOrNewsgroup = 6,
};

// What one sort compares by; set before each sort.
struct TSortValues {
    TSortValues() = default;
    TSortValues(int32_t column, int32_t dir, bool isNewsgroup = true, bool firstArticleLines = false)
        : Column(column), Dir(dir), FirstArticleLines(firstArticleLines), IsNewsgroup(isNewsgroup)
    {
    }
    int32_t Column = scNone;
    int32_t Dir = 1;                // 1 ascending, -1 descending
    bool FirstArticleLines = false; // Lines compares threads by their first article
    bool IsNewsgroup = true;        // else a folder window (Server and Newsgroup columns)
};

// Negative when A sorts before B, positive after, 0 for equal. Three-way
// throughout: no difference of two numbers is formed, so extreme scores and
// numbers cannot overflow into the wrong order.
int32_t CompareNodes(const TNode& A, const TNode& B, const TSortValues& Values);

// Sorts stably with CompareNodes: entries that compare equal keep their order.
void SortNodes(TNodeList& List, const TSortValues& Values);
void SortNodes(TArticleRefs& List, const TSortValues& Values);

// Byte by byte with ASCII letters taken as upper case; a text that is a
// prefix of the other sorts first.
int32_t CompareTextAscii(std::string_view A, std::string_view B);
