// Overview lines read into article records the way the header download
// reads them, then threaded with the options the input chooses. Posters
// choose Message-IDs and References freely: chains given replies first,
// rings, self-references, duplicates, parts of sets. Every article of the
// view must be placed exactly once, thread members must point back at
// their thread, and the rows must match what the lists hold; the waiting
// forest must place the view as the walks up to parents do. A pass that
// grows faster than the input shows as a timeout.
#include "FuzzSupport.h"

#include "articles/ArticleLists.h"
#include "articles/NoListCalls.h"
#include "articles/ThreadingPass.h"
#include "model/HeaderText.h"
#include "model/Mailbox.h"

#include "articles/OverviewLine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Asks nothing and answers no: the lists only report to it. It keeps the
// focus and a page height so the moves after a pass have rows to work on.
class TQuietListHost final : public TNoListCalls<IArticleListHost> {
public:
    void FocusRow(int32_t Row) override { focused_ = Row; }
    int32_t FocusedRow() override { return focused_; }
    int32_t VisibleRowCount() override { return 20; }
    bool ReconstructingThread() override { return Reconstructing; }
    bool Reconstructing = false;

private:
    int32_t focused_ = -1;
};

// The fields of each line as the download stores them.
void ReadLines(std::string_view text, TArticleLists& lists)
{
    std::string name, address;
    int32_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        TOverviewLine f;
        SplitOverviewLine(line, f);
        auto a = lists.NewArticle();
        a->Number = ++number;
        a->SetSubject(f.Fields[ofSubject]);
        ParseAddress(f.Fields[ofFrom], name, address);
        a->SetFromName(name);
        a->SetFromAddress(address);
        a->Date = ParseArticleDate(f.Fields[ofDate]);
        a->SetMessageId(f.Fields[ofMessageId]);
        SetArticleReferences(*a, f.Fields[ofReferences]);
        if (!a->ParentId().empty() && a->ParentId() == a->MessageId())
            a->SetParentId({});
        int32_t lines = 100;
        if (!ParseOverviewNumber(f.Fields[ofLines], lines))
            lines = 100;
        a->Lines = lines;
        a->SetScore(int32_t(number % 7) - 3);
        a->SetRead(number % 3 == 0);
        lists.Articles.push_back(std::move(a));
    }
}

// Each article of the view once in the lists, members in their threads,
// rows numbered as the list shows them.
void Check(const TArticleLists& lists, size_t viewCount, const TListStats& stats)
{
    if (stats.Count != int32_t(viewCount))
        std::abort();
    size_t placed = 0;
    for (size_t i = 0; i < lists.TopLevel.size(); ++i) {
        const TNode* n = lists.TopLevel[i];
        if (n->ListIndex != int32_t(i))
            std::abort();
        if (const TAThread* t = AsThread(n)) {
            if (t->Articles.empty())
                std::abort();
            for (size_t k = 0; k < t->Articles.size(); ++k) {
                const TArticle* a = t->Articles[k];
                if (a->Thread != t || a->ListIndex != int32_t(k) || a->Depth < 1)
                    std::abort();
                // A reply sits below an earlier member one level up.
                if (k == 0 ? a->Depth != 1 : a->Depth > t->Articles[k - 1]->Depth + 1)
                    std::abort();
            }
            placed += t->Articles.size();
        } else {
            if (static_cast<const TArticle*>(n)->Thread)
                std::abort();
            ++placed;
        }
    }
    if (placed != viewCount)
        std::abort();
    for (size_t r = 0; r < lists.Rows.size(); ++r)
        if (lists.Rows[r]->Row != int32_t(r))
            std::abort();
}

// The placement the pass left, by article number.
std::string Placement(const TArticleLists& lists)
{
    std::string out;
    for (size_t i = 0; i < lists.ViewCount(); ++i)
        out += std::to_string(lists.ViewItem(lists.View, i)->Number) + " ";
    for (const TNode* n : lists.TopLevel) {
        out += "\n";
        if (const TAThread* t = AsThread(n)) {
            out += "T " + std::string(t->Subject()) + " " + std::to_string(t->PartsPresent) + ":";
            for (const TArticle* a : t->Articles)
                out += " " + std::to_string(a->Number) + "/" + std::to_string(a->Depth) + "/" +
                       std::to_string(int(a->MultipartState));
        } else {
            out += std::to_string(static_cast<const TArticle*>(n)->Number);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size))
        return 0;
    TFuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    static TQuietListHost host;
    host.Reconstructing = flags & 8;
    TArticleLists lists(&host);
    lists.SetKind(!(flags & 1), mkFolder);
    lists.MultiPartThreading = flags & 2;
    lists.AllExpanded = flags & 4;
    lists.SortColumn = int32_t((flags >> 4) % 8) - 1;
    lists.SortDir = flags & 128 ? -1 : 1;
    const TSettings saved = Settings;
    Settings.NewSubjectNewThread = flags & 64;
    ReadLines(in.Rest(), lists);

    // The walks up to parents all the way, against the waiting forest from
    // the first article on: the same placement.
    TThreadingPass::ForestAfterWalkSteps = INT32_MAX;
    lists.ThreadArticles(false, true, true, fkNone);
    Check(lists, lists.Articles.size(), lists.AllStats);
    const std::string walked = Placement(lists);
    {
        TArticleLists again(&host);
        again.SetKind(lists.IsNewsgroup(), mkFolder);
        again.MultiPartThreading = lists.MultiPartThreading;
        again.AllExpanded = lists.AllExpanded;
        again.SortColumn = lists.SortColumn;
        again.SortDir = lists.SortDir;
        ReadLines(in.Rest(), again);
        TThreadingPass::ForestAfterWalkSteps = 0;
        again.ThreadArticles(false, true, true, fkNone);
        TThreadingPass::ForestAfterWalkSteps = -1;
        if (Placement(again) != walked)
            std::abort(); // the forest placed the view otherwise
    }
    // Again over the same records, now in the order the pass left them,
    // and then through a filter's view.
    lists.ThreadArticles(false, true, false, fkNone);
    Check(lists, lists.Articles.size(), lists.AllStats);
    lists.ThreadArticles(true, true, false, fkUnread);
    Check(lists, lists.ViewCount(), lists.FilterStats);
    Settings = saved;
    return 0;
}
