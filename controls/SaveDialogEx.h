#pragma once
// The save-file dialog with a check box below the standard controls asking
// to launch the file after saving. Where the dialog can't host the box (the
// old-style option, which lets the platform's own dialog run), it runs
// without it and GetLaunch answers the state last set.
#include <QFileDialog>
#include <QStringList>

#include <string>
#include <string_view>

class QCheckBox;

// "Mbx files|*.mbx|All files|*.*" as the toolkit's name filters.
QStringList NameFiltersFromPairs(std::string_view filter);

class TSaveDialogEx : public QFileDialog {
public:
    explicit TSaveDialogEx(QWidget* parent = nullptr);

    std::string Title;
    std::string InitialDir; // bytes, as paths are kept
    std::string FileName;   // preset, and the chosen file after Execute
    std::string Filter;     // pairs of caption and pattern, "|" between
    std::string DefaultExt;
    bool OldStyleDialog = false;

    // Runs the dialog modally; true when a file was chosen.
    bool Execute();
    bool GetLaunch() const { return launch_; }
    void SetLaunch(bool value);

private:
    QWidget* panel_;
    QCheckBox* launchBox_;
    bool launch_ = false;
};
