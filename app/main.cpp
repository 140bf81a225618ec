// Dovra: a desktop Usenet newsreader. The program is a thin start over the
// libraries: start-up state first, then the instance check, then the main
// window and the event loop.
#include "controls/ControlMetrics.h"
#include "controls/WidgetBoxes.h"
#include "platform/KeychainBackend.h"
#include "model/Startup.h"
#include "platform/AppGuard.h"
#include "platform/SingleInstance.h"
#include "platform/TextCodec.h"
#include "frame/ui/GroupsWindow.h"
#include "shell/CachedIconStyle.h"
#include "shell/ChildForm.h"
#include "shell/DovraFrame.h"
#include "shell/FolderPicker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyle>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Lets scripts and tests see the program start and quit on its own: a box
// left open is closed too, so that no run waits for a click.
void QuitAfter(int ms, QWidget* window)
{
    QTimer::singleShot(ms, qApp, [window] {
        // The start benchmark times the start up to here.
        if (std::getenv("DOVRA_REPORT_READY")) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
        while (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        if (window)
            window->close();
        else
            QApplication::quit();
    });
}

// A child filling the main window's area, as a picture once its requests
// are done.
void SaveChild(TDovraFrame* frame, TChildForm* child, const QString& file)
{
    QMdiSubWindow* sub = frame->SubWindowOf(child);
    if (!sub)
        return;
    sub->showNormal();
    sub->setGeometry(QRect(QPoint(0, 0), frame->MdiArea()->viewport()->size()));
    frame->MdiArea()->setActiveSubWindow(sub);
    QApplication::processEvents();
    sub->grab().save(file);
}

// The groups window of the first server: the subscribed groups with their
// counts, then every group of the server.
void SaveGroupsWindow(TDovraFrame* frame, const QString& dir)
{
    for (TChildForm* c : frame->Children()) {
        auto* w = c->Kind() == TChildKind::Groups ? qobject_cast<TGroupsWindow*>(c->Content()) : nullptr;
        if (!w)
            continue;
        QElapsedTimer waited;
        waited.start();
        while (w->Model().Conversation().Busy() && waited.elapsed() < 1500)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        SaveChild(frame, c, dir + QStringLiteral("/groups-subscribed.png"));
        w->Action(TGroupsCommand::SwitchTab)->trigger();
        SaveChild(frame, c, dir + QStringLiteral("/groups.png"));
        w->Action(TGroupsCommand::SwitchTab)->trigger();
        return;
    }
}

// The program's windows as pictures, for scripts/screens.sh: the main
// window as it stands, then the folder picker over it, the groups window
// and the folders window.
void SaveScreensAfter(int ms, TDovraFrame* frame, const QString& dir)
{
    QTimer::singleShot(ms, frame, [frame, dir] {
        QDir().mkpath(dir);
        frame->grab().save(dir + QStringLiteral("/main.png"));
        const std::pair<QMenu*, const char*> menus[] = {{frame->ServerMenu(), "server"},
                                                        {frame->FolderMenu(), "folder"},
                                                        {frame->TransferMenu(), "transfer"},
                                                        {frame->SpecialMenu(), "special"},
                                                        {frame->WindowMenu(), "window"}};
        for (const auto& [menu, name] : menus) {
            menu->popup(frame->mapToGlobal(QPoint(0, 0)));
            QApplication::processEvents();
            menu->grab().save(dir + QStringLiteral("/main-%1-menu.png").arg(QLatin1String(name)));
            menu->hide();
        }
        TFolderPicker picker(nullptr, frame);
        picker.show();
        QApplication::processEvents();
        picker.grab().save(dir + QStringLiteral("/folder-picker.png"));
        picker.hide();
        SaveGroupsWindow(frame, dir);
        frame->OpenFoldersWindow();
        if (TChildForm* folders = frame->ActiveChild(); folders && folders->Kind() == TChildKind::Folders)
            SaveChild(frame, folders, dir + QStringLiteral("/folders.png"));
    });
}

int Refuse(const std::string& text, const char* quitMs)
{
    std::fprintf(stderr, "dovra: %s\n", text.c_str());
    if (quitMs)
        QuitAfter(std::atoi(quitMs), nullptr);
    Boxes().MessageDlg(text, TMsgDlgType::Error, mbOK);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Dovra"));
    TGuardedApplication<QApplication> app(argc, argv);
    QApplication::setStyle(new TCachedIconStyle);
    TWidgetBoxes boxes;
    SetBoxes(&boxes);
    const char* quitMs = std::getenv("DOVRA_QUIT_AFTER_MS");

    TStartupOptions options;
    for (int i = 1; i < argc; ++i)
        options.Args.emplace_back(argv[i]);
    InitStartup(options);
    ScrollBarWidth = app.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    ScrollBarHeight = ScrollBarWidth;

    int rc = 0;
    TSingleInstance instance(DataDir);
    switch (instance.Start(ClassifyStart(options.Args))) {
    case TInstanceOutcome::HandedOver:
        break;
    case TInstanceOutcome::DataDirInUse:
        rc = Refuse("The data folder " + DataDir + " is in use by another Dovra.", quitMs);
        break;
    case TInstanceOutcome::NoAnswer:
        rc = Refuse("Another Dovra uses the data folder " + DataDir + " but does not answer.", quitMs);
        break;
    case TInstanceOutcome::First: {
        TConfigEnvironment env;
        env.SecretBackend = MakeKeychainBackend();
        TDovraFrame frame(std::move(env));
        frame.show();
        instance.SetReady([&frame](const TStartRequest& r) { frame.HandleRequest(r); });
        if (quitMs)
            QuitAfter(std::atoi(quitMs), &frame);
        if (const char* dir = std::getenv("DOVRA_SCREENS_DIR"))
            SaveScreensAfter(500, &frame, QFile::decodeName(dir));
        rc = app.exec();
        break;
    }
    }
    SetBoxes(nullptr);
    DoneStartup();
    return rc;
}
