// The class registry file.
#include "progres/com/registry.h"

#include "platform/platform_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <cerrno>
#include <chrono>
#include <thread>

namespace com {
namespace {

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool Printable(const std::string& s)
{
    for (char c : s)
        if (c == '\n' || c == '\r') return false;
    return true;
}

// A lock on the registry shared by every process: the kernel's lock on "<registry>.lock", which
// goes with the process that holds it (no stale lock file after a crash). The lock file itself
// stays: removing it would let two processes lock two different files of the same name.
class RegistryLock {
public:
    enum Mode { Shared, Exclusive };

    // Waits up to `patience` for the lock. A reader whose folder cannot hold a lock file reads
    // without one: the registry file is only ever replaced whole, by a rename.
    RegistryLock(const std::string& path, Mode mode, std::chrono::milliseconds patience)
    {
        const std::string lockPath = path + ".lock";
        if (const int error = file_.open(QString::fromStdString(lockPath), true)) {
            error_ = "cannot open the lock " + lockPath + ": " + platform::errorText(error).toStdString();
            return;
        }
        // Polled in short steps: each holder keeps the lock for one read or one small write.
        const auto deadline = std::chrono::steady_clock::now() + patience;
        auto pause = std::chrono::microseconds(200);
        for (;;) {
            const int error = file_.tryLock(mode == Exclusive ? platform::LockedFile::Mode::Exclusive
                                                              : platform::LockedFile::Mode::Shared);
            if (error == 0) {
                locked_ = true;
                return;
            }
            if (error != EWOULDBLOCK) {
                error_ = "cannot lock " + lockPath + ": " + platform::errorText(error).toStdString();
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                error_ = "the class registry " + path + " is locked by another program";
                busy_ = true;
                return;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(10000));
        }
    }
    // Closing the lock file releases the lock.
    ~RegistryLock() = default;
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

    bool locked() const { return locked_; }
    bool busy() const { return busy_; }  // another program held it all the while
    const std::string& error() const { return error_; }

private:
    platform::LockedFile file_;
    bool locked_ = false;
    bool busy_ = false;
    std::string error_;
};

constexpr std::chrono::seconds kLockPatience {30};

}  // namespace

bool ClassRegistry::load(const std::string& path, std::string* error)
{
    keys_.clear();
    QFile file(QString::fromStdString(path));
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = "cannot read the class registry " + path + ": " + file.errorString().toStdString();
        return false;
    }
    Key* current = nullptr;
    while (!file.atEnd()) {
        std::string line = file.readLine().toStdString();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            const std::string name = line.substr(1, line.size() - 2);
            current = find(name);
            if (!current) {
                keys_.push_back(Key {name, {}});
                current = &keys_.back();
            }
            continue;
        }
        const auto eq = line.find('=');
        if (!current || eq == std::string::npos) continue;  // not ours to understand; dropped on the next save
        current->values.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return true;
}

bool ClassRegistry::save(const std::string& path, std::string* error) const
{
    const QString qpath = QString::fromStdString(path);
    QDir().mkpath(QFileInfo(qpath).absolutePath());
    QSaveFile file(qpath);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = "cannot write the class registry " + path + ": " + file.errorString().toStdString();
        return false;
    }
    std::string text = "; Vorlan1 class registry\n";
    for (const Key& k : keys_) {
        text += "[" + k.name + "]\n";
        for (const auto& [name, value] : k.values) text += name + "=" + value + "\n";
    }
    file.write(text.data(), qint64(text.size()));
    if (!file.commit()) {
        if (error) *error = "cannot write the class registry " + path + ": " + file.errorString().toStdString();
        return false;
    }
    return true;
}

ClassRegistry::Key* ClassRegistry::find(const std::string& key)
{
    for (Key& k : keys_)
        if (SameName(k.name, key)) return &k;
    return nullptr;
}

const ClassRegistry::Key* ClassRegistry::find(const std::string& key) const
{
    return const_cast<ClassRegistry*>(this)->find(key);
}

std::optional<std::string> ClassRegistry::value(const std::string& key, const std::string& name) const
{
    if (const Key* k = find(key))
        for (const auto& [n, v] : k->values)
            if (SameName(n, name)) return v;
    return std::nullopt;
}

void ClassRegistry::setValue(const std::string& key, const std::string& name, const std::string& value)
{
    if (!Printable(key) || !Printable(name) || !Printable(value) || name.find('=') != std::string::npos) return;
    Key* k = find(key);
    if (!k) {
        keys_.push_back(Key {key, {}});
        k = &keys_.back();
    }
    for (auto& [n, v] : k->values)
        if (SameName(n, name)) {
            v = value;
            return;
        }
    k->values.emplace_back(name, value);
}

bool ClassRegistry::removeKey(const std::string& key)
{
    for (auto it = keys_.begin(); it != keys_.end(); ++it)
        if (SameName(it->name, key)) {
            keys_.erase(it);
            return true;
        }
    return false;
}

bool ClassRegistry::hasKey(const std::string& key) const { return find(key) != nullptr; }

bool ReadClassRegistry(const std::string& path, ClassRegistry* registry, std::string* error)
{
    if (!QFileInfo::exists(QString::fromStdString(path)))
        return registry->load(path, error);  // an empty registry; nothing to wait for
    RegistryLock lock(path, RegistryLock::Shared, kLockPatience);
    if (lock.busy()) {
        if (error) *error = lock.error();
        return false;
    }
    return registry->load(path, error);
}

std::string ClassRegistryFile()
{
    // Read under the toolkit's environment lock, which its writers take too (SetClassRegistryPath).
    if (const QString env = qEnvironmentVariable("VORLAN_CLASS_REGISTRY"); !env.isEmpty()) return env.toStdString();
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
    return (base + "/Vorlan1/classes.reg").toStdString();
}

bool UpdateClassRegistry(const std::string& path, bool (*change)(ClassRegistry&, void*), void* arg, std::string* error)
{
    const QString qpath = QString::fromStdString(path);
    QDir().mkpath(QFileInfo(qpath).absolutePath());
    // Read, changed and written back whole under the one lock, so that no other program's
    // change made in between is lost; the new text goes to a temporary file renamed into place.
    RegistryLock lock(path, RegistryLock::Exclusive, kLockPatience);
    if (!lock.locked()) {
        if (error) *error = lock.error();
        return false;
    }
    ClassRegistry reg;
    if (!reg.load(path, error)) return false;
    if (!change(reg, arg)) return true;
    return reg.save(path, error);
}

}  // namespace com
