/*
 * Fills the rule fields from an article, checks the patterns as they change and turns the choices
 * into one score rule. Prepare decides whether Fill must run; Fill builds the pattern lists and
 * sends the field texts through PatternChanged, whose errors_ then gate CopyEnabled and
 * ApplyEnabled. ComposeRule builds the text with HeaderLine, and Apply hands it to AddScoreRule.
 * The article is copied, but the section list is kept by pointer, so it must still exist when
 * ApplyPreset fills again.
 */
#include "dialogs/AddScoreModel.h"

#include "model/Perlre.h"
#include "model/Settings.h"
#include "model/TextUtils.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "scoring/ScoreEval.h"
#include "scoring/ScoreRuleFile.h"

#include <cmath>

namespace {

constexpr const char* kCrLf = "\r\n";

// Indexed by TScoreHeader, so the order must follow that enum.
constexpr std::string_view kCaption[shHeaderCount] = {"Subject", "From", "References",
                                                      "XRef",    "Lines", "Message-ID"};

void AddNonEmpty(std::vector<std::string>& entries, std::string_view text)
{
    if (!text.empty())
        entries.push_back(ScoreLiteral(text));
}

} // namespace

// A rule for the file needs at least one chosen header. A copy can do without, since ComposeRule
// writes the unchosen headers there as lines marked with %.
bool TAddScoreModel::ApplyEnabled() const
{
    if (!CopyEnabled())
        return false;
    for (const auto& h : Headers)
        if (h.On)
            return true;
    return false;
}

std::string TAddScoreModel::ExistingText() const
{
    if (ExistingIndex < 0 || size_t(ExistingIndex) >= ExistingEntries.size())
        return {};
    return ExistingEntries[size_t(ExistingIndex)];
}

std::string TAddScoreModel::PatternText(int32_t Tag) const
{
    switch (Tag) {
    case ptExisting: {
        // The ~ marks an inverted section and is no part of the expression, so it is cut off
        // before the syntax check: ~abc is checked as abc.
        std::string s = ExistingText();
        return !s.empty() && s[0] == '~' ? s.substr(1) : s;
    }
    case ptNew: return NewText;
    case ptSubject: return Headers[shSubject].Text;
    case ptFrom: return Headers[shFrom].Text;
    case ptRefs: return Headers[shRefs].Text;
    case ptXRef: return Headers[shXRef].Text;
    case ptMsgID: return Headers[shMsgID].Text;
    default: return {};
    }
}

bool TAddScoreModel::Prepare(const TAddScoreArticle& Article, const TScoreSectionList& All)
{
    // The section list is compared by address, so a reload into the same object goes unnoticed
    // here; MarkStale covers that case.
    const bool other = !filled_ || Article.MessageId != article_.MessageId ||
                       Article.GroupName != article_.GroupName || all_ != &All;
    const bool fill = other || stale_;
    if (fill)
        Fill(Article, All);
    stale_ = false;
    firstUse_ = false;
    return fill;
}

void TAddScoreModel::Fill(const TAddScoreArticle& Article, const TScoreSectionList& All)
{
    article_ = Article;
    all_ = &All;
    filled_ = true;
    errors_.clear();
    errorText_.clear();

    TSelectedSections group;
    SelectSections(Article.GroupName, All, group);
    // The anchors tie the new section to exactly this group, not to groups whose names merely
    // contain it.
    NewText = "^" + ScoreLiteral(Article.GroupName) + "$";
    if (firstUse_)
        for (auto& h : Headers)
            h.Kind = mkMatches;

    ExistingEntries.clear();
    for (const TScoreSection* s : group.Items())
        ExistingEntries.push_back((s->Invert ? "~" : "") + ScoreLinePattern(s->Expression));
    if (ExistingEntries.empty()) {
        ExistingIndex = -1;
        NewSection = true;
    } else {
        ExistingIndex = int32_t(ExistingEntries.size()) - 1;
        NewSection = false;
    }

    for (auto& h : Headers) {
        h.Entries.clear();
        h.Text.clear();
    }
    auto selectLast = [](THeader& h) {
        if (!h.Entries.empty())
            h.Text = h.Entries.back();
    };

    bool hadRe = false;
    const std::string_view bare = StripRe(Article.Subject, hadRe);
    // The full subject goes in first and the bare one last, so selectLast offers the bare one:
    // "Re: Hello" lists both but shows "Hello".
    if (hadRe)
        AddNonEmpty(Headers[shSubject].Entries, Article.Subject);
    Headers[shSubject].Entries.push_back(ScoreLiteral(bare));
    selectLast(Headers[shSubject]);

    AddNonEmpty(Headers[shFrom].Entries, Article.FromName);
    AddNonEmpty(Headers[shFrom].Entries, Article.FromAddress);
    selectLast(Headers[shFrom]);

    // HeaderLine relies on this order: entry 0 is the article's own ID, entry 1 the first ID in
    // References, present when one is found.
    Headers[shRefs].Entries.push_back(ScoreLiteral(Article.MessageId));
    if (!Article.References.empty() &&
        SharedRegex->MatchPatternOpt("^\\s*(<[^>]+>)", Article.References, 0))
        Headers[shRefs].Entries.push_back(ScoreLiteral(SharedRegex->GetSubExpStr(1)));
    selectLast(Headers[shRefs]);

    std::string_view xref = Article.XRef;
    // Words are cut at the colon, so "alt.a:12 alt.b:7" gives alt.a and alt.b. Doubled blanks
    // yield empty words, which AddNonEmpty drops.
    while (!xref.empty()) {
        const size_t blank = xref.find_first_of(" \t");
        const std::string_view word = xref.substr(0, blank);
        AddNonEmpty(Headers[shXRef].Entries, word.substr(0, word.find(':')));
        xref = blank == std::string_view::npos ? std::string_view() : xref.substr(blank + 1);
    }
    selectLast(Headers[shXRef]);

    LinesValue = Article.Lines;

    Headers[shMsgID].Entries.push_back(ScoreLiteral(Article.MessageId));
    if (SharedRegex->MatchPatternOpt("@(.+)>", Article.MessageId, 0))
        Headers[shMsgID].Entries.push_back(ScoreLiteral(SharedRegex->GetSubExpStr(1)));
    Headers[shMsgID].Text = Headers[shMsgID].Entries.front();

    // The fields' texts as the live check sees them.
    for (int32_t tag = ptExisting; tag <= ptMsgID; ++tag)
        PatternChanged(tag, PatternText(tag));
}

bool TAddScoreModel::PatternChanged(int32_t Tag, std::string_view Text)
{
    switch (Tag) {
    case ptNew: NewText = std::string(Text); break;
    case ptSubject: Headers[shSubject].Text = std::string(Text); break;
    case ptFrom: Headers[shFrom].Text = std::string(Text); break;
    case ptRefs: Headers[shRefs].Text = std::string(Text); break;
    case ptXRef: Headers[shXRef].Text = std::string(Text); break;
    case ptMsgID: Headers[shMsgID].Text = std::string(Text); break;
    default: break; // the existing sections are a fixed list
    }
    // The text is already stored at this point, so a field keeps a broken pattern while its Tag in
    // errors_ blocks copying and applying.
    try {
        TPerlre check(false, PCRE_CASELESS);
        check.Compile(Text);
    } catch (const EPerlRe& e) {
        errors_.insert(Tag);
        errorText_ = e.Message();
        return false;
    }
    errors_.erase(Tag);
    errorText_.clear();
    return true;
}

void TAddScoreModel::ApplyPreset(TAddScorePreset Preset)
{
    // Filling again first undoes edits of the patterns, so the preset works on the article's own
    // IDs.
    if (all_)
        Fill(article_, *all_);
    // An existing section is reused when its pattern equals the one Fill made for this group; an
    // inverted one has the ~ in front and so differs.
    NewSection = NewText != ExistingText();
    if (NewSection)
        Invert = false;
    NeverExpire = false;
    // With Or, one matching line is enough: References catches the replies and Message-ID the
    // article itself.
    Or = true;
    Headers[shRefs].Kind = mkMatches;
    Headers[shMsgID].Kind = mkMatches;
    for (size_t h = 0; h < shHeaderCount; ++h)
        Headers[h].On = h == shRefs || h == shMsgID;
    const bool kill = Preset == TAddScorePreset::KillThread || Preset == TAddScorePreset::KillFromHere;
    Fixed = kill ? TScoreFixed::Kill : TScoreFixed::Top;
    const bool thread = Preset == TAddScorePreset::KillThread || Preset == TAddScorePreset::WatchThread;
    Refs = thread ? TRefsChoice::Top : TRefsChoice::This;
}

std::string TAddScoreModel::HeaderLine(TScoreHeader Header, bool ForClipboard) const
{
    const THeader& h = Headers[Header];
    if (!h.On && !ForClipboard)
        return {};
    std::string r = kCrLf;
    r += "        ";
    if (!h.On)
        r += '%';
    if (Header == shLines) {
        if (h.Kind != mkMatches)
            r += '~';
        r += "Lines: " + std::to_string(LinesValue);
        return r;
    }
    if (h.Kind == mkNotMatches || h.Kind == mkNotMatchesCase)
        r += '~';
    r += kCaption[Header];
    r += h.Kind == mkMatchesCase || h.Kind == mkNotMatchesCase ? "= " : ": ";
    std::string pattern = h.Text;
    // For own ID A and first reference B, This gives A, Top gives B and Either gives A|B. With a
    // single entry these three give A; Custom uses the typed text.
    if (Header == shRefs && Refs != TRefsChoice::Custom && !h.Entries.empty()) {
        const std::string& self = h.Entries[0];
        if (Refs == TRefsChoice::This || h.Entries.size() == 1)
            pattern = self;
        else if (Refs == TRefsChoice::Top)
            pattern = h.Entries[1];
        else
            pattern = self + "|" + h.Entries[1];
    }
    r += ScoreLinePattern(pattern);
    return r;
}

std::string TAddScoreModel::ComposeRule(bool ForClipboard, std::string* SectionLine) const
{
    std::string r, s;
    if (NewSection) {
        r = Invert ? "[~" : "[";
        r += ScoreLinePattern(NewText) + "]";
        s = r;
    } else {
        // ExistingText still carries the ~ of an inverted section, so the line gets its "[~"
        // without a look at Invert.
        s = "[" + ScoreLinePattern(ExistingText()) + "]";
        if (ForClipboard)
            r = "%" + s;
    }
    if (ForClipboard)
        r += kCrLf;
    r += kCrLf;
    r += "    ";
    r += kGeneratedComment;
    std::string when;
    try {
        when = FormatDateTime(Settings.DateFmtLong, Clock().NowLocal());
    } catch (const Exception&) {
        // A broken format setting still gives the rule its date.
        when = FormatDateTime("yyyy-mm-dd hh:nn:ss", Clock().NowLocal());
    }
    r += " on " + ScoreLinePattern(when);
    r += kCrLf;
    r += "    Score";
    // With Or and Kill the line reads "Score:: -9999"; without Or, with Assign and a Value of
    // 1000, it reads "Score: =1000".
    r += Or ? ":: " : ": ";
    if (Assign)
        r += '=';
    if (Fixed == TScoreFixed::Top)
        r += "9999";
    else if (Fixed == TScoreFixed::Kill)
        r += "-9999";
    else
        r += std::to_string(Value);
    if (!NeverExpire) {
        r += kCrLf;
        r += "        Expires: " + FormatExpiryDate(std::floor(Clock().NowLocal()) + ExpireDays);
    }
    for (TScoreHeader h : {shSubject, shFrom, shRefs, shXRef, shLines, shMsgID})
        r += HeaderLine(h, ForClipboard);
    r += kCrLf;
    r += kCrLf;
    if (SectionLine)
        *SectionLine = s;
    return r;
}

TAddScoreResult TAddScoreModel::Apply(const std::string& FileName)
{
    std::string section;
    const std::string rule = ComposeRule(false, &section);
    // An exception from here passes to the caller, so a result means that AddScoreRule has
    // returned normally.
    AddScoreRule(FileName, rule, section, NewSection);
    return Rescore ? TAddScoreResult::AppliedRescore : TAddScoreResult::Applied;
}
