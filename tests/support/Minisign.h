#pragma once

#include "support/ChildProcess.h"

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// The repository's test key pair for site rules, made with `minisign -G -W` (no password).
inline std::filesystem::path RulesTestKeyDir()
{
    return std::filesystem::path(QUILLMARSH_SOURCE_DIR) / "rules" / "test-key";
}

// Signs `file` with Debian's minisign and the secret key `key` (one without a password), writing
// `file`.minisig: prehashed (minisign's default) or, with `legacy`, in the legacy form. True when
// minisign says it signed.
inline bool SignWithMinisign(const std::filesystem::path& file, const std::filesystem::path& key,
    const std::string& trustedComment, bool legacy = false)
{
    std::vector<std::string> arguments = {"-S", "-s", key.string(), "-m", file.string(), "-t", trustedComment};
    if (legacy)
        arguments.insert(arguments.begin() + 1, "-l");
    const ChildOutcome outcome = RunChild("/usr/bin/minisign", arguments);
    return outcome.ended && outcome.exited && outcome.code == 0;
}

// Makes a new key pair without a password in `dir` (minisign.pub, minisign.key).
inline bool MakeMinisignKeys(const std::filesystem::path& dir)
{
    const ChildOutcome outcome = RunChild("/usr/bin/minisign",
        {"-G", "-W", "-p", (dir / "minisign.pub").string(), "-s", (dir / "minisign.key").string()});
    return outcome.ended && outcome.exited && outcome.code == 0;
}

} // namespace testing_support
