// Reads a Windows program's resources the way Explorer, the taskbar and Task Manager do, and checks
// that it carries the program's icon (16 to 256 pixels), its version information and its
// manifest. Usage: exe_resources PROGRAM.exe DESCRIPTION VERSION; prints what is missing.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Counts the checks that failed; main exits with 1 when any did.
int gFailures = 0;

// Prints one "ok" or "MISSING" line for each check and counts the misses.
void Check(bool holds, const std::string& what)
{
    std::printf("%s: %s\n", holds ? "ok" : "MISSING", what.c_str());
    gFailures += holds ? 0 : 1;
}

// Looks the name up only in the string table keyed 080404B0, so a string in any other table reads
// as empty. The returned length counts the terminating null, which the -1 drops.
std::wstring VersionString(const std::string& info, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\080404B0\\") + name;
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0)
        return {};
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

#pragma pack(push, 2)
// Packed to 2 bytes so each entry matches the 14-byte icon-directory entry in the resource; a
// width of 0 means 256 pixels.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
// The entries array is a variable-length tail: `count` entries follow the header, not only one.
struct GroupIcon {
    WORD reserved, type, count;
    GroupIconEntry entries[1];
};
#pragma pack(pop)

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: exe_resources PROGRAM.exe DESCRIPTION VERSION\n");
        return 2;
    }
    // The arguments as they were given, not as the system's code page narrowed them.
    int count = 0;
    // The arguments are parsed again from the wide command line so a description outside the code
    // page compares exactly; argv is still used for the version digits.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide || count != 4)
        return 2;
    const std::wstring program = wide[1];
    const std::wstring description = wide[2];

    DWORD ignored = 0;
    // Sized by GetFileVersionInfoSizeW; a program without version information gives size 0, an
    // empty buffer and a failed check.
    std::string info(GetFileVersionInfoSizeW(program.c_str(), &ignored), '\0');
    Check(!info.empty() && GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(info.size()), info.data()),
        "version information");
    if (!info.empty()) {
        Check(VersionString(info, L"ProductName") == L"Quillmarsh", "ProductName Quillmarsh");
        Check(VersionString(info, L"FileDescription") == description, "FileDescription as given");
        Check(
            VersionString(info, L"ProductVersion") == std::wstring(wide[3]), std::string("ProductVersion ") + argv[3]);
        Check(VersionString(info, L"FileVersion") == std::wstring(wide[3]), std::string("FileVersion ") + argv[3]);
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        unsigned major = 0, minor = 0, patch = 0;
        // With "1.4.2" the fixed version must be MS 0x00010004 and LS 0x00020000, so the fourth
        // number must be 0.
        std::sscanf(argv[3], "%u.%u.%u", &major, &minor, &patch);
        Check(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed
                && fixed->dwFileVersionMS == ((major << 16) | minor) && fixed->dwFileVersionLS == (patch << 16),
            "the version in numbers");
    }

    // Loaded only as data, so none of the program's code runs and its libraries are not needed.
    const HMODULE module
        = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    Check(module != nullptr, "resources readable");
    if (!module)
        return 1;
    std::set<int> sizes;
    if (HRSRC found = FindResourceW(module, L"IDI_ICON1", MAKEINTRESOURCEW(14))) { // RT_GROUP_ICON
        const auto* group = static_cast<const GroupIcon*>(LockResource(LoadResource(module, found)));
        for (WORD i = 0; group && i < group->count; ++i)
            sizes.insert(group->entries[i].width == 0 ? 256 : group->entries[i].width);
    }
    // Each of these five sizes must be present; extra sizes do not fail.
    for (int size : {16, 24, 32, 48, 256})
        Check(sizes.count(size) == 1, "icon of " + std::to_string(size) + " pixels");

    std::string manifest;
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) { // RT_MANIFEST
        const auto* text = static_cast<const char*>(LockResource(LoadResource(module, found)));
        manifest.assign(text, SizeofResource(module, found));
    }
    Check(!manifest.empty(), "manifest");
    // Each fragment must appear in the manifest text exactly as written.
    for (const char* part : {"level=\"asInvoker\"", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", ">PerMonitorV2<",
             ">true/pm<", "longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<"})
        Check(manifest.find(part) != std::string::npos, std::string("manifest: ") + part);
    FreeLibrary(module);
    // Exits with 0 when every check held and 1 otherwise; usage errors have already exited with 2.
    return gFailures == 0 ? 0 : 1;
}
