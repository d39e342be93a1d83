/*
 * Checks VerifyMinisign against signatures made by the minisign tool with the repository's test
 * key, and is built only when _WIN32 is not defined. The fixture writes a fixed rules file into
 * the test's own folder and reads the public key. Sign then has minisign write
 * site-rules.json.minisig beside that file, in either the default or the legacy form. Each test
 * passes content, signature and key to VerifyMinisign and compares the valid flag, the trusted
 * comment and the exact reason text.
 */
#include "collect/RulesSignature.h"

#include "support/Files.h"

#include <SampleSite.h>

#include <gtest/gtest.h>

#ifndef _WIN32
#include "support/Minisign.h"
#endif

using namespace quillmarsh;

namespace {

#ifndef _WIN32

using testing_support::MakeMinisignKeys;
using testing_support::RulesTestKeyDir;
using testing_support::SignWithMinisign;

// A file signed with Debian's minisign and the repository's test key, in a folder of its own.
class RulesSignature : public FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        file = dir / "site-rules.json";
        // Binary mode keeps the signed bytes identical to content, which every VerifyMinisign call
        // below passes as the file.
        std::ofstream(file, std::ios::binary) << content;
        publicKey = ReadFile(RulesTestKeyDir() / "minisign.pub");
        ASSERT_FALSE(publicKey.empty());
    }
    std::string Sign(bool legacy)
    {
        // EXPECT rather than ASSERT because the helper returns a value; a failed signing then
        // shows up as a failed verification in the caller.
        EXPECT_TRUE(SignWithMinisign(file, RulesTestKeyDir() / "minisign.key", "revision 7", legacy));
        return ReadFile(dir / "site-rules.json.minisig");
    }

    const std::string content = "{\"format\": 1, \"revision\": 7}\n";
    std::filesystem::path file;
    std::string publicKey;
};

TEST_F(RulesSignature, BothFormsOfMinisignsSignatureHold)
{
    for (bool legacy : {false, true}) {
        const std::string signature = Sign(legacy);
        // Both forms begin with the untrusted comment line, and that prefix is 19 characters long.
        EXPECT_EQ(signature.substr(0, 19), "untrusted comment: ");
        const SignatureCheck check = VerifyMinisign(content, signature, publicKey);
        EXPECT_TRUE(check.valid) << legacy << ": " << check.reason;
        EXPECT_EQ(check.trustedComment, "revision 7");
        // The key as its base64 line alone, and a signature file with CR LF line ends.
        std::string crlf;
        // Rebuilds the signature with each LF turned into CR LF, so the verifier must accept
        // either line end.
        for (char c : signature)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        // Skips the key file's first line and keeps 56 characters of the second, giving the key
        // with no comment line and no trailing newline.
        const std::string keyLine = publicKey.substr(publicKey.find('\n') + 1, 56);
        EXPECT_TRUE(VerifyMinisign(content, crlf, keyLine).valid) << legacy;
    }
}

TEST_F(RulesSignature, ChangedFilesCommentsAndSignaturesAreRefused)
{
    for (bool legacy : {false, true}) {
        const std::string signature = Sign(legacy);
        std::string changedFile = content;
        // The content holds a single '7', so this changes exactly one byte and keeps the length.
        changedFile[changedFile.find('7')] = '8';
        std::string changedComment = signature;
        // 10 is the length of "revision 7"; the comment text changes but the signature over it
        // does not, so the expected reason names the trusted comment.
        changedComment.replace(changedComment.find("revision 7"), 10, "revision 9");
        std::string changedSignature = signature;
        const std::size_t second = changedSignature.find('\n') + 1;
        // Swapping between A and B changes the 21st character of the second line whatever it was,
        // and the result stays valid base64.
        changedSignature[second + 20] = changedSignature[second + 20] == 'A' ? 'B' : 'A';
        const struct {
            const char* name;
            std::string file, signature, reason;
        } cases[] = {
            {"one byte of the file", changedFile, signature, "签名不对"},
            {"a byte more", content + " ", signature, "签名不对"},
            {"the trusted comment", content, changedComment, "可信注释的签名不对"},
            {"the signature", content, changedSignature, "签名不对"},
        };
        for (const auto& c : cases) {
            const SignatureCheck check = VerifyMinisign(c.file, c.signature, publicKey);
            EXPECT_FALSE(check.valid) << c.name << " " << legacy;
            EXPECT_EQ(check.reason, c.reason) << c.name << " " << legacy;
        }
    }
}

TEST_F(RulesSignature, ASignatureOfAnotherKeyIsRefused)
{
    const std::filesystem::path keys = dir / "other";
    std::filesystem::create_directories(keys);
    ASSERT_TRUE(MakeMinisignKeys(keys));
    ASSERT_TRUE(SignWithMinisign(file, keys / "minisign.key", "revision 7"));
    const std::string signature = ReadFile(dir / "site-rules.json.minisig");
    // Verifying with the matching key first shows the signature itself is sound, so the refusal
    // below can only come from the key mismatch.
    EXPECT_TRUE(VerifyMinisign(content, signature, ReadFile(keys / "minisign.pub")).valid);
    const SignatureCheck check = VerifyMinisign(content, signature, publicKey);
    EXPECT_FALSE(check.valid);
    EXPECT_EQ(check.reason, "签名不是用程序的公钥对应的密钥做的");
}

TEST_F(RulesSignature, MalformedSignaturesAndKeysAreRefused)
{
    const std::string signature = Sign(false);
    std::vector<std::string> lines;
    // Splits on LF; a signature that ends in LF yields exactly its lines, and the assert below
    // requires four of them.
    for (std::size_t at = 0; at < signature.size();) {
        const std::size_t end = signature.find('\n', at);
        lines.push_back(signature.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 4u);
    auto join = [](std::initializer_list<std::string> parts) {
        std::string text;
        for (const std::string& p : parts)
            text += p + "\n";
        return text;
    };
    // The signature's algorithm bytes "ED" as "EX": base64 of the first bytes changes.
    std::string unknownAlgorithm = lines[1];
    unknownAlgorithm.replace(0, 4, "RVh9"); // "EX}" in base64; the key number changes too
    const struct {
        const char* name;
        std::string signature, key, reason;
    } cases[] = {
        {"empty", "", publicKey, "签名文件格式不对"},
        {"three lines", join({lines[0], lines[1], lines[2]}), publicKey, "签名文件格式不对"},
        {"no untrusted comment", join({"comment", lines[1], lines[2], lines[3]}), publicKey, "签名文件格式不对"},
        {"no trusted comment", join({lines[0], lines[1], "comment: x", lines[3]}), publicKey, "签名文件格式不对"},
        {"not base64", join({lines[0], "!!" + lines[1].substr(2), lines[2], lines[3]}), publicKey, "签名文件格式不对"},
        {"short", join({lines[0], lines[1].substr(0, 40), lines[2], lines[3]}), publicKey, "签名文件格式不对"},
        {"unknown algorithm", join({lines[0], unknownAlgorithm, lines[2], lines[3]}), publicKey, "签名的算法不认识"},
        {"key not base64", signature, "RW!!", "公钥格式不对"},
        {"key of three lines", signature, publicKey + "x\n", "公钥格式不对"},
        {"no key", signature, "", "公钥格式不对"},
    };
    for (const auto& c : cases) {
        // Every case verifies the unchanged content, so only the signature or the key decides the
        // reason.
        const SignatureCheck check = VerifyMinisign(content, c.signature, c.key);
        EXPECT_FALSE(check.valid) << c.name;
        EXPECT_EQ(check.reason, c.reason) << c.name;
    }
}

// The rules the sample site serves carry a signature Debian's minisign accepts with the test key,
// and that the program accepts too.
TEST_F(RulesSignature, TheSampleSitesServedRulesVerifyWithMinisignAndTheProgram)
{
    // trunc replaces the content written in SetUp with the served rules, and the served signature
    // goes to the path minisign -V reads.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << sample::ServedRules();
    std::ofstream(dir / "site-rules.json.minisig", std::ios::binary) << sample::ServedRulesSignature();
    const testing_support::ChildOutcome outcome = testing_support::RunChild(
        "/usr/bin/minisign", {"-V", "-p", (RulesTestKeyDir() / "minisign.pub").string(), "-m", file.string()});
    // An exit code of 0 means the external tool accepted the signature; its error text and output
    // are printed on failure.
    EXPECT_EQ(outcome.code, 0) << outcome.errors << outcome.output;
    const SignatureCheck check = VerifyMinisign(sample::ServedRules(), sample::ServedRulesSignature(), publicKey);
    EXPECT_TRUE(check.valid) << check.reason;
    EXPECT_EQ(check.trustedComment, "Quillmarsh sample site rules, revision 3");
    // ServedRules(true) must differ from the signed bytes, so the same signature has to fail.
    EXPECT_FALSE(VerifyMinisign(sample::ServedRules(true), sample::ServedRulesSignature(), publicKey).valid);
}

#endif

} // namespace
