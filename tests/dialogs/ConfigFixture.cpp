#include "tests/dialogs/ConfigFixture.h"

#include "model/Startup.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"

#include <cstdlib>
#include <filesystem>

namespace {

class TQuietConfigHost final : public IConfigHost {
public:
    void BindAppEvents() override {}
    void ApplyMainShortcuts() override {}
    void ReadFolders() override {}
    void ApplyMiscActions() override {}
    void ApplyDisplay() override {}
    void RegisterOverlayImages() override {}
};

} // namespace

void TMemorySecrets::Read(const std::string& key, TReadDone done)
{
    if (!shared_->Available)
        return done(TSecretStatus::Unavailable, {});
    auto it = shared_->Secrets.find(key);
    if (it == shared_->Secrets.end())
        return done(TSecretStatus::NotFound, {});
    done(TSecretStatus::Ok, it->second);
}

void TMemorySecrets::Write(const std::string& key, const std::string& secret, TDone done)
{
    if (!shared_->Available)
        return done(TSecretStatus::Unavailable);
    shared_->Secrets[key] = secret;
    done(TSecretStatus::Ok);
}

void TMemorySecrets::Remove(const std::string& key, TDone done)
{
    if (!shared_->Available)
        return done(TSecretStatus::Unavailable);
    shared_->Secrets.erase(key);
    done(TSecretStatus::Ok);
}

void TConfigFixture::Load(const std::string& fixture)
{
    if (!fixture.empty()) {
        const char* src = std::getenv("DOVRA_SOURCE_DIR");
        std::filesystem::copy(
            std::filesystem::path(src ? src : ".") / "tests/frame/fixtures" / fixture, dir_.Path(),
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    Reload();
}

void TConfigFixture::Reload()
{
    FreeConfiguration();
    DoneStartup();
    IniFile::ForgetAll();
    TStartupOptions o;
    o.Args = {"/d:" + dir_.Path()};
    o.SystemShortDateFormat = "dd/MM/yy";
    InitStartup(o);
    TQuietConfigHost host;
    TConfigEnvironment env;
    env.SecretBackend = std::make_unique<TMemorySecrets>(secrets_);
    env.Host = &host;
    LoadConfiguration(std::move(env));
}

void TConfigFixture::TearDown()
{
    FreeConfiguration();
    DoneStartup();
}

std::string TConfigFixture::File(const std::string& name) const
{
    std::string s;
    ReadWholeFile(dir_.File(name), s);
    return s;
}
