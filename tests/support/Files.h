#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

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

// Tests that write files: a folder of their own in the temporary folder, removed after the test.
// Under Wine process numbers come back run after run, and a folder an earlier run could not
// remove whole (one past 260 characters) may still be there: the name has a random part too.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path()
            / ("quillmarsh-export-" + std::to_string(getpid()) + "-" + std::to_string(std::random_device {}()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::filesystem::path dir;
};
