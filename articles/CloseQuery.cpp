/*
 * Decides whether an articles window may close, first choosing one question from the window's
 * facts and then asking it and turning the answer into a verdict. The verdict only says what to
 * do; the caller carries it out.
 */
#include "articles/CloseQuery.h"

#include "platform/MessageBoxes.h"

TCloseQuestion CloseQuestion(const TCloseFacts& f)
{
    // The order ranks the questions: an open composer hides a running operation.
    if (f.FullScreen && f.ViewerShown && !f.LeaveActionSet && !f.FrameClosing && !f.GroupsClosing)
        return TCloseQuestion::SwitchToList;
    if (f.OwnsComposer)
        return TCloseQuestion::EditorOpen;
    if (f.ConnectionHeld || f.BatchRunning)
        return TCloseQuestion::OperationInProgress;
    return TCloseQuestion::None;
}

TCloseVerdict FormCloseQuery(const TCloseFacts& f, IMessageBoxes& Boxes)
{
    TCloseVerdict v;
    v.Question = CloseQuestion(f);
    switch (v.Question) {
    case TCloseQuestion::None:
        v.Close = true;
        return v;
    case TCloseQuestion::SwitchToList:
        v.SwitchToList = true;
        break;
    case TCloseQuestion::EditorOpen:
        Boxes.ShowError(kEditorOpenText);
        break;
    case TCloseQuestion::OperationInProgress:
        // No and Cancel both refuse the close.
        if (Boxes.MessageDlg(kOperationInProgressText, TMsgDlgType::Confirmation, mbYesNoCancel) == mrYes) {
            v.Close = true;
            v.KillBatch = f.BatchRunning;
            return v;
        }
        break;
    }
    v.ResetClosing = true;
    return v;
}
