// The simulated machine's files by handle, as Windows has them: one identity for every name of
// a file (hard and symbolic links), none shared by a copy; CREATE_NEW and a move without
// MOVEFILE_REPLACE_EXISTING never take an existing name, and a move that replaces one leaves
// the other names of the old file as they were; folders only with FILE_FLAG_BACKUP_SEMANTICS;
// no reading through a handle opened for its information.
#include "support.h"

#include <unistd.h>

namespace {

struct Identity {
    DWORD volume, high, low, links;
    bool operator==(const Identity &o) const {
        return volume == o.volume && high == o.high && low == o.low;
    }
};

Identity IdentityOf(const char *path) {
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, 0, NULL);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    BY_HANDLE_FILE_INFORMATION info = {};
    EXPECT_TRUE(GetFileInformationByHandle(file, &info)) << path;
    EXPECT_TRUE(CloseHandle(file));
    return Identity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
                    info.nNumberOfLinks};
}

class FilesByHandleTest : public test::Machine {};

TEST_F(FilesByHandleTest, EveryNameOfAFileOpensOneIdentity) {
    test::WriteFile("a.txt", "a");
    test::WriteFile("copy.txt", "a");
    ASSERT_EQ(link("a.txt", "hard.txt"), 0);
    ASSERT_EQ(symlink("a.txt", "soft.txt"), 0);
    Identity a = IdentityOf("a.txt");
    EXPECT_EQ(a.links, 2u);
    EXPECT_TRUE(IdentityOf("hard.txt") == a);
    EXPECT_TRUE(IdentityOf(".\\soft.txt") == a);
    EXPECT_FALSE(IdentityOf("copy.txt") == a);
}

TEST_F(FilesByHandleTest, NoNameIsTakenUnlessReplacingIsAskedFor) {
    test::WriteFile("a.txt", "old");
    test::WriteFile("new.txt", "new");
    ASSERT_EQ(link("a.txt", "other.txt"), 0);
    EXPECT_EQ(CreateFileA("a.txt", GENERIC_READ, 0, NULL, CREATE_NEW, 0, NULL),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
    EXPECT_FALSE(MoveFileExA("new.txt", "a.txt", 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_EQ(test::ReadFile("a.txt"), "old");

    EXPECT_TRUE(MoveFileExA("new.txt", "a.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(test::ReadFile("a.txt"), "new");
    EXPECT_EQ(test::ReadFile("other.txt"), "old"); // the old file, under its other name
    EXPECT_FALSE(test::FileExists("new.txt"));
    EXPECT_TRUE(DeleteFileA("other.txt"));
    EXPECT_FALSE(DeleteFileA("other.txt"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST_F(FilesByHandleTest, FoldersAndReadsAreRefusedAsWindowsRefusesThem) {
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    EXPECT_EQ(CreateFileA(".", GENERIC_READ, share, NULL, OPEN_EXISTING, 0, NULL),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    HANDLE folder =
        CreateFileA(".", 0, share, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info;
    EXPECT_TRUE(GetFileInformationByHandle(folder, &info));
    EXPECT_EQ(info.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(CloseHandle(folder));
    EXPECT_FALSE(CloseHandle(folder));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);

    test::WriteFile("a.txt", "abc");
    HANDLE file = CreateFileA("a.txt", 0, share, NULL, OPEN_EXISTING, 0, NULL);
    char bytes[4];
    DWORD got = 7;
    EXPECT_FALSE(ReadFile(file, bytes, sizeof bytes, &got, NULL));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    CloseHandle(file);
    file = CreateFileA("a.txt", GENERIC_READ, share, NULL, OPEN_EXISTING, 0, NULL);
    EXPECT_TRUE(ReadFile(file, bytes, sizeof bytes, &got, NULL));
    EXPECT_EQ(std::string(bytes, got), "abc");
    CloseHandle(file);
}

} // namespace
