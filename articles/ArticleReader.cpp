/*
 * Shows articles from the local store or the server, and runs pattern searches over a newsgroup. A
 * request is refused while another fetch is on; otherwise it sets the fetching state and asks for
 * a connection, passing a callback that sends the command. The reply then comes in pieces through
 * JobData, which parses what it can and puts the rest back into the connection's buffer. At the
 * end of the reply, Finish or FinishXpat completes the job and hands the connection back. The
 * view, the viewed article and the fetching state are shared by these steps, so one request runs
 * at a time.
 */
#include "articles/ArticleReader.h"

#include "articles/ArticlesWindowModel.h"
#include "model/CacheBox.h"
#include "model/Folder.h"
#include "platform/MessageBoxes.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace {

// Pattern searches are not among these: JobData deals with them before it asks here, and leaves
// the buffer of any other job untouched.
bool IsReadJob(TNNTPJob job)
{
    return job == njArticle || job == njReference || job == njHead;
}

} // namespace

// guard_ is the context object of the delayed message box in FinishXpat: Qt drops the call if the
// guard is destroyed first.
TArticleReader::TArticleReader(TArticlesWindowModel& Model, TArticleView& View, IReaderHost& Host)
    : model_(Model), view_(View), host_(Host), guard_(std::make_unique<QObject>())
{}

TArticleReader::~TArticleReader() = default;

// The pointer is borrowed from the group state and can be null, so callers test it before use.
TMailbox* TArticleReader::Store() const
{
    const TGroupState& s = model_.State();
    return model_.IsNewsgroup() ? static_cast<TMailbox*>(s.CacheBox.get())
                                : static_cast<TMailbox*>(s.Folder.get());
}

// A job that could not start leaves nothing half done: the fetching state
// goes and the gauge says so.
void TArticleReader::Failed(const char* What)
{
    model_.SetFetching(false);
    model_.Host().SetGauge(std::string(What) + ": no connection to the server could be had.", 0);
    model_.Host().UpdateMenu();
}

// Tells whether a request reached a connection by looking for its job and node on both of them.
// Reference and search jobs have no node, so they match on the job and a null node. Callers also
// test Fetching(): if that is already off, the request has ended by another path and is not
// reported as failed.
bool TArticleReader::Started(TNNTPJob Job, TNode* Node)
{
    for (TNNTP* c : {model_.Slots().PrimaryConn(), model_.Slots().SecondaryConn()})
        if (c && c->Job == Job && c->RequestNode == Node)
            return true;
    return false;
}

// Tries the store first and the server second. True means that the text is shown or that a request
// is under way, so the caller can't take it as a sign that the article is already on screen.
bool TArticleReader::GetArticle(TArticle* Node)
{
    if (!Node || model_.Fetching())
        return false;
    model_.SetFetching(true);
    model_.Host().CheckAutoCollapse(Node);
    const bool queue = !model_.IsNewsgroup() && model_.FolderKind() == mkQueue;
    TMemoryStream text;
    TMailbox* store = Store();
    bool found = false;
    try {
        // A negative BodyOffset means that no body is stored, and the store is not asked.
        found = store && Node->BodyOffset >= 0 && store->ReadBody(*Node, text);
    } catch (const Exception& e) {
        // An unreadable body counts as a missing one, so a newsgroup or queue article is still
        // fetched from the server below.
        found = false;
        model_.Host().SetGauge(e.Message(), 0);
    }
    if (!found) {
        if (model_.IsNewsgroup() || queue) {
            model_.GetFreeSocket(njArticle, Node, {}, [this](TNNTP& c) { ReadArticleJob(c); });
            if (!Started(njArticle, Node) && model_.Fetching()) {
                Failed("The article could not be read");
                return false;
            }
            return true;
        }
        Boxes().ShowError("Article not found");
        model_.SetFetching(false);
        return false;
    }
    std::string_view bytes = text.Bytes();
    // One closing zero byte is not part of the article: four bytes "abc" plus zero become three.
    // The view points into text, which must therefore outlive the loading.
    if (!bytes.empty() && bytes.back() == '\0')
        bytes.remove_suffix(1);
    view_.HeadJob = false;
    model_.SetViewedArticle(Node);
    view_.LoadStored(bytes);
    // The headers are those the view has just parsed, so this has to follow LoadStored.
    TakeParsedHeaders(*Node, view_.ViewerMime.Headers);
    host_.ShowText();
    host_.SetTitle(Node->Subject());
    model_.SetFetching(false);
    host_.AddToHistory(Node);
    model_.MarkRead(Node, true, true);
    model_.Host().UpdateMenu();
    return true;
}

// Unlike GetArticle this never looks into the store; a folder other than the queue has no server
// to ask and is refused.
bool TArticleReader::GetHeader(TArticle* Node)
{
    const bool queue = !model_.IsNewsgroup() && model_.FolderKind() == mkQueue;
    if (!Node || model_.Fetching() || (!model_.IsNewsgroup() && !queue))
        return false;
    model_.SetFetching(true);
    model_.Host().CheckAutoCollapse(Node);
    model_.GetFreeSocket(njHead, Node, {}, [this](TNNTP& c) { ReadHeaderJob(c); });
    if (!Started(njHead, Node) && model_.Fetching()) {
        Failed("The header could not be read");
        return false;
    }
    return true;
}

// Fetches a message that need not be in the list, so the request carries the id instead of a node.
// Bytes 33 to 126 are accepted; a space (32), CR (13) or LF (10) would split the command line.
bool TArticleReader::GetArtByMsgID(const std::string& MsgID)
{
    if (!model_.IsNewsgroup() || model_.Fetching() || MsgID.empty())
        return false;
    // The id goes into a protocol line: nothing but one printable token.
    for (char c : MsgID)
        if (uint8_t(c) <= 32 || uint8_t(c) >= 127)
            return false;
    model_.SetFetching(true);
    model_.GetFreeSocket(njReference, nullptr, MsgID, [this](TNNTP& c) { ReadReferenceJob(c); });
    if (!Started(njReference, nullptr) && model_.Fetching()) {
        Failed("The article could not be fetched");
        return false;
    }
    return true;
}

// Works from the raw text still held by the view, without a connection. A message fetched by id
// has no article record, so its title is built from the parsed headers.
void TArticleReader::RedisplayArticle()
{
    if ((!model_.ViewedArticle() && model_.ViewedRefId().empty()) || view_.RawText.TotalSize() == 0)
        return;
    view_.Redisplay();
    host_.ShowText();
    if (TArticle* a = model_.ViewedArticle())
        host_.SetTitle(a->Subject());
    else
        TitleFromHeaders("[Ref] ");
    model_.SetFetching(false);
}

// Subject "Hello" and name "Ann" with the prefix "[Ref] " give "[Ref] Hello - Ann". The id stands
// in for an empty subject, the address for an empty name, and with neither name nor address the
// dash is left out.
void TArticleReader::TitleFromHeaders(std::string_view Prefix)
{
    const THeaders& h = view_.ViewerMime.Headers;
    std::string title(Prefix);
    title += h.Subject.empty() ? model_.ViewedRefId() : h.Subject;
    if (!h.FromName.empty() || !h.FromAddress.empty())
        title += " - " + (h.FromName.empty() ? h.FromAddress : h.FromName);
    host_.SetTitle(title);
}

// Common start of article and header jobs. On null the connection has already been released, so
// the caller must return without sending anything on it.
TArticle* TArticleReader::BeginReadJob(TNNTP& Conn, bool Head)
{
    auto* a = dynamic_cast<TArticle*>(Conn.RequestNode);
    if (!a) {
        model_.ReleaseSocket(&Conn, false, false, false);
        return nullptr;
    }
    model_.SetViewedArticle(a);
    view_.HeadJob = Head;
    view_.StartArticle(true, true);
    host_.ShowText();
    host_.SetTitle(a->Subject());
    Conn.Job = Head ? njHead : njArticle;
    // The total is counted in lines, as is the position JobData sets from ViewerLines. A header
    // has no known length and gets 0.
    Conn.Progress = {Head ? "Reading header..." : "Reading article...", Head ? 0 : a->Lines, 0};
    model_.Slots().ShowProgress(Conn);
    return a;
}

void TArticleReader::ReadArticleJob(TNNTP& Conn)
{
    TArticle* a = BeginReadJob(Conn, false);
    if (!a)
        return;
    // An article number holds only within one group on one server, while a message id holds on any
    // server. The number is used only if no other server is in play, both group names are known
    // and the number is above 0.
    const bool byId = model_.Slots().OverrideServer() || model_.State().GroupCopy->Name.empty() ||
                      Conn.GroupName.empty() || a->Number <= 0;
    if (byId)
        Conn.Article(std::string(a->MessageId()));
    else
        Conn.ArticleByNumber(a->Number);
    // Finish takes this flag away when the article has come in.
    a->SetFlag(afBusy, true);
    model_.Host().RefreshNode(a);
}

void TArticleReader::ReadHeaderJob(TNNTP& Conn)
{
    TArticle* a = BeginReadJob(Conn, true);
    if (!a)
        return;
    if (!model_.State().GroupCopy->Name.empty() && !Conn.GroupName.empty() && a->Number > 0)
        Conn.HeadByNumber(a->Number);
    else
        Conn.Head(std::string(a->MessageId()));
}

void TArticleReader::ReadReferenceJob(TNNTP& Conn)
{
    const std::string id = Conn.RequestText;
    // There is no article record behind this text yet; AddRefArt sets one at the end if the
    // message belongs in the list.
    model_.SetViewedArticle(nullptr, id);
    view_.HeadJob = false;
    view_.StartArticle(true, true);
    host_.ShowText();
    host_.SetTitle("[Ref] " + id);
    Conn.Job = njReference;
    Conn.Progress = {"Getting reference...", 0, 0};
    model_.Slots().ShowProgress(Conn);
    Conn.Article(id);
}

void TArticleReader::JobData(TNNTP& Conn)
{
    if (Conn.Job == njXpat) {
        bool eof = false;
        const TGroupState& s = model_.State();
        const int32_t low = s.GroupCopy ? s.GroupCopy->Low : 0;
        // Filled at the first number to be scored, so a piece of the reply without one costs no
        // walk over the articles. Several articles may share a number, hence the vector.
        std::unordered_map<int32_t, std::vector<TArticle*>> byNumber;
        bool indexed = false;
        // Bit 0 of the set stands for the group's low number: with low 1000, article 1003 is bit
        // 3. Numbers below low count as not present.
        auto present = [&](int32_t n) { return n >= low && low >= 0 && s.PresentSet.Get(int64_t(n) - low); };
        auto score = [&](int32_t n) {
            if (!indexed) {
                for (const auto& a : model_.Lists().Articles)
                    byNumber[a->Number].push_back(a.get());
                indexed = true;
            }
            for (TArticle* a : byNumber[n])
                a->SetScore(xpatScore_);
        };
        std::string_view rest = xpat_.Parse(Conn.GetBuffer(), eof, present, score);
        Conn.SetBuffer(rest);
        if (eof)
            FinishXpat(Conn);
        return;
    }
    if (!IsReadJob(Conn.Job))
        return;
    bool eof = false;
    std::string_view rest = view_.ParseArticle(true, Conn.GetBuffer(), eof);
    Conn.SetBuffer(rest);
    host_.ShowText();
    Conn.Progress.Position = view_.ViewerLines;
    // The gauge is redrawn only when the line count is a multiple of 32: at 64 it is, at 65 it is
    // not.
    if (view_.ViewerLines % 32 == 0)
        model_.Slots().ShowProgress(Conn);
    // This comes last because Finish releases the connection.
    if (eof)
        Finish(Conn);
}

void TArticleReader::Finish(TNNTP& Conn)
{
    const TNNTPJob job = Conn.Job;
    Conn.EndReply();
    TArticle* a = model_.ViewedArticle();
    if (a)
        a->SetFlag(afGone, false);
    model_.Host().ClearGauge();
    // A reference job is left out here; AddRefArt places its headers.
    if (a && job != njReference)
        TakeParsedHeaders(*a, view_.ViewerMime.Headers);
    view_.ViewerMime.Headers.EndOfHeaders = true;
    view_.BodyShown = job != njHead;
    const int32_t number = Conn.ArticleNumber;
    if (job == njReference) {
        TitleFromHeaders("[Ref] ");
        AddRefArt(number);
    } else if (job == njArticle && a) {
        host_.AddToHistory(a);
        model_.MarkRead(a, true, true);
        a->SetFlag(afBusy, false);
        model_.Host().RefreshNode(a);
        // Only a whole article is kept: a cut-off transfer never reaches the cache.
        TMailbox* store = Store();
        const bool keep = model_.IsNewsgroup() || model_.FolderKind() == mkQueue;
        if (store && keep && view_.StorableInCache()) {
            std::string_view raw = view_.RawText.Bytes();
            if (!raw.empty() && raw.back() == '\0')
                raw.remove_suffix(1);
            TMemoryStream copy;
            copy.WriteBuffer(raw);
            // A failed write costs only the stored copy: the article stays on screen and the job
            // still ends as a success.
            try {
                store->AppendBody(*a, copy, int32_t(raw.size()));
            } catch (const Exception& e) {
                model_.Host().SetGauge(e.Message(), 0);
            }
        }
        model_.Host().UpdateMenu();
    }
    model_.Slots().JobSucceeded();
    model_.ReleaseSocket(&Conn, false, true, false);
}

// PlaceReference decides among three outcomes: the text stays a mere reference, it belongs to an
// article already listed, or a new record is made for it.
void TArticleReader::AddRefArt(int32_t Number)
{
    const TGroupState& s = model_.State();
    if (!s.GroupCopy)
        return;
    const THeaders& h = view_.ViewerMime.Headers;
    auto byNumber = [&](int32_t n) -> TArticle* {
        for (const auto& a : model_.Lists().Articles)
            if (a->Number == n)
                return a.get();
        return nullptr;
    };
    TRefPlacement p =
        PlaceReference(Number, h, s.GroupCopy->Name, s.GroupCopy->Low, s.GroupCopy->High, byNumber);
    if (p.Kind == TRefPlacement::StayReference)
        return;
    TArticle* a = p.Article;
    if (p.Kind == TRefPlacement::New) {
        auto made = model_.Lists().NewArticle();
        FillReferenceArticle(*made, p.Number, h);
        // The plain pointer is taken before the list becomes the owner, as made is empty after the
        // move.
        a = made.get();
        model_.Lists().AddArrived(std::move(made));
        if (s.CacheBox)
            s.CacheBox->Dirty = true;
    }
    // An article without a row may be hidden by the filter, so the filter is lifted before the
    // article is shown as active.
    if (a->Row < 0 && model_.Lists().RemoveFilterEnabled)
        model_.Lists().acvRemoveFilterExecute();
    model_.SetViewedArticle(a);
    host_.AddToHistory(a);
    model_.MarkRead(a, true, true);
    // A body already stored, with BodyOffset 0 or more, is not appended a second time.
    if (TMailbox* store = Store(); store && view_.StorableInCache() && a->BodyOffset < 0) {
        std::string_view raw = view_.RawText.Bytes();
        if (!raw.empty() && raw.back() == '\0')
            raw.remove_suffix(1);
        TMemoryStream copy;
        copy.WriteBuffer(raw);
        try {
            store->AppendBody(*a, copy, int32_t(raw.size()));
        } catch (const Exception& e) {
            model_.Host().SetGauge(e.Message(), 0);
        }
    }
    host_.ShowActive();
}

void TArticleReader::ReadJobBroken()
{
    // A part whose output was still open when the connection broke is not
    // kept as if it were whole.
    TMime& m = view_.ViewerMime;
    // The open output belongs to the last part, so that one alone is dropped; with no output open,
    // every part is kept.
    if (m.Out && !m.Parts.empty()) {
        m.Out.reset();
        m.Parts.pop_back();
    }
}

// ---- pattern searches

bool TArticleReader::StartXpatSearch(const std::string& Command, int32_t Score)
{
    if (!model_.IsNewsgroup() || model_.Fetching() || Command.empty())
        return false;
    // Kept in members because StartXpat reads the command when a connection is ready, and JobData
    // needs the score as hits come in.
    xpatCommand_ = Command;
    xpatScore_ = Score;
    model_.SetFetching(true);
    model_.GetFreeSocket(njXpat, nullptr, {}, [this](TNNTP& c) { StartXpat(c); });
    if (!Started(njXpat, nullptr) && model_.Fetching()) {
        Failed("The search could not start");
        return false;
    }
    return true;
}

void TArticleReader::StartXpat(TNNTP& Conn)
{
    Conn.Job = njXpat;
    Conn.Progress = {"XPAT " + xpatCommand_, 0, 0};
    model_.Slots().ShowProgress(Conn);
    xpat_.Clear();
    xpat_.Reconstruct = false;
    model_.SetReconstructOrigin(nullptr);
    reconstructId_.clear();
    // A second command left over from a reconstruction would otherwise be sent by FinishXpat after
    // this search.
    pendingXpat_.clear();
    Conn.Xpat(xpatCommand_);
}

bool TArticleReader::ReconstructThread(TArticle* Article)
{
    if (!model_.IsNewsgroup() || model_.Fetching() || !Article || Article->MessageId().empty() ||
        Article->References().empty())
        return false;
    std::string first, second;
    // Made here only to learn whether the search is possible; StartReconstruct builds the commands
    // again from the origin it finds then.
    if (!ReconstructCommands(Article->MessageId(), Article->References(), first, second))
        return false;
    reconstructId_ = std::string(Article->MessageId());
    model_.SetReconstructOrigin(Article);
    model_.SetFetching(true);
    model_.GetFreeSocket(njXpat, nullptr, {}, [this](TNNTP& c) { StartReconstruct(c); });
    if (!Started(njXpat, nullptr) && model_.Fetching()) {
        model_.SetReconstructOrigin(nullptr);
        model_.Host().ClearReconstructMark();
        Failed("The thread could not be reconstructed");
        return false;
    }
    return true;
}

void TArticleReader::StartReconstruct(TNNTP& Conn)
{
    // The origin is taken again now that the connection is ready: it may
    // have gone with a reload.
    TArticle* a = model_.ReconstructOrigin();
    std::string first, second;
    // The id is compared as well as the pointer, so a different article now standing as the origin
    // does not start the search.
    if (!a || a->MessageId() != reconstructId_ ||
        !ReconstructCommands(a->MessageId(), a->References(), first, second)) {
        model_.SetReconstructOrigin(nullptr);
        model_.Host().ClearReconstructMark();
        model_.ReleaseSocket(&Conn, false, false, false);
        return;
    }
    Conn.Job = njXpat;
    Conn.Progress = {"Searching,..", 0, 0};
    model_.Slots().ShowProgress(Conn);
    xpat_.Clear();
    xpat_.Reconstruct = true;
    pendingXpat_ = second;
    xpatCommand_ = first;
    Conn.Xpat(xpatCommand_);
}

// Runs at the end of each search reply. A reconstruction passes through twice if it has a second
// command: the first time sends that command on the same connection, the second time evaluates the
// hits.
void TArticleReader::FinishXpat(TNNTP& Conn)
{
    Conn.EndReply();
    if (!pendingXpat_.empty()) {
        xpatCommand_ = pendingXpat_;
        // Emptied before sending, or the end of the second reply would send the command again.
        // xpat_ is not cleared between the two searches.
        pendingXpat_.clear();
        Conn.Xpat(xpatCommand_);
        return;
    }
    // HitsFound alone is not enough: it can be set while Hits, the numbers still to be fetched, is
    // empty.
    if (xpat_.HitsFound && !xpat_.Hits.empty()) {
        model_.Host().SetGauge("Retrieving " + std::to_string(xpat_.Hits.size()) + " articles.");
        std::deque<int32_t> hits;
        for (const std::string& h : xpat_.Hits)
            hits.push_back(std::stoi(h));
        // Sorted as numbers, since as text "10" would come before "9". Sorting also brings equal
        // numbers together, which unique needs: 12, 7, 12 becomes 7, 12.
        std::sort(hits.begin(), hits.end());
        hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
        if (!xpat_.Reconstruct)
            model_.Lists().ThreadArticles(false, model_.Lists().Threaded, false, model_.Lists().FilterKind);
        model_.Lists().XpatScore = xpat_.Reconstruct ? 0 : xpatScore_;
        model_.Slots().JobSucceeded();
        // The connection is given back and the hits and open mode are set before LoadHeaders,
        // which starts the download that uses them.
        model_.ReleaseSocket(&Conn, false, true, false);
        model_.Download().SetXpatHits(std::move(hits));
        model_.Download().SetOpenMode(omXpatHits);
        model_.LoadHeaders(false);
        return;
    }
    if (xpat_.HitsFound && !xpat_.Reconstruct) {
        // Only present articles matched: they show their new score.
        model_.Lists().ThreadArticles(false, model_.Lists().Threaded, false, model_.Lists().FilterKind);
    }
    model_.Host().ClearGauge();
    model_.ReleaseSocket(&Conn, false, true, false);
    // A reconstruction that gets here has no articles to fetch, so it ends with the same message
    // as a search without a match, and its origin and mark are taken back.
    if (!xpat_.HitsFound || xpat_.Reconstruct) {
        model_.SetReconstructOrigin(nullptr);
        model_.Host().ClearReconstructMark();
        // Never a box inside a socket handler: it waits for the event loop.
        QTimer::singleShot(0, guard_.get(),
                           [] { Boxes().MessageDlg("No article found.", TMsgDlgType::Information, mbOK); });
    }
}

TArticle* TArticleReader::ReconstructTarget() const
{
    return model_.ReconstructOrigin();
}

std::string TArticleReader::MissingQuestion(std::string_view MessageId)
{
    return "Message " + std::string(MessageId) + " not found\r\nDo you want to search Dejanews?";
}
