/*
 * Makes a uniquely named folder under the system's temporary folder and deletes it with the object
 * that owns it. Write and Read take names relative to that folder, while the free functions take
 * full paths. All of them handle raw bytes, so line ends come back as written.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TTempDir::TTempDir()
{
    std::string base = std::filesystem::temp_directory_path().string() + "/dovra-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and base holds the real name afterwards.
    if (!::mkdtemp(base.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = base + "/";
}

TTempDir::~TTempDir()
{
    // With an error code remove_all reports failure without a filesystem exception, which must not
    // escape a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TTempDir::Write(const std::string& name, const std::string& bytes) const
{
    std::ofstream f(path_ + name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string TTempDir::Read(const std::string& name) const
{
    return ReadFile(path_ + name);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}
