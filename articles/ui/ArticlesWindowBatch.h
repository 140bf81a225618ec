#pragma once
// The articles window's side of its batch: what the batch, the outbox
// sender, its poster and the Q-Archive loop ask of the window, answered
// from the window's model, its folder or cache and its gauge. Posted steps
// are bound to the window, so they die with it.
#include "articles/Batch.h"
#include "articles/FolderActions.h"
#include "articles/OutboxSend.h"
#include "net/Poster.h"

#include <memory>
#include <string>
#include <vector>

class QTimer;
class TArticlesWindow;
class TFolder;

class TArticlesWindowBatch final : public IBatchHost,
                                   public IOutboxHost,
                                   public IPosterHost,
                                   public IQArchiveHost {
public:
    explicit TArticlesWindowBatch(TArticlesWindow& Window);
    ~TArticlesWindowBatch() override;

    TBatch Batch{*this};
    // Made for an Outbox window's first send run.
    TOutboxSender& Sender();
    bool HasSender() const { return sender_ != nullptr; }
    // The statistics: while it runs, the caption shows the run's figures.
    QTimer* StatTimer = nullptr;
    // The folder a Q-Archive loop stores into.
    const TFolderInfo* QArchiveTarget = nullptr;
    // The Q-Archive loop copies (else a queue folder deletes what it stored).
    bool QArchiveCopy = false;
    // The outbox sender's mail port; 0 its default.
    uint16_t SmtpPort = 0;

    // IBatchHost
    void PostStep(std::function<void()> F) override;
    bool NetworkWork() override;
    void StartBatchJob(TArticle& A) override;
    void ReleaseBatchConnection(TNNTP* Conn) override;
    bool FetchByMessageId() override;
    bool ReadLocalText(TArticle& A, std::string& Text) override;
    bool AppendToTarget(const TFolderInfo& Target, TArticle& A, std::string_view Text) override;
    TMailboxKind FolderKind() override;
    bool StoreBody(TArticle& A, std::string_view Text) override;
    void MarkRead(TArticle& A, bool Read) override;
    void MarkDeleted(TArticle& A) override;
    void RefreshArticle(TArticle& A) override;
    void RefreshQueueFrom(int32_t First) override;
    void QueueChanged() override;
    void ShowGauge(std::string_view Text, int32_t Max, int32_t Position) override;
    void ShowError(std::string_view Text) override;
    void BatchEnded(TBatchMode Mode, std::string_view Message) override;
    void PostNextQueued(TArticle& M) override;
    bool IsMine(const TArticle& A) override;
    // The window's identity, or one of the identity list.
    bool IsMyAuthor(std::string_view Name, std::string_view Address);
    std::string CancelGroup() override;
    void LaunchFile(const std::string& Path) override;

    // IOutboxHost
    bool ReadStoredText(TArticle& M, TMemoryStream& Text) override;
    void SaveFlags(TArticle& M) override;
    bool AppendToSent(TArticle& M, std::string_view Text) override;
    bool HasGaugeText() override;
    void SendEnded(bool Done) override;

    // IPosterHost
    TProfile* FindProfile(std::string_view Alias) override;
    TProfile* FirstProfile() override;
    TNNTP& AcquireNNTP(TProfile& Profile) override;

    // IQArchiveHost
    bool StoreInQueueFolder(TArticle& A) override;
    void AfterStored(TArticle& A) override;

private:
    // A's stored text (without the NUL behind it); false when none.
    bool StoredText(const TArticle& A, std::string& Text);
    // The target text a record appended from this window carries.
    std::string TargetText(const TArticle& A) const;

    TArticlesWindow& w_;
    std::unique_ptr<TOutboxSender> sender_;
    // The run's target folder, opened once for the run.
    std::unique_ptr<TFolder> target_;
    TFolderInfo targetInfo_;
    std::string targetPath_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
