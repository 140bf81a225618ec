#pragma once
// Reading articles for the viewer, without the window: the text of an
// article from the group's cache or the folder file, else from the server
// by number, by Message-ID or as its header only; the arrival of its data
// through the view's parser; the cache copy once the whole article has
// arrived; the marks and the history; and the pattern searches on the
// server (free search and thread reconstruction) with the placement of a
// reference fetched by Message-ID.
//
// The articles window owns one reader next to its model and hands it the
// host calls of the model that concern the viewer (StartArticle, JobData,
// ArticleMissing, ReadJobBroken, FetchingDone, ResumeRead,
// ResumeReference); the reader calls back through IReaderHost.
#include "articles/ArticleView.h"
#include "articles/PatternSearch.h"
#include "net/NNTP.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QObject;
class TArticlesWindowModel;
class TArticle;
class TMailbox;
class TNode;

class IReaderHost {
public:
    virtual ~IReaderHost() = default;
    // The viewer takes what the view rendered since the last call.
    virtual void ShowText() = 0;
    virtual void SetTitle(std::string_view Title) = 0;
    virtual void AddToHistory(TArticle* Article) = 0;
    // acvShowActive: the viewed article highlighted in the list.
    virtual void ShowActive() = 0;
};

class TArticleReader {
public:
    TArticleReader(TArticlesWindowModel& Model, TArticleView& View, IReaderHost& Host);
    ~TArticleReader();
    TArticleReader(const TArticleReader&) = delete;
    TArticleReader& operator=(const TArticleReader&) = delete;

    // ---- starting reads
    // Shows Node from the store, or starts a read job; nothing while a read
    // is under way. False when nothing was shown and no job could start
    // (the fetching state is cleared and the gauge says why).
    bool GetArticle(TArticle* Node);
    bool GetHeader(TArticle* Node);
    bool GetArtByMsgID(const std::string& MsgID);
    // Renders the raw text again with the view's options.
    void RedisplayArticle();

    // ---- continuations and data
    // The start both share: the viewed article, an empty view, the job and
    // its gauge; nil (the connection released) without an article.
    TArticle* BeginReadJob(TNNTP& Conn, bool Head);
    void ReadArticleJob(TNNTP& Conn);
    void ReadHeaderJob(TNNTP& Conn);
    void ReadReferenceJob(TNNTP& Conn);
    // The model's JobData: article, header, reference and XPAT replies.
    void JobData(TNNTP& Conn);
    // The model's ReadJobBroken: the part being decoded is dropped.
    void ReadJobBroken();

    // ---- pattern searches
    // A free search with the argument of XpatFreeCommand and the score
    // present hits get.
    bool StartXpatSearch(const std::string& Command, int32_t Score);
    // Reconstruct Thread for Article (the current article).
    bool ReconstructThread(TArticle* Article);
    const TXpatReply& Xpat() const { return xpat_; }
    // After a reconstruction's hits are loaded: the article to bring into view.
    TArticle* ReconstructTarget() const;

    // The question of a missing article ("Message ... not found").
    static std::string MissingQuestion(std::string_view MessageId);

private:
    TMailbox* Store() const;
    bool Started(TNNTPJob Job, TNode* Node);
    void Failed(const char* What);
    void Finish(TNNTP& Conn);
    void FinishXpat(TNNTP& Conn);
    void StartXpat(TNNTP& Conn);
    void StartReconstruct(TNNTP& Conn);
    void AddRefArt(int32_t Number);
    void TitleFromHeaders(std::string_view Prefix);

    TArticlesWindowModel& model_;
    TArticleView& view_;
    IReaderHost& host_;
    TXpatReply xpat_;
    std::string xpatCommand_, pendingXpat_;
    int32_t xpatScore_ = 0;
    std::string reconstructId_;      // Message-ID of the reconstruction's origin
    std::unique_ptr<QObject> guard_; // posted boxes die with the reader
};
