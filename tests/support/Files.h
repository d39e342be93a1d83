#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The bytes of a file, empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A folder in which nothing can be created while the object lives, even for root: immutable when
// the process may set that flag, else without write permission. `ok` tells whether it holds.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool ok = false;

private:
    std::filesystem::path folder_;
    bool immutable_ = false;
};

// Threads of this process now.
int ThreadCount();

// Whether this Windows program runs under Wine (never on Linux).
bool UnderWine();

// Environment variables set for the object's life, then as they were.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(std::initializer_list<std::pair<std::string, std::string>> variables);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    struct Earlier {
        std::string name;
        bool set;
        std::string value;
    };
    std::vector<Earlier> earlier_;
};
