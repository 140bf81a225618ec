/*
 * Shows an article as plain text runs and turns keys, mouse and popup into reading commands.
 * ShowView queues the runs and DrainPending inserts them slice by slice from the event loop, so
 * the document can be incomplete while the user already reads. Links go from a caret or mouse
 * position through bytes to LinkAt, and the outcome leaves through callbacks such as OnLink, which
 * are tested before each call. Text positions here count UTF-16 units while the helpers count
 * bytes, so each crossing converts. Lines are document blocks counted from 0, and notices_ maps
 * them to attachment parts.
 */
#include "articles/ui/ArticleViewer.h"

#include "articles/PatternSearch.h"
#include "model/Perlre.h"
#include "platform/TextCodec.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <dlfcn.h>

namespace {

// The word (characters above blank) around Col of Text: [Start, End).
void QWordAt(const QString& text, int col, int& start, int& end)
{
    // Same rule as WordAt, but in QString positions. A blank or a column outside the text leaves
    // start equal to end.
    start = end = col;
    auto above = [&](int i) { return i >= 0 && i < text.size() && text[i].unicode() > 32; };
    if (!above(col))
        return;
    while (above(start - 1))
        --start;
    while (above(end))
        ++end;
}

} // namespace

TArticleViewer::TArticleViewer(QWidget* parent) : TMyRichEdit(parent)
{
    setReadOnly(true);
    // Must follow setReadOnly, which sets interaction flags of its own and would drop selection by
    // keyboard.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Without tracking, Qt sends move events only while a button is held, and the hand cursor over
    // links would not appear.
    viewport()->setMouseTracking(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);

    QTextCharFormat viewer;
    QTextCharFormat quoted;
    quoted.setForeground(QColor(0, 0, 160));
    QTextCharFormat header;
    header.setFontWeight(QFont::Bold);
    QTextCharFormat misc;
    misc.setForeground(QColor(96, 96, 96));
    QTextCharFormat fixed;
    fixed.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    formats_ = {{TViewerFont::None, viewer},   {TViewerFont::Viewer, viewer}, {TViewerFont::Quoted, quoted},
                {TViewerFont::Header, header}, {TViewerFont::Misc, misc},     {TViewerFont::Fixed, fixed}};
}

void TArticleViewer::SetRunFormat(TViewerFont Font, const QTextCharFormat& Format)
{
    formats_[Font] = Format;
}

const QTextCharFormat& TArticleViewer::RunFormat(TViewerFont Font) const
{
    // at() throws for a font without an entry, so a new TViewerFont value needs one in the
    // constructor or through SetRunFormat.
    return formats_.at(Font);
}

void TArticleViewer::ShowView(TArticleView& View)
{
    // The text is about to change, so the copy that FindNext searches is dropped.
    findSubject_.reset();
    // Clearing comes before the new runs are taken, and it also drops the queue, the notices and
    // the jump that belonged to the old text. Without a clear the new runs are added behind those
    // still waiting.
    if (View.TakeClear()) {
        clear();
        notices_.clear();
        pending_.clear();
        pendingSkip_ = -1;
    }
    for (TViewerRun& r : View.TakeRuns())
        pending_.push_back(std::move(r));
    for (const auto& n : View.Notices())
        notices_[n.Line] = n.Part;
    SigSeen = View.ViewerMime.SigSeen;
    int skip = View.TakeSkipTo();
    if (skip >= 0)
        pendingSkip_ = skip;
    DrainPending();
}

bool TArticleViewer::FindNext(TPerlre& Pattern)
{
    if (!findSubject_)
        findSubject_ = TextToBytes(toPlainText());
    const std::string& subject = *findSubject_;
    const QString text = BytesToText(subject);
    // Starting behind the selection makes a repeated search go on after the match it selected
    // last.
    const int from = textCursor().selectionEnd();
    // The search works in bytes and the cursor in characters, and the two part as soon as a
    // character takes more than one byte. The text before each position is therefore converted and
    // measured.
    const size_t fromByte = TextToBytes(text.left(from)).size();
    size_t pos = 0, len = 0;
    if (!FindInText(Pattern, subject, fromByte, pos, len))
        return false;
    const int start = int(BytesToText(std::string_view(subject).substr(0, pos)).size());
    const int count = int(BytesToText(std::string_view(subject).substr(pos, len)).size());
    QTextCursor c(document());
    c.setPosition(start);
    // The caret is first set to the start alone because ShowCaretLine scrolls to the caret's line;
    // with the selection made, that would be the line where the match ends.
    setTextCursor(c);
    ShowCaretLine();
    c.setPosition(start + count, QTextCursor::KeepAnchor);
    setTextCursor(c);
    return true;
}

bool TArticleViewer::Pending() const
{
    return !pending_.empty();
}

// A long article goes in a slice at a time, so that the event loop keeps
// running while it fills the viewer.
void TArticleViewer::DrainPending()
{
    drainScheduled_ = false;
    if (!pending_.empty()) {
        QScrollBar* bar = verticalScrollBar();
        int kept = bar->value();
        QTextCursor keep = textCursor();
        QTextCursor c(document());
        c.movePosition(QTextCursor::End);
        c.beginEditBlock();
        // The budget bounds the work of one slice, so keys and repaints get their turn between
        // slices.
        size_t budget = kSliceBytes;
        while (!pending_.empty() && budget > 0) {
            TViewerRun& r = pending_.front();
            size_t take = r.Text.size();
            if (take > budget) {
                // Whole lines only, unless one line alone is longer.
                size_t lf = r.Text.rfind('\n', budget);
                take = lf == std::string::npos ? budget : lf + 1;
            }
            // Plain text only: insertText never reads markup.
            c.setCharFormat(RunFormat(r.Font));
            c.insertText(BytesToText(std::string_view(r.Text).substr(0, take)));
            // A line feed found exactly at index budget makes take budget + 1: with 100 left, 101
            // bytes go in. The min keeps the unsigned budget from wrapping around.
            budget -= std::min(budget, take);
            // A finished run leaves the queue; a cut one keeps its rest at the front, so the order
            // holds.
            if (take == r.Text.size())
                pending_.pop_front();
            else
                r.Text.erase(0, take);
        }
        c.endEditBlock();
        setTextCursor(keep);
        // Setting the cursor can scroll, so the scroll position is put back after it and the view
        // stays where the reader had it.
        bar->setValue(kept);
    }
    // The jump waits until the wanted line is no longer the last block, which may still be
    // growing: a skip to 40 needs 42 blocks. Once everything is in, the number is limited to the
    // last block instead.
    if (pendingSkip_ >= 0 && (pendingSkip_ < document()->blockCount() - 1 || pending_.empty())) {
        QTextBlock b = document()->findBlockByNumber(std::min(pendingSkip_, document()->blockCount() - 1));
        // Reset before moving, so that later slices do not pull the reader back.
        pendingSkip_ = -1;
        setTextCursor(QTextCursor(b));
        ScrollLineToTop(b.blockNumber());
    }
    if (!pending_.empty() && !drainScheduled_) {
        drainScheduled_ = true;
        // A zero timer fires when the event loop runs again. With this as context object, the call
        // is dropped if the viewer is destroyed first.
        QTimer::singleShot(0, this, [this] { DrainPending(); });
    }
}

std::string TArticleViewer::LineBytes(int n) const
{
    QTextBlock b = document()->findBlockByNumber(n);
    // A number beyond the document gives an empty string, the same as an empty line.
    return b.isValid() ? TextToBytes(b.text()) : std::string();
}

std::vector<std::string> TArticleViewer::AllLines() const
{
    std::vector<std::string> lines;
    lines.reserve(size_t(document()->blockCount()));
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines.push_back(TextToBytes(b.text()));
    return lines;
}

TViewerLines TArticleViewer::Lines() const
{
    // The count is taken now but each line is read on demand, so the result must be used before
    // the text changes and while the viewer exists.
    return {document()->blockCount(), [this](int32_t n) { return LineBytes(n); }};
}

bool TArticleViewer::BelowView(int n) const
{
    QTextBlock b = document()->findBlockByNumber(n);
    // A line past the end counts as below the view; ShowCaretLine meets this case on the last
    // line.
    if (!b.isValid())
        return true;
    // Document height minus scroll value gives the height in the viewport: a top of 900 scrolled
    // by 500 is at 400, below a viewport 300 high. A line that shows only in part is not below.
    qreal top = document()->documentLayout()->blockBoundingRect(b).top() - verticalScrollBar()->value();
    return top >= viewport()->height();
}

bool TArticleViewer::MoreToRead() const
{
    // The leading :: selects the free function; without it the name would find this method.
    return ::MoreToRead(
        Lines(), [this](int32_t n) { return BelowView(n); }, SigSeen);
}

void TArticleViewer::ScrollLineToTop(int line)
{
    QTextBlock b = document()->findBlockByNumber(line);
    if (!b.isValid())
        return;
    // The scroll bar limits the value to its range, so lines near the end may stay lower than the
    // top.
    verticalScrollBar()->setValue(int(document()->documentLayout()->blockBoundingRect(b).top()));
}

void TArticleViewer::ShowCaretLine()
{
    int line = textCursor().blockNumber();
    if (BelowView(line + 1) || BelowView(line))
        ScrollLineToTop(std::max(0, line - 2));
}

void TArticleViewer::PageDown()
{
    QKeyEvent e(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    // The made-up key goes straight to the base class, past the handling in this class's
    // keyPressEvent.
    TMyRichEdit::keyPressEvent(&e);
}

void TArticleViewer::PageUp()
{
    QKeyEvent e(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    TMyRichEdit::keyPressEvent(&e);
}

int TArticleViewer::NoticePart(int line) const
{
    auto it = notices_.find(line);
    // The -1 for "no notice" is what LinkAt expects for a line the viewer did not write as one.
    return it == notices_.end() ? -1 : it->second;
}

TLink TArticleViewer::LinkAtCaret(bool Open)
{
    QTextCursor c = textCursor();
    // With a selection the link is looked up at its start. Only this copy of the cursor changes,
    // not the selection on screen.
    if (c.hasSelection())
        c.setPosition(c.selectionStart());
    QTextBlock b = c.block();
    QString text = b.text();
    int col = c.positionInBlock();
    if (col >= text.size())
        return {};
    std::string line = TextToBytes(text);
    size_t byteCol = TextToBytes(text.left(col)).size();
    TLink link = ::LinkAt(line, byteCol, NoticePart(b.blockNumber()), Open);
    // Only with Open is the link selected and handed to OnLink. The popup asks without Open and
    // leaves the selection as it is.
    if (Open && link.Kind != TLinkKind::None) {
        QString sel = BytesToText(link.Select);
        int at = text.indexOf(sel);
        if (at >= 0 && !sel.isEmpty()) {
            QTextCursor s(b);
            s.setPosition(b.position() + at);
            s.setPosition(b.position() + at + int(sel.size()), QTextCursor::KeepAnchor);
            setTextCursor(s);
        }
        if (OnLink)
            OnLink(link);
    }
    return link;
}

bool TArticleViewer::LinkUnderMouse(const QPoint& ViewportPos) const
{
    // Qt returns the nearest text position even for a point in empty space, so the checks of y
    // here and of x below decide whether the mouse really is on the text.
    QTextCursor c = cursorForPosition(ViewportPos);
    QTextBlock b = c.block();
    if (!b.isValid())
        return false;
    QRectF blockRect = document()->documentLayout()->blockBoundingRect(b);
    qreal y = ViewportPos.y() + verticalScrollBar()->value();
    if (y < blockRect.top() || y >= blockRect.bottom())
        return false; // outside the text
    QString text = b.text();
    // A notice is a link over its whole line, file name with blanks included, so only the end of
    // the line bounds it.
    if (NoticePart(b.blockNumber()) >= 0 && IsNoticeText(TextToBytes(text))) {
        QTextCursor end(b);
        end.movePosition(QTextCursor::EndOfBlock);
        return ViewportPos.x() <= cursorRect(end).right() + kHoverTolerance;
    }
    int col = c.positionInBlock();
    int start = 0, stop = 0;
    QWordAt(text, col, start, stop);
    if (start == stop && col > 0)
        QWordAt(text, col - 1, start, stop);
    if (start == stop)
        return false;
    QTextCursor first(b), last(b);
    first.setPosition(b.position() + start);
    last.setPosition(b.position() + stop);
    int left = cursorRect(first).left(), right = cursorRect(last).left();
    // cursorRect gives viewport coordinates, so x is compared without any scroll correction.
    if (ViewportPos.x() < left - kHoverTolerance || ViewportPos.x() > right + kHoverTolerance)
        return false;
    return LooksLikeLink(TextToBytes(text.mid(start, stop - start)));
}

void TArticleViewer::SkipQuote()
{
    // SkipQuotedText only decides, starting from the caret's line; the switch carries it out.
    // ScrollTo also moves the caret, so the next call goes on from there.
    TSkipQuote r = SkipQuotedText(
        Lines(), textCursor().blockNumber(), [this](int32_t n) { return BelowView(n); }, SigSeen);
    switch (r.Kind) {
    case TSkipQuote::NextUnread:
        if (OnNextUnread)
            OnNextUnread();
        break;
    case TSkipQuote::PageDown: PageDown(); break;
    case TSkipQuote::ScrollTo: {
        QTextCursor c(document()->findBlockByNumber(r.Line));
        setTextCursor(c);
        ScrollLineToTop(r.Line);
        break;
    }
    }
}

void TArticleViewer::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is removed because Enter and the arrows on the keypad carry it and would
    // fail the tests for no modifier.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (key == Qt::Key_Backspace && mods == Qt::NoModifier) {
        PageUp();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (mods & Qt::ControlModifier)) {
        LinkAtCaret(true);
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        if (OnSwitchToList)
            OnSwitchToList();
        return;
    }
    // Space pages down while there is more to read and then moves to the next unread article; with
    // Shift it skips quoted text. The key is consumed here even when no callback is set.
    if (key == Qt::Key_Space && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        if (mods & Qt::ShiftModifier)
            SkipQuote();
        else if (MoreToRead())
            PageDown();
        else if (OnNextUnread)
            OnNextUnread();
        return;
    }
    if ((key == Qt::Key_Right || key == Qt::Key_Down) && mods == Qt::NoModifier) {
        QTextCursor c = textCursor();
        // characterCount includes the closing paragraph mark, so "abc" counts 4 and its last caret
        // position is 3. At that point the key only beeps and does not reach the base class.
        if (c.selectionEnd() >= document()->characterCount() - 1) {
            QApplication::beep();
            return;
        }
    }
    TMyRichEdit::keyPressEvent(event);
}

void TArticleViewer::mouseMoveEvent(QMouseEvent* event)
{
    bool hand = false;
    try {
        hand = LinkUnderMouse(event->position().toPoint());
    } catch (...) {
        hand = false; // hover never raises: the default cursor stays
    }
    // The cursor shape is set anew on each move, since nothing else resets it when the mouse
    // leaves a link.
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::IBeamCursor);
    TMyRichEdit::mouseMoveEvent(event);
}

void TArticleViewer::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The word is selected as in any text; a recognised link is opened too.
    TMyRichEdit::mouseDoubleClickEvent(event);
    QTextCursor at = cursorForPosition(event->position().toPoint());
    QTextCursor kept = textCursor();
    // LinkAtCaret works from the widget's caret, and the word just selected would make it use the
    // start of the selection. The caret therefore goes to the clicked position first.
    setTextCursor(at);
    TLink link = LinkAtCaret(true);
    // For a link LinkAtCaret has made its own selection and called OnLink already; otherwise the
    // word selection of the base class comes back.
    if (link.Kind == TLinkKind::None)
        setTextCursor(kept);
}

void TArticleViewer::focusInEvent(QFocusEvent* event)
{
    TMyRichEdit::focusInEvent(event);
    ResetFind();
    if (OnFocused)
        OnFocused();
}

QMenu* TArticleViewer::BuildPopup()
{
    auto* menu = new QMenu(this);
    // The link is found once, when the menu is built, and the actions below copy it, because they
    // run after this method has returned.
    TLink link = LinkAtCaret(false);
    QAction* copyItem = menu->addAction(QStringLiteral("&Copy"), this, [this] { this->copy(); });
    copyItem->setEnabled(textCursor().hasSelection());
    menu->addAction(QStringLiteral("Copy &All"), this,
                    [this] { QApplication::clipboard()->setText(toPlainText()); });
    QAction* mail = menu->addAction(QStringLiteral("&mailto:"), this, [this, link] {
        if (OnLink)
            OnLink({TLinkKind::Url, MailLinkOf(link.Link), {}, -1});
    });
    auto startsWith = [&](const char* p) {
        return QString::fromLatin1(link.Link.c_str()).startsWith(QLatin1String(p), Qt::CaseInsensitive);
    };
    // Without Open a Message-ID reads as "news:" plus the id, so it enables this item as well; an
    // nntp link does not.
    mail->setEnabled(link.Kind != TLinkKind::None && (startsWith("mailto") || startsWith("news")));
    menu->addAction(QStringLiteral("&Edit URL..."), this, [this, link] {
        std::string text;
        // The selection is read when the item is chosen and goes before the link. Line ends are
        // removed so that an address broken over two lines becomes one again.
        if (textCursor().hasSelection()) {
            std::string sel = TextToBytes(textCursor().selectedText());
            for (char ch : sel)
                if (ch != '\r' && ch != '\n')
                    text += ch;
            // QTextCursor marks paragraph ends with U+2029.
            size_t p;
            while ((p = text.find("\xE2\x80\xA9")) != std::string::npos)
                text.erase(p, 3);
            size_t b = 0, e = text.size();
            while (b < e && uint8_t(text[b]) <= 32)
                ++b;
            while (e > b && uint8_t(text[e - 1]) <= 32)
                --e;
            text = text.substr(b, e - b);
        } else {
            // This can also be an ordinary word, since LinkAt fills Link even when the kind is
            // None.
            text = link.Link;
        }
        if (!text.empty() && OnEditUrl)
            OnEditUrl(text);
    });
    return menu;
}

void TArticleViewer::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = BuildPopup();
    // popup() returns at once, so the menu has to delete itself on closing; otherwise each right
    // click would leave one more child on the viewer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool TArticleViewer::Rot13Selection()
{
    QTextCursor c = textCursor();
    if (!c.hasSelection())
        return false;
    QString text = c.selectedText();
    for (QChar& ch : text) {
        char16_t u = ch.unicode();
        // Only ASCII letters turn: n is 13, and (13 + 13) % 26 gives a. A second call restores the
        // text.
        if (u >= 'a' && u <= 'z')
            ch = QChar(char16_t('a' + (u - 'a' + 13) % 26));
        else if (u >= 'A' && u <= 'Z')
            ch = QChar(char16_t('A' + (u - 'A' + 13) % 26));
    }
    const int start = c.selectionStart();
    // The viewer is read-only for the user, not for its own commands.
    c.insertText(text);
    // Inserting leaves the cursor behind the text. The length has not changed, so the same range
    // is selected again and the command can be repeated on it.
    c.setPosition(start);
    c.setPosition(start + int(text.size()), QTextCursor::KeepAnchor);
    setTextCursor(c);
    return true;
}

bool TArticleViewer::PrintToPdf(const QString& FileName)
{
    {
        // The inner block ends the writer, and with it the output, before the file is measured
        // below.
        QPdfWriter writer(FileName);
        writer.setTitle(documentTitle());
        document()->print(&writer);
    }
    // print() returns no result, so success is judged by a file that exists and is not empty.
    QFileInfo info(FileName);
    return info.exists() && info.size() > 0;
}

bool ScrollLockToggled()
{
    // Qt does not tell the lock states; X does, through its keyboard
    // extension, loaded only where the program runs on X.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    using TOpen = void* (*)(const char*);
    using TAtom = unsigned long (*)(void*, const char*, int);
    using TNamed = int (*)(void*, unsigned long, int*, int*, void*, int*);
    // The library is loaded at run time, so the program starts without it too. Each static is set
    // once: a failed load, lookup or connection is remembered and every later call returns false.
    static void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!lib)
        return false;
    static auto open = reinterpret_cast<TOpen>(dlsym(lib, "XOpenDisplay"));
    static auto atom = reinterpret_cast<TAtom>(dlsym(lib, "XInternAtom"));
    static auto named = reinterpret_cast<TNamed>(dlsym(lib, "XkbGetNamedIndicator"));
    if (!open || !atom || !named)
        return false;
    // A connection of its own, opened on the first call and kept for the later ones.
    static void* display = open(nullptr);
    if (!display)
        return false;
    static unsigned long scroll = atom(display, "Scroll Lock", 0);
    int index = 0, on = 0;
    // A zero result means the indicator could not be read, which counts as not toggled. The two
    // null arguments are results not wanted here.
    if (!named(display, scroll, &index, &on, nullptr, nullptr))
        return false;
    return on != 0;
}
