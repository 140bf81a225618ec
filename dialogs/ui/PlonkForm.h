#pragma once
// "Plonk File": the form over TPlonkEditor. Its list shows the kill list;
// "&Add" asks for a new entry, the right button edits a name or address in
// place, Delete removes the selected rows. The main window makes one, keeps
// it, and opens it through IPlonkDialog.
#include "dialogs/ToolDialogs.h"

#include <QDialog>

#include <functional>
#include <string>

class QPushButton;
class TMyListView;
class TPlonkEditor;

class TPlonkForm final : public QDialog, public IPlonkDialog {
public:
    explicit TPlonkForm(QWidget* parent = nullptr);
    ~TPlonkForm() override;

    void Execute(TPlonkEditor& Editor) override;
    // Loads the rows without showing (Execute does this, then shows).
    void Load(TPlonkEditor& Editor);

    TMyListView* LV() const { return lv_; }
    QPushButton* AddButton() const { return bAdd_; }
    // The in-place edit box; tests answer without a window (text, cell
    // rectangle in screen coordinates) -> 1 changed, else unchanged.
    std::function<int(std::string& text, const QRect& cell)> EditCell;

    void bAddClick();
    // The right button over the label of row's cell in column 0 or 1.
    void EditInPlace(int row, int column);
    void DeleteSelected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh(int focus);

    TPlonkEditor* editor_ = nullptr;
    TMyListView* lv_ = nullptr;
    QPushButton* bAdd_ = nullptr;
    QPushButton* bClose_ = nullptr;
};
