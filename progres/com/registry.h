// The class registry: a small text file that maps ProgIDs to class ids and class ids to the
// library that serves them, written by a library's self-registration and read by containers.
//
//   ; Vorlan1 class registry
//   [Vorlan1.Progress]
//   CLSID={C37D4249-C6A5-46A2-90F8-670E72475B24}
//   [CLSID\{C37D4249-C6A5-46A2-90F8-670E72475B24}]
//   InprocServer32=/path/to/libprogres.so
//   ...
//
// Keys and value names are matched without regard to case. Where the file is: host.h.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace com {

class ClassRegistry {
public:
    struct Key {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;
    };

    // Reads the file; a missing file is an empty registry. False with *error when it cannot be read.
    bool load(const std::string& path, std::string* error = nullptr);
    // Writes the whole file at once (a half-written file never replaces a good one).
    bool save(const std::string& path, std::string* error = nullptr) const;

    std::optional<std::string> value(const std::string& key, const std::string& name) const;
    void setValue(const std::string& key, const std::string& name, const std::string& value);
    bool removeKey(const std::string& key);
    bool hasKey(const std::string& key) const;
    const std::vector<Key>& keys() const { return keys_; }

private:
    Key* find(const std::string& key);
    const Key* find(const std::string& key) const;
    std::vector<Key> keys_;
};

// Where the registry file is: $VORLAN_CLASS_REGISTRY, else <user data folder>/Vorlan1/classes.reg.
std::string ClassRegistryFile();

// Reads the registry file under the registry's shared lock (readers wait while a program writes).
bool ReadClassRegistry(const std::string& path, ClassRegistry* registry, std::string* error = nullptr);

// Runs `change` on the registry file under the registry's exclusive lock, which every program
// takes, saving afterwards (a temporary file renamed into place) when it returns true.
bool UpdateClassRegistry(const std::string& path, bool (*change)(ClassRegistry&, void*), void* arg,
                         std::string* error = nullptr);

}  // namespace com
