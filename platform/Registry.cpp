/*
 * Maps registry-like keys and value names onto QSettings paths and stores numbers as text. Reads,
 * writes and removals build their paths with one helper, so spellings of a key that differ only in
 * separators reach the same entry. Writes change the QSettings object first and reach the disk
 * through Flush or when QSettings itself saves.
 */
#include "platform/Registry.h"

#include "platform/Convert.h"
#include "platform/TextCodec.h"

#include <QSettings>

namespace {

// "\" and "/" both separate key levels; empty levels are dropped.
QString KeyPath(std::string_view key, std::string_view name = {})
{
    std::string path;
    // A level is added only when it is not empty, so "\Columns//Articles\" becomes
    // "Columns/Articles".
    auto add = [&](std::string_view part) {
        std::string level;
        for (char c : part) {
            if (c == '\\' || c == '/') {
                if (!level.empty()) {
                    if (!path.empty())
                        path += '/';
                    path += level;
                    level.clear();
                }
            } else {
                level += c;
            }
        }
        // The last level has no separator after it to trigger the step above.
        if (!level.empty()) {
            if (!path.empty())
                path += '/';
            path += level;
        }
    };
    add(key);
    if (!name.empty()) {
        // A value name is one level even when it holds a separator.
        std::string n(name);
        // "a/b" is stored as "a_b", and so shares its entry with a value really named "a_b".
        for (auto& c : n)
            if (c == '/' || c == '\\')
                c = '_';
        if (!path.empty())
            path += '/';
        path += n;
    }
    return BytesToText(path);
}

} // namespace

TRegistry::TRegistry()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Dovra"), QStringLiteral("Dovra")))
{
}

TRegistry::~TRegistry() = default;

bool TRegistry::ValueExists(std::string_view key, std::string_view name) const
{
    return settings_->contains(KeyPath(key, name));
}

std::string TRegistry::ReadString(std::string_view key, std::string_view name, std::string_view def) const
{
    QVariant v = settings_->value(KeyPath(key, name));
    // Invalid means that there is no such entry; a stored empty text is returned as it is, not
    // replaced by the default.
    if (!v.isValid())
        return std::string(def);
    return TextToBytes(v.toString());
}

int32_t TRegistry::ReadInteger(std::string_view key, std::string_view name, int32_t def) const
{
    if (!ValueExists(key, name))
        return def;
    // The default is used here a second time, for stored text that is not a number.
    return StrToIntDef(ReadString(key, name), def);
}

void TRegistry::WriteString(std::string_view key, std::string_view name, std::string_view value)
{
    settings_->setValue(KeyPath(key, name), BytesToText(value));
}

void TRegistry::WriteInteger(std::string_view key, std::string_view name, int32_t value)
{
    WriteString(key, name, std::to_string(value));
}

std::vector<std::string> TRegistry::ValueNames(std::string_view key) const
{
    // The group is state of the shared QSettings object: until endGroup, other paths would resolve
    // below this key. childKeys lists the values directly in the key, not those of its subkeys.
    settings_->beginGroup(KeyPath(key));
    QStringList names = settings_->childKeys();
    settings_->endGroup();
    std::vector<std::string> out;
    for (const auto& n : names)
        out.push_back(TextToBytes(n));
    return out;
}

void TRegistry::DeleteValue(std::string_view key, std::string_view name)
{
    settings_->remove(KeyPath(key, name));
}

void TRegistry::DeleteKey(std::string_view key)
{
    // QSettings removes everything below the path too, subkeys included. An empty key gives an
    // empty path, which clears the whole store.
    settings_->remove(KeyPath(key));
}

void TRegistry::Flush()
{
    settings_->sync();
}
