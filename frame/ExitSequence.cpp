/*
 * Ends the program by going through the child windows one kind at a time, returning at the first
 * pass that a window or the user stops. Composers are asked in the first pass but closed in the
 * last, so a later stop leaves them open. A return after SaveOpenedWindows that abandons the exit
 * calls ClearClosing first.
 */
#include "frame/ExitSequence.h"

#include "platform/MessageBoxes.h"

namespace {

std::vector<IExitChild*> OfKind(const std::vector<IExitChild*>& all, TChildKind kind)
{
    std::vector<IExitChild*> out;
    for (IExitChild* c : all)
        if (c->Kind() == kind)
            out.push_back(c);
    return out;
}

} // namespace

TExitResult TExitSequence::Run(IExitHost& host, const std::vector<IExitChild*>& children)
{
    for (IExitChild* c : OfKind(children, TChildKind::Composer))
        if (!c->QueryClose())
            return TExitResult::ComposerRefused;
    host.SaveOpenedWindows();
    for (IExitChild* c : OfKind(children, TChildKind::Articles)) {
        if (!c->QueryClose()) {
            host.ClearClosing();
            return TExitResult::ArticlesRefused;
        }
        c->Close();
    }
    for (IExitChild* c : OfKind(children, TChildKind::Groups)) {
        // When changes are ignored the test ends at its first half, so SaveNewsrc is not called
        // and no question appears.
        if (!host.IgnoreNewsrcChanges() && !c->SaveNewsrc()) {
            const int answer = Boxes().MessageDlg(
                "The newsrc of " + c->Caption() + " could not be written.  Close it without saving?",
                TMsgDlgType::Warning, mbYesNo);
            if (answer != mrYes) {
                host.ClearClosing();
                return TExitResult::NewsrcFailed;
            }
        }
        c->Close();
    }
    for (IExitChild* c : OfKind(children, TChildKind::Folders))
        c->Close();
    for (IExitChild* c : OfKind(children, TChildKind::Composer))
        c->Close();
    host.WriteMetrics();
    return TExitResult::Done;
}
