/*
 * Puts the main window on a temporary data folder for a test and takes it down again. Open copies
 * a fixture, starts up with that folder as the /d: argument, then shows the window and runs the
 * event loop for a while. Restart and TearDown both destroy the window before DoneStartup, so it
 * never outlives the start-up state it was made on. TaskCaptions and MenuBarTitles read the live
 * window and need an Open first.
 */
#include "tests/shell/ShellTestSupport.h"

#include "model/Startup.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "shell/TaskBar.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>

#include <cstdlib>
#include <filesystem>

void TFrameTest::Copy(const std::string& fixture)
{
    if (fixture.empty())
        return;
    const char* src = std::getenv("DOVRA_SOURCE_DIR");
    // Without the variable the path is relative to the working directory. Overwriting lets a
    // fixture land on files already there instead of throwing.
    std::filesystem::copy(std::filesystem::path(src ? src : ".") / "tests/shell/fixtures" / fixture, dir_.Path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

void TFrameTest::Open(const std::string& fixture)
{
    Copy(fixture);
    // Settings must come from the files now in the folder, not from ones remembered earlier.
    IniFile::ForgetAll();
    TStartupOptions o;
    o.Args = {"/d:" + dir_.Path()};
    o.SystemShortDateFormat = "dd/MM/yy";
    InitStartup(o);
    frame_ = std::make_unique<TDovraFrame>();
    frame_->show();
    // The start-up steps run once the window is shown, and the windows
    // they open post steps of their own: let them all settle.
    QElapsedTimer settle;
    settle.start();
    // A single processEvents could return before later steps are posted, so it repeats for the
    // full 50 ms.
    while (settle.elapsed() < 50)
        QApplication::processEvents();
}

void TFrameTest::Restart()
{
    frame_->close();
    frame_.reset();
    DoneStartup();
    // The empty name copies no fixture, so what the closed window wrote is what the new one reads.
    Open({});
}

void TFrameTest::TearDown()
{
    frame_.reset();
    DoneStartup();
}

std::vector<std::string> TFrameTest::Captions(const QMenu& menu)
{
    std::vector<std::string> out;
    for (QAction* a : menu.actions())
        out.push_back(a->isSeparator() ? "-" : TextToBytes(a->text()));
    return out;
}

std::vector<std::string> TFrameTest::TaskCaptions() const
{
    std::vector<std::string> out;
    for (QWidget* w : frame_->TaskBar()->Forms())
        out.push_back(TextToBytes(frame_->TaskBar()->ButtonOf(w)->text()));
    return out;
}

std::vector<std::string> TFrameTest::MenuBarTitles() const
{
    std::vector<std::string> out;
    for (QAction* a : frame_->menuBar()->actions())
        out.push_back(TextToBytes(a->text()));
    return out;
}
