#pragma once
// The per-user store for list layouts and input histories: keys like
// "Columns/Articles" under the program's own root, kept by QSettings in the
// platform's native form under "Dovra". Tests point it elsewhere by setting
// XDG_CONFIG_HOME (the test main does so).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QSettings;

class TRegistry {
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    bool ValueExists(std::string_view key, std::string_view name) const;
    std::string ReadString(std::string_view key, std::string_view name, std::string_view def = {}) const;
    int32_t ReadInteger(std::string_view key, std::string_view name, int32_t def) const;
    void WriteString(std::string_view key, std::string_view name, std::string_view value);
    void WriteInteger(std::string_view key, std::string_view name, int32_t value);
    std::vector<std::string> ValueNames(std::string_view key) const;
    void DeleteValue(std::string_view key, std::string_view name);
    void DeleteKey(std::string_view key);
    void Flush();

private:
    std::unique_ptr<QSettings> settings_;
};
