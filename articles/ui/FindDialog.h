#pragma once
// The small find dialog of an articles window: a pattern box and "Find
// Next", searching down without regard to case. It stays open while the
// user steps through the hits; every "Find Next" hands the text over.
#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;
class QLabel;

class TFindDialog final : public QDialog {
public:
    explicit TFindDialog(QWidget* parent = nullptr);

    // Find Next with the box's text (bytes); the window runs doFind.
    std::function<void(const std::string& Text)> OnFind;

    void SetText(const std::string& Text);
    std::string Text() const;
    // A pattern the matcher refused or that is too long: said in the dialog.
    void ShowProblem(const std::string& Message);
    // Runs Find Next as the button does.
    void FindNext();

private:
    QLineEdit* edit_;
    QLabel* problem_;
};
