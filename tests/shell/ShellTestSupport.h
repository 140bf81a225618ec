#pragma once
// A data folder from a fixture under tests/shell/fixtures, the start-up
// state over it, and the main window made on it.
#include "shell/DovraFrame.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class QMenu;

class TFrameTest : public ::testing::Test {
protected:
    // Copies the fixture (none for an empty name), starts on the folder and
    // shows the main window; its start-up steps have run on return.
    void Open(const std::string& fixture = "main");
    // Copies a fixture without starting, so a test can change files first.
    void Copy(const std::string& fixture);
    // Closes the window as the user would, then starts again on the same folder.
    void Restart();
    void TearDown() override;

    // The captions of a menu's items, separators as "-".
    static std::vector<std::string> Captions(const QMenu& menu);
    std::vector<std::string> TaskCaptions() const;
    std::vector<std::string> MenuBarTitles() const;

    TTempDir dir_;
    TFakeBoxes boxes_;
    std::unique_ptr<TDovraFrame> frame_;
};
