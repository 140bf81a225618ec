/*
 * Prepares a data folder for the frame tests and carries out the longer methods of their fakes.
 * CopyFixture has to run before StartIn if the start-up steps are to find the fixture's files.
 * TMemorySecrets calls done before it returns, and keeps its secrets in a state shared with the
 * test, so they outlast any one backend.
 */
#include "tests/frame/FrameTestSupport.h"

#include "frame/FolderList.h"
#include "model/Startup.h"
#include "platform/IniFile.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

void CopyFixture(const std::string& name, const TTempDir& dir)
{
    if (name.empty())
        return;
    const char* src = std::getenv("DOVRA_SOURCE_DIR");
    std::filesystem::path from = std::filesystem::path(src ? src : ".") / "tests/frame/fixtures" / name;
    std::filesystem::copy(from, dir.Path(), std::filesystem::copy_options::recursive |
                                                std::filesystem::copy_options::overwrite_existing);
}

void StartIn(const TTempDir& dir)
{
    IniFile::ForgetAll();
    TStartupOptions o;
    o.Args = {"/d:" + dir.Path()};
    o.SystemShortDateFormat = "dd/MM/yy";
    InitStartup(o);
}

void TMemorySecrets::Read(const std::string& key, TReadDone done)
{
    // Checked before the lookup, so a stored key also answers Unavailable rather than NotFound.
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
    ++shared_->Writes;
    done(TSecretStatus::Ok);
}

void TMemorySecrets::Remove(const std::string& key, TDone done)
{
    if (!shared_->Available)
        return done(TSecretStatus::Unavailable);
    // Removing a key that is not there still answers Ok.
    shared_->Secrets.erase(key);
    done(TSecretStatus::Ok);
}

int FileMode(const std::string& path)
{
    struct stat st {};
    // The mask keeps the nine permission bits and drops the file type.
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

void TRecordingConfigHost::ReadFolders()
{
    Calls.push_back("ReadFolders");
    FoldersWhenRead = FolderList.size();
}
