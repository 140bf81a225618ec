#include "shell/ComposerChild.h"

#include "composer/ui/EditWindow.h"
#include "frame/ConnectionPool.h"
#include "frame/PosterHost.h"
#include "platform/TextCodec.h"
#include "shell/ChildForm.h"

#include <QMdiSubWindow>

#include <memory>
#include <stdexcept>

namespace {

// Without a connection pool (no configuration loaded) nothing can be posted.
struct TNoPool final : IPosterHost {
    TProfile* FindProfile(std::string_view) override { return nullptr; }
    TProfile* FirstProfile() override { return nullptr; }
    TNNTP& AcquireNNTP(TProfile&) override { throw std::runtime_error("No news connection is available"); }
};

} // namespace

TChildForm* MakeComposerChild(const TComposeRequest& Request, const TActionBinder& MainActions,
                              std::function<void()> EditIdentities)
{
    std::shared_ptr<IPosterHost> host;
    if (Connections)
        host = std::make_shared<TFramePosterHost>(*Connections);
    else
        host = std::make_shared<TNoPool>();
    auto* w = new TEditWindow(*host);
    // The poster host outlives the form's poster: destroyed fires after the
    // form's own destructor.
    QObject::connect(w, &QObject::destroyed, [host] {});
    TChildContent c;
    c.Widget = w;
    c.Registry = &w->Registry();
    c.Actions = w->Actions();
    c.QueryClose = [w] { return w->CloseQuery(); };
    const std::string caption =
        Request.Subject.empty() ? std::string("New message") : Request.Subject;
    auto* form = new TChildForm(TChildIdentity::Composer(caption), MainActions, std::move(c));
    w->OnCloseRequest = [form] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
            sub->close();
    };
    w->OnEditIdentities = std::move(EditIdentities);
    w->OnCaption = [form](const std::string& text) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
            sub->setWindowTitle(BytesToText(text));
    };
    // Set up once the child stands in the frame, so the caption reaches it.
    TComposeRequest request = Request;
    QMetaObject::invokeMethod(
        w, [w, request] { w->Open(request); }, Qt::QueuedConnection);
    return form;
}
