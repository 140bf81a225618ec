#pragma once
// Small shared routines: readers that cut fields off a text through a moving
// cursor, file-name helpers, the removal of plain-key shortcuts and the "Re:"
// strip of subjects.
#include "platform/KeyState.h"
#include "platform/ShortCut.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A moving position in a length-delimited text. The end of the text is where
// every reader stops; a NUL byte inside the text is data like any other.
// The views the readers return point into the text the cursor was made on.
class TCursor {
public:
    TCursor() = default;
    explicit TCursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool AtEnd() const { return p_ == end_; }
    // The byte at the cursor; NUL at the end.
    char Peek() const { return p_ != end_ ? *p_ : '\0'; }
    std::string_view Rest() const { return {p_, size_t(end_ - p_)}; }
    const char* Pos() const { return p_; }
    const char* End() const { return end_; }
    // Moves to a position inside the same text.
    void MoveTo(const char* p) { p_ = p; }
    // Steps over up to n bytes, never past the end.
    void Skip(size_t n = 1) { p_ += n < size_t(end_ - p_) ? n : size_t(end_ - p_); }
    // Steps over blanks (the space character only).
    void SkipBlanks()
    {
        while (p_ != end_ && *p_ == ' ')
            ++p_;
    }

private:
    const char* p_ = nullptr;
    const char* end_ = nullptr;
};

// A set of bytes, for the delimiters of NextToken.
class TCharSet {
public:
    constexpr TCharSet() = default;
    constexpr TCharSet(std::string_view chars)
    {
        for (char c : chars)
            Add(c);
    }
    constexpr void Add(char c) { bits_[uint8_t(c) >> 6] |= uint64_t(1) << (uint8_t(c) & 63); }
    constexpr bool Has(char c) const { return (bits_[uint8_t(c) >> 6] >> (uint8_t(c) & 63)) & 1; }

private:
    uint64_t bits_[4] = {};
};

// Bytes 0..32: the blank and the control characters that trimming removes.
constexpr bool IsBlankOrControl(char c)
{
    return uint8_t(c) <= 32;
}
constexpr char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}
// Without blanks and control characters at either end.
std::string_view TrimBlankAndControl(std::string_view s);

// The bytes up to the first CR or LF; steps past one CR, then past one LF
// that follows it (CR LF, CR and LF each end one line).
std::string_view NextLine(TCursor& cursor);
// The bytes up to the first blank, TAB, CR or LF; steps past that one
// separator, then past all blanks (not TABs).
std::string_view NextWord(TCursor& cursor);
// Skips blanks, TABs, CR and LF, then reads like NextWord but steps only past
// the one separator behind the word.
std::string_view NextWordSkipWhite(TCursor& cursor);
// An optional "+" or "-", the blanks behind it and decimal digits, converted
// as a 32-bit number; steps past the digits and the blanks behind them.
// Raises EConvertError when no digit follows, when a blank stands between
// sign and digits, and when the number does not fit.
int32_t NextInt(TCursor& cursor);
// The same without the exception, for parsers on hot paths: false where
// NextInt would raise (the cursor has moved the same way).
bool TryNextInt(TCursor& cursor, int32_t& value);
// The bytes up to the first CR, LF or byte of delims; steps past that one
// byte, then past all blanks.
std::string_view NextToken(TCursor& cursor, const TCharSet& delims);

// A file name with the double quote and * / : < > ? \ | turned into "-", then
// made safe as every outside name is (control characters, "", "." and "..",
// the length cap).
std::string MakeFileNameSafe(std::string_view name);
// The path with one "/" at its end; an empty path stays empty.
std::string IncludeBackslash(std::string_view path);
// The extension of the file name (from its last dot) is one of the items of a
// list such as ".TXT|.JPG|.GIF", compared whole and without regard to case.
bool ExtInList(std::string_view fileName, std::string_view list);

// A subject without one leading "Re:" (any case) and the blanks and control
// characters behind it; hadRe tells whether one was there. Subjects of three
// characters or less are kept whole.
std::string_view StripRe(std::string_view subject, bool& hadRe);

constexpr int32_t IntMax(int32_t a, int32_t b)
{
    return a > b ? a : b;
}

// A typing key (Backspace, arrows, Delete, digits, letters, keypad keys,
// punctuation) alone or with Shift only: such a shortcut would steal typing
// from an edit field.
bool IsPlainShortCut(TShortCut shortCut);
// Clears every plain shortcut of the list.
void StripPlainShortcuts(std::span<TShortCut> shortCuts);

// Object lists: the objects are freed from the last to the first, then the
// list is emptied (Clear...) or freed as well (Free...). A null list: nothing.
template <class T>
void ClearObjectList(std::vector<std::unique_ptr<T>>* list)
{
    if (!list)
        return;
    while (!list->empty())
        list->pop_back();
}

template <class T>
void FreeObjectList(std::unique_ptr<std::vector<std::unique_ptr<T>>>& list)
{
    ClearObjectList(list.get());
    list.reset();
}

template <class T>
using TStringObjects = std::vector<std::pair<std::string, std::unique_ptr<T>>>;

template <class T>
void ClearStringObjects(TStringObjects<T>* list)
{
    if (!list)
        return;
    for (auto it = list->rbegin(); it != list->rend(); ++it)
        it->second.reset();
    list->clear();
}

template <class T>
void FreeStringObjects(std::unique_ptr<TStringObjects<T>>& list)
{
    ClearStringObjects(list.get());
    list.reset();
}
