/*
 * Defining this macro leaves out the main of the included TestMain.cpp, so that the one below can
 * create a QApplication, which widgets need.
 */
#define DOVRA_GUI_TEST_MAIN
#include "TestMain.cpp"

#include <QApplication>

int main(int argc, char** argv)
{
    // This must precede the QApplication, which reads QT_QPA_PLATFORM while it is constructed.
    PrepareTestEnvironment();
    QCoreApplication::setApplicationName(QStringLiteral("Dovra"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(TestHome(), ec);
    return rc;
}
