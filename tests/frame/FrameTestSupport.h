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

// A data folder from a fixture, loaded as the main window loads it.
class TConfigTest : public ::testing::Test {
protected:
    void Load(const std::string& fixture = {}, TConfigHooks hooks = {})
    {
        CopyFixture(fixture, dir_);
        Reload(std::move(hooks));
    }
    // Loads the folder again, as the next start of the program does.
    void Reload(TConfigHooks hooks = {})
    {
        FreeConfiguration();
        StartIn(dir_);
        TConfigEnvironment env;
        env.SecretBackend = std::make_unique<TMemorySecrets>(secrets_);
        env.Hooks = std::move(hooks);
        LoadConfiguration(std::move(env));
    }
    void TearDown() override { FreeConfiguration(); }

    TTempDir dir_;
    TFakeBoxes boxes_;
    std::shared_ptr<TMemorySecrets::TShared> secrets_ = std::make_shared<TMemorySecrets::TShared>();
};
