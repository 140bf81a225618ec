/*
 * Points HOME, the XDG folders and Qt's platform plugin at private values, then runs the tests and
 * deletes the private home. The main here serves tests without widgets; a program that defines
 * DOVRA_GUI_TEST_MAIN brings its own and shares the rest. PrepareTestEnvironment has to run before
 * the application object and before TestHome is of use.
 */
#include "tests/support/TestMain.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {
std::string home;
}

const std::string& TestHome()
{
    return home;
}

void PrepareTestEnvironment()
{
    std::string base = std::filesystem::temp_directory_path().string() + "/dovra-home-XXXXXX";
    if (::mkdtemp(base.data()))
        home = base + "/";
    // Mode 0700 gives access to the owner alone, which the XDG rules demand of the runtime folder.
    for (const char* sub : {"config", "data", "cache", "runtime"})
        ::mkdir((home + sub).c_str(), 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home + "runtime").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

#ifndef DOVRA_GUI_TEST_MAIN
int main(int argc, char** argv)
{
    PrepareTestEnvironment();
    QCoreApplication::setApplicationName(QStringLiteral("Dovra"));
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    // The error code keeps a failed cleanup from replacing the test result in rc.
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return rc;
}
#endif
