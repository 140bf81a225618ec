/*
 * Reads a score file into sections of rules and, where rules have expired, can write the file back
 * without them. LoadScoreFile splits the text into lines, and TScoreLoader takes them in order,
 * reading each in the light of the section and rule before it. A score line is held back until the
 * first test line turns it into a rule, so that an expiry date in between can still drop it.
 * Deleted lines are just marked, and a parse error empties the list before anything is written.
 * After a good run the matcher is built first and the file rewritten second.
 */
#include "scoring/ScoreFile.h"

#include "model/Settings.h"
#include "model/Startup.h"
#include "model/TextUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Convert.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/MessageBoxes.h"
#include "scoring/ScoreMatcher.h"
#include "scoring/ScoreRuleFile.h"
#include "scoring/ScoreText.h"

#include <cmath>
#include <optional>
#include <set>
#include <tuple>

TScoreField::TScoreField() = default;

TScoreSection::TScoreSection() : Regex(std::make_unique<TPerlre>(true, PCRE_CASELESS)) {}

TScoreSectionList::TScoreSectionList() = default;
TScoreSectionList::~TScoreSectionList() = default;

// The matcher goes first because its slots point at regexes owned by the fields in Items. The new
// generation number marks selections made earlier as out of date.
void TScoreSectionList::Clear()
{
    matcher_.reset();
    Items.clear();
    ++generation_;
}

// Call it after the last change to Items: the matcher writes a slot number into each pattern field
// and keeps pointers to the regexes, so a test added later would be unknown to it.
void TScoreSectionList::Prepare()
{
    matcher_.reset();
    matcher_ = std::make_unique<TScoreMatcher>(*this);
    ++generation_;
}

namespace {

struct TKeyName {
    std::string_view Name;
    TScoreKey Key;
};
constexpr TKeyName kKeys[] = {
    {"Subject", skSubject}, {"From", skFrom},         {"Lines", skLines},
    {"References", skReferences}, {"XRef", skXRef}, {"Message-ID", skMessageId},
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

size_t SkipBlanks(std::string_view s, size_t i)
{
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return i;
}

std::string_view TrimRight(std::string_view s)
{
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Reads the Expires date: the configured short date format first, then ISO,
// so that a change of locale does not make every dated rule an error.
bool ReadExpiryDate(std::string_view text, int32_t& day)
{
    TDateTime d = 0;
    if (!TryStrToDate(text, ShortDateFormat, d) && !TryIsoToDate(text, d))
        return false;
    // Drops the time of day and rounds down for negative dates too: 45000.75 gives 45000, -1.5
    // gives -2.
    day = int32_t(std::floor(d));
    return true;
}

// The parser state of one load. The string views handed between the methods point into lines_, so
// its strings must not change during Run; deleting a line therefore sets a flag, and Remaining
// leaves the line out.
class TScoreLoader {
public:
    TScoreLoader(TScoreSectionList& sections, std::vector<std::string> lines)
        : sections_(sections), lines_(std::move(lines)), deleted_(lines_.size(), false)
    {
        deleteExpired_ = Settings.ExpiredScoreOpt == 0;
        today_ = TodayDayNumber();
    }

    bool Run();
    bool LinesDeleted() const { return anyDeleted_; }
    std::string Remaining() const;

private:
    struct TError {
        std::string Message;
        std::string_view Text;
    };

    std::optional<TError> Line(size_t i, std::string_view s);
    std::optional<TError> SectionLine(size_t i, std::string_view s);
    std::optional<TError> ScoreLine(size_t i, std::string_view s);
    std::optional<TError> ExpiresLine(size_t i, std::string_view s, size_t valueAt);
    std::optional<TError> TestLine(std::string_view s);
    void ActionLine(std::string_view s, size_t valueAt);
    void AskEmptySection();
    void Delete(size_t i);
    void DeleteBlanksAbove(size_t i);
    bool IsEmptyLine(size_t i) const;

    TScoreSectionList& sections_;
    std::vector<std::string> lines_;
    std::vector<bool> deleted_;
    bool deleteExpired_ = true;
    int32_t today_ = 0;

    TScoreSection* section_ = nullptr; // the current section
    size_t sectionLine_ = 0;
    TScoreTest* rule_ = nullptr;       // the current rule, which test lines join
    bool pending_ = false;             // a Score: line read, its rule not yet made
    TScoreTest pendingRule_;
    size_t pendingLine_ = 0;
    bool skipping_ = false;            // inside the lines of an expired rule
    bool lastRuleExpired_ = false;
    bool anyDeleted_ = false;
    std::vector<size_t> expiredLines_; // 1-based, for the report
    std::set<std::tuple<int32_t, bool, std::string>> compiled_; // tests already JIT-compiled
};

bool TScoreLoader::IsEmptyLine(size_t i) const
{
    return SkipBlanks(lines_[i], 0) == lines_[i].size();
}

void TScoreLoader::Delete(size_t i)
{
    deleted_[i] = true;
    anyDeleted_ = true;
}

// The empty lines directly above line i (lines already deleted are passed over).
void TScoreLoader::DeleteBlanksAbove(size_t i)
{
    while (i > 0) {
        --i;
        if (deleted_[i])
            continue;
        if (!IsEmptyLine(i))
            break;
        Delete(i);
    }
}

// Loads all or nothing: the first error is shown with its 1-based line number and empties the
// list, and the false result keeps LoadScoreFile from touching the file.
bool TScoreLoader::Run()
{
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::string_view s = lines_[i];
        s.remove_prefix(SkipBlanks(s, 0));
        if (auto err = Line(i, s)) {
            std::string text = err->Message + " \"" + std::string(err->Text) + "\" at line " +
                               std::to_string(i + 1);
            ShowError(text);
            sections_.Clear();
            return false;
        }
    }
    // The other sections are checked when the next header arrives; the last one has none after it.
    AskEmptySection();
    if (!deleteExpired_ && !expiredLines_.empty()) {
        std::string text = "Expired scores on lines: ";
        for (size_t k = 0; k < expiredLines_.size(); ++k) {
            if (k)
                text += ',';
            text += std::to_string(expiredLines_[k]);
        }
        Boxes().MessageDlg(text, TMsgDlgType::Information, mbOK);
    }
    return true;
}

// The order of the checks matters. Blank and % lines leave before the skipping check, so they
// survive among the tests of an expired rule. Headers and score lines come before it because
// either one ends the skipping.
std::optional<TScoreLoader::TError> TScoreLoader::Line(size_t i, std::string_view s)
{
    if (s.empty() || s[0] == '%')
        return std::nullopt;
    if (s[0] == '[')
        return SectionLine(i, s);
    if (StartsWithNoCase(s, "Score:"))
        return ScoreLine(i, s);
    // action: and Expires: are understood only between a score line and its first test. Any other
    // line that gets here makes the held rule real and is then read as its first test.
    if (pending_) {
        if (StartsWithNoCase(s, "action:")) {
            ActionLine(s, SkipBlanks(s, 7));
            return std::nullopt;
        }
        if (StartsWithNoCase(s, "Expires:"))
            return ExpiresLine(i, s, SkipBlanks(s, 8));
        if (!section_)
            return TError{"Expecting new section; found", s};
        section_->Tests.push_back(std::move(pendingRule_));
        rule_ = &section_->Tests.back();
        pending_ = false;
        lastRuleExpired_ = false;
    }
    if (skipping_) {
        if (deleteExpired_)
            Delete(i);
        return std::nullopt;
    }
    return TestLine(s);
}

std::optional<TScoreLoader::TError> TScoreLoader::SectionLine(size_t i, std::string_view s)
{
    // Must run before section_ changes, as the question is about the section that ends here.
    AskEmptySection();
    size_t at = SkipBlanks(s, 1);
    bool invert = false;
    if (at < s.size() && s[at] == '~') {
        invert = true;
        ++at;
    }
    // The bracket has to be the last character, with something before it. For "[~alt.test]" at is
    // 2 and the size 11, so the expression is the 8 characters "alt.test"; "[]" fails because at
    // is already 1.
    if (s.back() != ']' || s.size() < 2 || at >= s.size() - 1)
        return TError{"Expecting \"[group_expr]\"; found", s};
    auto section = std::make_unique<TScoreSection>();
    section->Expression = std::string(s.substr(at, s.size() - 1 - at));
    section->Invert = invert;
    try {
        section->Regex->Compile(section->Expression);
    } catch (const EPerlRe& e) {
        ShowError(e.Message());
        return TError{"Invalid group expression", s.substr(at)};
    }
    sections_.Items.push_back(std::move(section));
    section_ = sections_.Items.back().get();
    sectionLine_ = i;
    rule_ = nullptr;
    pending_ = false;
    skipping_ = false;
    lastRuleExpired_ = false;
    return std::nullopt;
}

std::optional<TScoreLoader::TError> TScoreLoader::ScoreLine(size_t i, std::string_view s)
{
    TScoreTest rule;
    // 6 is the length of "Score:". In "Score:: =100" the second colon sets tfOr, the equals sign
    // sets tfAbsolute, and the number read is 100.
    size_t at = 6;
    if (at < s.size() && s[at] == ':') {
        rule.Flags |= tfOr;
        ++at;
    }
    at = SkipBlanks(s, at);
    if (at < s.size() && s[at] == '=') {
        rule.Flags |= tfAbsolute;
        at = SkipBlanks(s, at + 1);
    }
    // What follows the number is left alone, as the cursor reader leaves it.
    TCursor number(s.substr(at));
    if (!TryNextInt(number, rule.Score))
        return TError{"Expecting score number; found", s.substr(at)};
    // Replaces a rule that is still pending, so a score line without tests does not become a rule.
    pendingRule_ = std::move(rule);
    pending_ = true;
    pendingLine_ = i;
    skipping_ = false;
    return std::nullopt;
}

// Fills in the pending rule. Actions other than play are passed over without an error, and the
// blank check keeps a longer word such as "player" from counting as play.
void TScoreLoader::ActionLine(std::string_view s, size_t at)
{
    std::string_view rest = s.substr(at);
    if (!StartsWithNoCase(rest, "play") || (rest.size() > 4 && !IsBlank(rest[4])))
        return;
    std::string_view file = TrimRight(rest.substr(SkipBlanks(rest, 4)));
    pendingRule_.SoundFile = std::string(file);
    // Checked once here, so that scoring never asks the disk.
    pendingRule_.PlaySound = !file.empty() && FileExists(pendingRule_.SoundFile);
}

std::optional<TScoreLoader::TError> TScoreLoader::ExpiresLine(size_t i, std::string_view s,
                                                             size_t at)
{
    std::string_view text = TrimRight(s.substr(at));
    int32_t day = 0;
    if (!ReadExpiryDate(text, day))
        return TError{"Invalid expiration date", s.substr(at)};
    // A rule ends on its date, not after it: with day 45000 it still holds on day 44999 and is
    // expired on 45000.
    if (today_ < day)
        return std::nullopt;
    // Expired: the rule is dropped and its remaining lines skipped.
    pending_ = false;
    skipping_ = true;
    lastRuleExpired_ = true;
    if (!deleteExpired_) {
        expiredLines_.push_back(i + 1);
        return std::nullopt;
    }
    // Everything from the score line to this one goes, with any action or comment lines between
    // them. The tests below are deleted by Line while skipping_ is set.
    for (size_t k = pendingLine_; k <= i; ++k)
        Delete(k);
    // Steps over lines deleted earlier, such as an expired rule directly above, to reach the
    // nearest line that remains. With the score line at index 6 and index 5 already deleted, index
    // 4 is examined.
    size_t above = pendingLine_;
    while (above > 0 && deleted_[above - 1])
        --above;
    if (above > 0) {
        std::string_view prev = lines_[above - 1];
        prev.remove_prefix(SkipBlanks(prev, 0));
        if (prev.starts_with(kGeneratedComment)) {
            Delete(above - 1);
            DeleteBlanksAbove(above - 1);
        } else {
            DeleteBlanksAbove(above);
        }
    }
    return std::nullopt;
}

std::optional<TScoreLoader::TError> TScoreLoader::TestLine(std::string_view s)
{
    if (!rule_)
        return TError{"Expecting new score; found", s};
    TError invalid{"Invalid test expression", s};
    TScoreField field;
    size_t at = 0;
    if (s[0] == '~') {
        field.Invert = 1;
        at = SkipBlanks(s, 1);
    }
    std::string_view rest = s.substr(at);
    const TKeyName* key = nullptr;
    for (const auto& k : kKeys)
        if (StartsWithNoCase(rest, k.Name))
            key = &k;
    if (!key || rest.size() <= key->Name.size())
        return invalid;
    bool caseSensitive = rest[key->Name.size()] == '=';
    // Trailing blanks stay in the value and count as part of a pattern; the Lines number alone is
    // trimmed.
    std::string_view value = rest.substr(SkipBlanks(rest, key->Name.size() + 1));
    if (value.empty())
        return invalid;
    field.Key = key->Key;
    if (field.Key == skLines) {
        auto limit = TryStrToInt(TrimRight(value));
        if (!limit)
            return invalid;
        field.Limit = *limit;
    } else {
        // A pattern the matcher searches as plain text, or one already
        // compiled for the same test, needs no JIT code of its own.
        std::vector<std::string> alternatives;
        bool literal = ParseLiteralPattern(value, alternatives);
        // Equality here means the same field, case and pattern, as it does in TScoreMatcher's
        // constructor. The matcher keeps the regex of the first equal test in file order, which is
        // the one given JIT code here, so the two keys must stay alike.
        bool first = compiled_.emplace(field.Key, caseSensitive, std::string(value)).second;
        field.Regex = std::make_unique<TPerlre>(!literal && first, PCRE_CASELESS);
        try {
            field.Regex->CompileCase(value, caseSensitive);
        } catch (const EPerlRe& e) {
            ShowError(e.Message());
            return invalid;
        }
    }
    rule_->Fields.push_back(std::move(field));
    return std::nullopt;
}

// Asks only when deleting expired rules has emptied the section; one that had no rules in the file
// is left alone. The answer matters, since a section kept without rules ends the evaluation for
// those after it.
void TScoreLoader::AskEmptySection()
{
    if (!deleteExpired_ || !lastRuleExpired_ || !section_ || !section_->Tests.empty())
        return;
    lastRuleExpired_ = false;
    std::string text = "Score section [" + section_->Expression + "] is now empty.\r\n" +
                       "Do you want to remove it?";
    if (Boxes().MessageDlg(text, TMsgDlgType::Confirmation, mbYesNoCancel) != mrYes)
        return;
    Delete(sectionLine_);
    DeleteBlanksAbove(sectionLine_);
    for (auto it = sections_.Items.begin(); it != sections_.Items.end(); ++it) {
        if (it->get() == section_) {
            sections_.Items.erase(it);
            break;
        }
    }
    // Both pointers would otherwise refer to the section just destroyed.
    section_ = nullptr;
    rule_ = nullptr;
}

std::string TScoreLoader::Remaining() const
{
    std::vector<std::string_view> kept;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (!deleted_[i])
            kept.push_back(lines_[i]);
    return JoinCrLf(kept);
}

} // namespace

// On false the list is empty and has no matcher, since Clear comes first and Prepare is not
// reached. A failed rewrite is shown but still gives true, as the rules are already in memory.
bool LoadScoreFile(TScoreSectionList& sections, const std::string& fileName)
{
    sections.Clear();
    std::string data, error;
    switch (ReadFileForRewrite(fileName, data, &error)) {
    case TFileRead::Missing:
        return false;
    case TFileRead::Failed:
        ShowError(error); // and the file is left as it is
        return false;
    case TFileRead::Read:
        break;
    }
    TScoreLoader loader(sections, SplitLines(data));
    if (!loader.Run())
        return false;
    sections.Prepare();
    if (loader.LinesDeleted()) {
        // The old file is kept as the backup before the new one replaces it,
        // and the new one is whole or absent: the user is never left without.
        try {
            // Throwing skips the write below, so the file is not replaced when its backup could
            // not be made.
            if (!CopyFileAtomic(fileName, ScoreBackupName(fileName)))
                throw EFileError("Cannot copy " + fileName + " to " + ScoreBackupName(fileName));
            WriteFileAtomic(fileName, loader.Remaining());
        } catch (const Exception& e) {
            ShowError(e.Message());
        }
    }
    return true;
}
