// Persistent key-value store of the framework. One file per store, named by
// the store's name (letters, digits, '_', '-', '.'), in the directory of the
// setting "DataStoreDir". Keys are any texts (object paths with '/', '"' and
// '='): they are kept inside the file, escaped, and never name a file. Every
// change rewrites the whole file atomically (temporary file and rename).
#ifndef VRQ_DATASTORE_H
#define VRQ_DATASTORE_H

#include "Logger.h"

#include <map>
#include <mutex>
#include <string>

namespace VRQ {

class DataStore {
public:
    virtual ~DataStore();

    bool exists(const std::string &key);
    // The stored value; false when the key is absent or holds no boolean.
    bool fetchBool(const std::string &key);
    // Stores VALUE under KEY and writes the store; false when the write failed
    // (the value is then not kept either).
    bool storeBool(const std::string &key, bool value);

    const std::string &fileName() const { return _file; }

private:
    friend DataStore *makeDataStore(const std::string &name);
    DataStore(const std::string &name, const std::string &file);
    bool load();
    bool save(const std::map<std::string, std::string> &values);

    Logger _log;
    std::string _name;
    std::string _file;
    std::mutex _mutex;
    std::map<std::string, std::string> _values;
};

// A store named NAME, loaded from its file (empty when there is none yet);
// owned by the caller. Null when the name is not acceptable, the store
// directory cannot be made, or the store's file exists but cannot be read.
DataStore *makeDataStore(const std::string &name);

// Directory of the stores (setting "DataStoreDir").
std::string dataStoreDir();

} // namespace VRQ

#endif
