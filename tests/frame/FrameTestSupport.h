#pragma once
// What the frame tests share: a data folder made from a fixture folder, the
// start-up state over it, and a secret store that answers at once.
#include "frame/Configuration.h"
#include "model/SecretStore.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Copies tests/frame/fixtures/<name>/ into dir (nothing for an empty name).
void CopyFixture(const std::string& name, const TTempDir& dir);
// Runs the start-up steps with dir as the data folder.
void StartIn(const TTempDir& dir);

// A secret store in memory. Unavailable, it answers as a desktop without
// one does.
class TMemorySecrets : public ISecretBackend {
public:
    struct TShared {
        std::map<std::string, std::string> Secrets;
        bool Available = true;
        int Writes = 0;
    };
    explicit TMemorySecrets(std::shared_ptr<TShared> shared) : shared_(std::move(shared)) {}
    void Read(const std::string& key, TReadDone done) override;
    void Write(const std::string& key, const std::string& secret, TDone done) override;
    void Remove(const std::string& key, TDone done) override;

private:
    std::shared_ptr<TShared> shared_;
};

// The permission bits of a file; -1 when it is missing.
int FileMode(const std::string& path);

// The main window's part of the start-up load, as the names of the calls.
class TRecordingConfigHost final : public IConfigHost {
public:
    void BindAppEvents() override { Calls.push_back("BindAppEvents"); }
    void ApplyMainShortcuts() override { Calls.push_back("ApplyMainShortcuts"); }
    void ReadFolders() override;
    void ApplyMiscActions() override { Calls.push_back("ApplyMiscActions"); }
    void ApplyDisplay() override { Calls.push_back("ApplyDisplay"); }
    void RegisterOverlayImages() override { Calls.push_back("RegisterOverlayImages"); }

    std::vector<std::string> Calls;
    size_t FoldersWhenRead = 0; // FolderList's size when ReadFolders was called
};

// A data folder from a fixture, loaded as the main window loads it.
class TConfigTest : public ::testing::Test {
protected:
    void Load(const std::string& fixture = {})
    {
        CopyFixture(fixture, dir_);
        Reload();
    }
    // Loads the folder again, as the next start of the program does.
    void Reload()
    {
        FreeConfiguration();
        StartIn(dir_);
        host_.Calls.clear();
        TConfigEnvironment env;
        env.SecretBackend = std::make_unique<TMemorySecrets>(secrets_);
        env.Host = &host_;
        LoadConfiguration(std::move(env));
    }
    void TearDown() override { FreeConfiguration(); }

    TTempDir dir_;
    TFakeBoxes boxes_;
    TRecordingConfigHost host_;
    std::shared_ptr<TMemorySecrets::TShared> secrets_ = std::make_shared<TMemorySecrets::TShared>();
};
