#pragma once
// "Add to score file": the state of the score-rule dialog and its
// routines. It is filled from an article (each header made a literal
// pattern), composes the rule text from the user's choices and inserts it
// into the score file. The form shows the fields and forwards the clicks.
#include "scoring/ScoreFile.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The article's fields the dialog offers, as plain data.
struct TAddScoreArticle {
    std::string GroupName; // of the calling window
    std::string Subject;
    std::string FromName;
    std::string FromAddress;
    std::string MessageId;
    std::string References;
    std::string XRef; // the cross-post text: "group:number" words
    int32_t Lines = 0;
};

// How the dialog was closed.
enum class TAddScoreResult : uint8_t {
    Cancelled,      // also after Copy to clipboard
    Applied,        // the rule is in the file; reload it
    AppliedRescore, // reload it, and rescore the calling window
};

enum TScoreHeader : uint8_t { shSubject, shFrom, shRefs, shXRef, shLines, shMsgID, shHeaderCount };

// The match kind lists other than the Lines one.
enum TMatchKind : uint8_t { mkMatches, mkNotMatches, mkMatchesCase, mkNotMatchesCase };
enum class TRefsChoice : uint8_t { This, Top, Either, Custom };
// The score: the number, or one of the two fixed ones ("KILL", "9999"),
// which Add or Assign turns back into the number.
enum class TScoreFixed : uint8_t { None, Kill, Top };
enum class TAddScorePreset : uint8_t { KillThread, KillFromHere, WatchThread, WatchFromHere };

// The Tag numbers of the pattern fields.
enum TPatternTag : int32_t {
    ptExisting = 1,
    ptNew = 2,
    ptSubject = 3,
    ptFrom = 4,
    ptRefs = 5,
    ptXRef = 6,
    ptMsgID = 7,
};

class TAddScoreModel {
public:
    struct THeader {
        bool On = false;
        TMatchKind Kind = mkMatches; // for Lines: mkMatches "more than", else "not more than"
        std::vector<std::string> Entries;
        std::string Text; // the field's text
    };

    // ---- the controls' state
    bool NewSection = false;
    std::vector<std::string> ExistingEntries; // "~" before an inverted section's expression
    int32_t ExistingIndex = -1;
    std::string NewText;
    bool Invert = false;
    bool Assign = false; // "Assign", else "Add"
    TScoreFixed Fixed = TScoreFixed::None;
    int32_t Value = 1000; // -9999 .. 9999
    int32_t ExpireDays = 30; // 1 .. 365
    bool NeverExpire = false;
    std::array<THeader, shHeaderCount> Headers;
    TRefsChoice Refs = TRefsChoice::Top;
    int32_t LinesValue = 0;
    bool Or = true;
    bool Rescore = true;

    // ---- derived
    const std::set<int32_t>& PatternErrors() const { return errors_; }
    const std::string& ErrorText() const { return errorText_; }
    bool CopyEnabled() const { return errors_.empty(); }
    bool ApplyEnabled() const;
    std::string ExistingText() const;
    // The pattern text of a Tag.
    std::string PatternText(int32_t Tag) const;

    // Execute's first step: fills again when the article is another one or
    // the dialog is stale; true when it filled.
    bool Prepare(const TAddScoreArticle& Article, const TScoreSectionList& All);
    // The score file was reloaded: the next Prepare fills again.
    void MarkStale() { stale_ = true; }
    bool Stale() const { return stale_; }

    // Fills the fields from the article.
    void Fill(const TAddScoreArticle& Article, const TScoreSectionList& All);
    // A pattern field changed: compiles it for its syntax. False on an error
    // (then Tag is in PatternErrors and ErrorText holds the message).
    bool PatternChanged(int32_t Tag, std::string_view Text);
    // Fills again from the last article and sets the preset's choices.
    void ApplyPreset(TAddScorePreset Preset);

    // The rule text and the line of its section.
    std::string ComposeRule(bool ForClipboard, std::string* SectionLine = nullptr) const;
    // Inserts the rule into the file (a backup first); raises EFileError.
    TAddScoreResult Apply(const std::string& FileName);

private:
    std::string HeaderLine(TScoreHeader Header, bool ForClipboard) const;

    TAddScoreArticle article_;
    const TScoreSectionList* all_ = nullptr;
    bool filled_ = false;
    bool firstUse_ = true;
    bool stale_ = false;
    std::set<int32_t> errors_;
    std::string errorText_;
};
