/*
 * Maps between the lines on screen, character positions and pixels of a text edit. The queries
 * share one walk, ForEachLine, which counts laid-out lines from the start of the document, so the
 * cost of a lookup grows with the number of lines before the answer. Line numbers hold only until
 * the text or the wrapping changes. Scrolling builds on LineTop, whose result is relative to the
 * current scroll bar value and goes stale once that value moves.
 */
#include "controls/MyRichEdit.h"

#include "platform/TextCodec.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

TMyRichEdit::TMyRichEdit(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
}

void TMyRichEdit::SetPlainBytes(std::string_view bytes)
{
    setPlainText(BytesToText(bytes));
}

namespace {

// Walks the laid-out lines: f(block, lineInBlock, lineNumber) returns true to stop.
template <class F>
bool ForEachLine(const QTextDocument* doc, F&& f)
{
    // n runs on across blocks while i restarts in each one: with a first block of 3 lines and a
    // second of 2, the second block's lines arrive as i = 0, n = 3 and i = 1, n = 4.
    int n = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        int lines = layout ? layout->lineCount() : 0;
        if (lines == 0)
            lines = 1; // a block not laid out yet still holds one line
        for (int i = 0; i < lines; ++i, ++n)
            if (f(b, i, n))
                return true;
    }
    return false;
}

// textStart() counts from the start of the block, so the block's own position is added: a block at
// 100 whose second line starts at 40 gives 140. Without a laid-out line the start of the block
// stands in, which matches the single line ForEachLine reports for it.
int LineStart(const QTextBlock& b, int lineInBlock)
{
    const QTextLayout* layout = b.layout();
    if (!layout || lineInBlock >= layout->lineCount())
        return b.position();
    return b.position() + layout->lineAt(lineInBlock).textStart();
}

} // namespace

int TMyRichEdit::LineCount() const
{
    int count = 0;
    ForEachLine(document(), [&](const QTextBlock&, int, int n) {
        count = n + 1;
        return false;
    });
    return count;
}

int TMyRichEdit::LineIndex(int line) const
{
    int index = -1;
    ForEachLine(document(), [&](const QTextBlock& b, int i, int n) {
        if (n != line)
            return false;
        index = LineStart(b, i);
        return true;
    });
    return index;
}

int TMyRichEdit::LineFromChar(int position) const
{
    int found = 0;
    ForEachLine(document(), [&](const QTextBlock& b, int i, int n) {
        int start = LineStart(b, i);
        if (start > position)
            return true;
        found = n;
        return false;
    });
    return found;
}

bool TMyRichEdit::LineTop(int line, int& top) const
{
    bool found = false;
    ForEachLine(document(), [&](const QTextBlock& b, int i, int n) {
        if (n != line)
            return false;
        QRectF blockRect = document()->documentLayout()->blockBoundingRect(b);
        qreal y = blockRect.top();
        const QTextLayout* layout = b.layout();
        if (layout && i < layout->lineCount())
            y += layout->lineAt(i).y();
        // Up to here y is in document coordinates; taking off the scroll value makes it relative
        // to the view. A line at 300 with the bar at 120 gives 180, and a line above the view
        // gives a negative top.
        top = int(y) - verticalScrollBar()->value();
        found = true;
        return true;
    });
    return found;
}

int TMyRichEdit::FirstVisibleLine() const
{
    int first = 0;
    ForEachLine(document(), [&](const QTextBlock& b, int i, int n) {
        QRectF blockRect = document()->documentLayout()->blockBoundingRect(b);
        const QTextLayout* layout = b.layout();
        qreal bottom = blockRect.top();
        if (layout && i < layout->lineCount())
            bottom += layout->lineAt(i).y() + layout->lineAt(i).height();
        else
            bottom = blockRect.bottom();
        first = n;
        return bottom > verticalScrollBar()->value();
    });
    return first;
}

void TMyRichEdit::ScrollLines(int lines)
{
    int target = std::max(0, FirstVisibleLine() + lines);
    int top = 0;
    int last = LineCount() - 1;
    if (target > last)
        target = last;
    if (target < 0 || !LineTop(target, top))
        return;
    QScrollBar* bar = verticalScrollBar();
    // top is relative to the view, so adding it to the current value gives the target's place in
    // the document: bar 120 and top 60 scroll to 180. This puts the target line flush with the top
    // edge, even if the first visible line was partly cut off before.
    bar->setValue(bar->value() + top);
}

bool TMyRichEdit::LineAfterIsBelowView(int line) const
{
    int top = 0;
    if (!LineTop(line + 1, top))
        return true;
    return top >= viewport()->height();
}

void TMyRichEdit::keyPressEvent(QKeyEvent* event)
{
    if (!NoAutoVScroll || event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // The base handler may scroll to keep the caret in view, so the value is taken before it runs
    // and put back afterwards. Page keys return earlier, since restoring the value would undo
    // their scrolling.
    int kept = bar->value();
    QTextEdit::keyPressEvent(event);
    bar->setValue(kept);
}
