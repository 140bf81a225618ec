#pragma once
// The viewer pane of an articles window: the runs of TArticleView shown as
// plain text, each in the format of its kind (colours and fonts only, never
// rich text from the article); its keys (Space pages and then moves on,
// Shift+Space skips quoted text, Backspace pages up, Enter goes to the
// list, Ctrl+Enter opens the link at the caret), the hand cursor over links
// with a tolerance of 10 pixels, the double click on a link and the popup.
// What a link does is the owner's: the viewer only says which link it was.
#include "articles/ArticleView.h"
#include "articles/ViewerLinks.h"
#include "controls/MyRichEdit.h"

#include <QTextCharFormat>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class TPerlre;

class TArticleViewer : public TMyRichEdit {
public:
    static constexpr int kHoverTolerance = 10;       // pixels beside a word or a notice line
    static constexpr size_t kSliceBytes = 32 * 1024; // put in per turn of the event loop

    explicit TArticleViewer(QWidget* parent = nullptr);

    // ---- what the owner hears
    std::function<void()> OnNextUnread;                // Space at the end, Skip Quoted Text at the end
    std::function<void()> OnSwitchToList;              // Enter
    std::function<void(const TLink&)> OnLink;          // a link opened (double click, Ctrl+Enter)
    std::function<void(const std::string&)> OnEditUrl; // the popup's "Edit URL..." with its text
    std::function<void()> OnFocused;

    // The format of one kind of run.
    void SetRunFormat(TViewerFont Font, const QTextCharFormat& Format);
    const QTextCharFormat& RunFormat(TViewerFont Font) const;

    // Shows what the view rendered since the last call: clears first when
    // the view started again, appends its runs, and moves below the headers
    // when that is due.
    void ShowView(TArticleView& View);
    // Text of a long article still waiting to be put in (a slice per turn
    // of the event loop).
    bool Pending() const;

    // ---- reading the text
    // The text of block (line) n as bytes; empty beyond the last.
    std::string LineBytes(int n) const;
    std::vector<std::string> AllLines() const;
    TViewerLines Lines() const;
    // Line n lies below the view or does not exist.
    bool BelowView(int n) const;
    bool MoreToRead() const;
    // The link at the caret; with Open it is selected and given to OnLink.
    TLink LinkAtCaret(bool Open);
    // The link the hover rule sees at a point of the viewport (hand cursor).
    bool LinkUnderMouse(const QPoint& ViewportPos) const;
    // Skip Quoted Text from the caret.
    void SkipQuote();
    // Find and Find Again in the viewer: the next match after the
    // selection is selected and brought into view; false (and a beep is the
    // caller's) when there is none. The text searched is taken once and
    // kept until ResetFind (the focus moved, the text changed).
    bool FindNext(TPerlre& Pattern);
    void ResetFind() { findSubject_.reset(); }
    // Brings the caret line into view as the third line when it is below.
    void ShowCaretLine();
    // The popup with its items, built for the caret's link.
    QMenu* BuildPopup();
    // ROT-13 of the selected text in place; false without a selection (the
    // window then toggles the ROT-13 option and redisplays).
    bool Rot13Selection();
    // Prints the whole text to a PDF file; false when it could not be written.
    bool PrintToPdf(const QString& FileName);

    bool SigSeen = false; // the parser saw a signature separator

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int NoticePart(int line) const;
    void ScrollLineToTop(int line);
    void PageDown();
    void PageUp();
    std::map<TViewerFont, QTextCharFormat> formats_;
    void DrainPending();
    std::map<int, int> notices_; // line -> part
    std::deque<TViewerRun> pending_;
    std::optional<std::string> findSubject_;
    int pendingSkip_ = -1;
    bool drainScheduled_ = false;
};

// The toggle state of Scroll Lock, read from the X keyboard indicators
// where the program runs on X11; false elsewhere.
bool ScrollLockToggled();
