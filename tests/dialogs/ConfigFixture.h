#pragma once
// A data folder made from the frame tests' profile fixture, loaded as the
// main window loads it, with a secret store in memory and a record of what
// the settings dialog asks of the windows.
#include "dialogs/ConfigEdit.h"
#include "frame/Configuration.h"
#include "platform/SecretBackend.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class TMemorySecrets : public ISecretBackend {
public:
    struct TShared {
        std::map<std::string, std::string> Secrets;
        bool Available = true;
    };
    explicit TMemorySecrets(std::shared_ptr<TShared> shared) : shared_(std::move(shared)) {}
    void Read(const std::string& key, TReadDone done) override;
    void Write(const std::string& key, const std::string& secret, TDone done) override;
    void Remove(const std::string& key, TDone done) override;

private:
    std::shared_ptr<TShared> shared_;
};

class TRecordingEditHost final : public IConfigEditHost {
public:
    bool IsComposerOpen() const override { return ComposerOpen; }
    void ApplyListStyle() override { Calls.push_back("ApplyListStyle"); }
    void ApplyFontsAndColors() override { Calls.push_back("ApplyFontsAndColors"); }
    void RestartUpdateTimers() override { Calls.push_back("RestartUpdateTimers"); }
    void ApplyToolTips(bool show) override { Calls.push_back(show ? "ToolTipsOn" : "ToolTipsOff"); }

    bool ComposerOpen = false;
    std::vector<std::string> Calls;
};

class TConfigFixture : public ::testing::Test {
protected:
    // Copies the fixture (when named) and loads the folder.
    void Load(const std::string& fixture = "profiles");
    // Loads the folder again, as the next start does.
    void Reload();
    void TearDown() override;
    // The whole file, "" when missing.
    std::string File(const std::string& name) const;

    TTempDir dir_;
    TFakeBoxes boxes_;
    TRecordingEditHost host_;
    std::shared_ptr<TMemorySecrets::TShared> secrets_ = std::make_shared<TMemorySecrets::TShared>();
};
