#pragma once
// The composer's form: the four tabs (standard fields, custom headers,
// manual headers, attachments), the server box with Send Now, Save and
// Stop, the rulers, the toggles and the message box. Every state and
// routine is the model's; the form shows them and forwards the edits.
#include "composer/EditWindowModel.h"
#include "composer/GrpPicker.h"
#include "frame/ActionRegistry.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QVBoxLayout;
class TMyCheckBox;
class TMyComboBox;
class TMyRichEdit;

class TEditWindow final : public QWidget, private IEditWindowHost {
    Q_OBJECT
public:
    TEditWindow(IPosterHost& PosterHost, QWidget* parent = nullptr);
    ~TEditWindow() override;

    // Sets the window up for the request and shows the result.
    void Open(const TComposeRequest& Request);
    // The closing rules; false keeps the window open.
    bool CloseQuery();
    // Files dropped from the shell, in the shell's order.
    void FilesDropped(const std::vector<std::string>& Files);

    TEditWindowModel& Model() { return model_; }
    TActionRegistry& Registry() { return *registry_; }
    const std::vector<QAction*>& Actions() const { return actions_; }
    std::string Title() const { return model_.Caption; }

    // The group picker; tests answer it themselves. 1 for OK.
    std::function<int(TGrpPickerModel& Picker, bool FollowupMode)> OnPickGroups;
    // The file dialog of "Add ..."; false when cancelled.
    std::function<bool(std::vector<std::string>& Files)> OnChooseFiles;
    // Asked to close; without it the widget closes itself.
    std::function<void()> OnCloseRequest;
    // The caption changed.
    std::function<void(const std::string&)> OnCaption;
    // The settings dialog on its identities (the name is still the default).
    std::function<void()> OnEditIdentities;

    // Controls, for the tests and the pictures.
    QTabWidget* Pager() const { return pager_; }
    TMyRichEdit* Memo() const { return memo_; }
    QPushButton* SendButton() const { return bSend_; }
    QPushButton* QueueButton() const { return bQueue_; }
    QPushButton* StopButton() const { return bStop_; }
    TMyCheckBox* GroupsToggle() const { return bGroups_; }
    TMyCheckBox* MailToToggle() const { return bMailTo_; }
    QLineEdit* SubjectBox() const { return edSubject_; }
    QListWidget* Attachments() const { return atts_; }

protected:
    // The composer's own keys win over the main window's same keys (Ctrl+E
    // sends here; in the main window it edits the score file).
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The display settings: the editor font on the rulers and the message
    // box, the viewer's colour and text colour there, the status font below.
    void ApplyFonts();
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // IEditWindowHost
    void TextReplaced() override;
    void StateChanged() override;
    int PickFollowupTo(const std::string& Groups, const std::string& FollowupTo, std::string& Result) override;
    int PickNewsgroups(const std::string& Groups, std::string& Result) override;
    void PostClose() override;
    void EditIdentities() override;

    void BuildStandardTab();
    void BuildCustomTab();
    void BuildAttachmentsTab();
    void ShowFields();
    void ShowAttachments();
    void CaretMoved();
    void Reformat(bool Join);
    void Rot13Click();
    void InsertTab();
    void PasteWithPrefix(const std::string& Prefix);
    void MemoPopup(const QPoint& At);
    QWidget* AddTab(const char* Caption);

    TEditWindowModel model_;
    std::unique_ptr<TActionRegistry> registry_;
    std::vector<QAction*> actions_;
    bool showing_ = false; // the form is putting the model's values in
    bool opening_ = false; // the request is being set up

    QWidget* top_ = nullptr;
    QTabWidget* pager_ = nullptr;
    QComboBox* coIDs_ = nullptr;
    QLineEdit* edName_ = nullptr;
    QLineEdit* edPubEMail_ = nullptr;
    QLineEdit* edEMail_ = nullptr;
    QLineEdit* edOrg_ = nullptr;
    TMyCheckBox* bGroups_ = nullptr;
    QLineEdit* edGroups_ = nullptr;
    QLineEdit* edFollowUp_ = nullptr;
    QLineEdit* edSubject_ = nullptr;
    TMyCheckBox* cbNewThread_ = nullptr;
    TMyCheckBox* cbXNA_ = nullptr;
    TMyCheckBox* bMailTo_ = nullptr;
    TMyComboBox* edMailTo_ = nullptr;
    QVBoxLayout* customRows_ = nullptr;
    std::vector<std::pair<TMyCheckBox*, QLineEdit*>> customs_;
    QPlainTextEdit* moreHeaders_ = nullptr;
    QListWidget* atts_ = nullptr;
    QLabel* lbCount_ = nullptr;
    QPushButton* bARemove_ = nullptr;
    QPushButton* bAClear_ = nullptr;
    QPushButton* bUp_ = nullptr;
    QPushButton* bDown_ = nullptr;
    QRadioButton* options_[4] = {};
    TMyCheckBox* cbMIME_ = nullptr;
    TMyCheckBox* cbShowFileCount_ = nullptr;
    QSpinBox* edCutsize_ = nullptr;
    QComboBox* coProfs_ = nullptr;
    QPushButton* bSend_ = nullptr;
    QPushButton* bQueue_ = nullptr;
    QPushButton* bStop_ = nullptr;
    QPushButton* bFS_ = nullptr;
    TMyCheckBox* cbKeepCopy_ = nullptr;
    TMyCheckBox* bWrap_ = nullptr;
    QPushButton* bROT13_ = nullptr;
    QPushButton* bPretty_ = nullptr;
    QPushButton* bUndo_ = nullptr;
    TMyRichEdit* memo_ = nullptr;
    QWidget* rot13Target_ = nullptr;
    QStatusBar* status_ = nullptr;
    QLabel* panels_[3] = {};
    QLabel* rulers_[2] = {};
};

// The group picker as a modal dialog over its model; 1 for OK.
int RunGrpPicker(TGrpPickerModel& Picker, bool FollowupMode, QWidget* Parent);
