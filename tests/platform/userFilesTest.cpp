// A file read and replaced whole, on each system's file system.
#include <gtest/gtest.h>

#include "platform/sys/userFiles.h"
#include "userFilesFolder.h"

namespace {

using Status = sys::FileRead::Status;

// Bytes that a text-mode write or read would change: CR LF, a lone LF, a NUL, a byte order mark.
const std::string Content = std::string("\xEF\xBB\xBF[outputs]\r\nsacn = true\n\0x", 28);

TEST(UserFiles, AWriteMakesTheMissingFoldersAndTheFileReadsBackByteForByte)
{
    const UserFilesFolder folder("make");
    const std::string path = folder / "one/two/outputs.ini";
    EXPECT_EQ(sys::replaceFile(path, Content), "");
    const sys::FileRead read = sys::readWholeFile(path, 1000);
    EXPECT_EQ(read.status, Status::Read) << read.error;
    EXPECT_EQ(read.content, Content);
    EXPECT_EQ(std::filesystem::directory_iterator(folder / "one/two")->path().filename(), "outputs.ini");
}

TEST(UserFiles, AWriteReplacesTheOldFileWholeAndLeavesNothingBeside)
{
    const UserFilesFolder folder("replace");
    const std::string path = folder / "outputs.ini";
    UserFilesFolder::plant(path, std::string(5000, 'o'));
    EXPECT_EQ(sys::replaceFile(path, "new"), "");
    EXPECT_EQ(sys::readWholeFile(path, 1000).content, "new");
    EXPECT_EQ(sys::replaceFile(path, ""), "");
    EXPECT_EQ(sys::readWholeFile(path, 1000).status, Status::Read);
    EXPECT_EQ(sys::readWholeFile(path, 1000).content, "");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"outputs.ini"});
}

TEST(UserFiles, AMissingFileIsToldFromOneThatCannotBeRead)
{
    const UserFilesFolder folder("read");
    EXPECT_EQ(sys::readWholeFile(folder / "none.ini", 1000).status, Status::Missing);
    EXPECT_EQ(sys::readWholeFile(folder / "no-folder/none.ini", 1000).status, Status::Missing);

    const sys::FileRead ofFolder = sys::readWholeFile(folder.str(), 1000);
    EXPECT_EQ(ofFolder.status, Status::Failed);
    EXPECT_NE(ofFolder.error, "");

    UserFilesFolder::plant(folder / "big.ini", std::string(1001, 'x'));
    const sys::FileRead big = sys::readWholeFile(folder / "big.ini", 1000);
    EXPECT_EQ(big.status, Status::Failed);
    EXPECT_EQ(big.error, "larger than 1000 bytes");
    EXPECT_EQ(big.content, "");
    UserFilesFolder::plant(folder / "fits.ini", std::string(1000, 'x'));
    EXPECT_EQ(sys::readWholeFile(folder / "fits.ini", 1000).status, Status::Read);
}

// Where a folder should be there is a file: nothing can be written, and the file stays.
TEST(UserFiles, AWriteWhoseFolderIsAFileFailsAndSaysSo)
{
    const UserFilesFolder folder("not-a-folder");
    UserFilesFolder::plant(folder / "settings", "a file");
    const std::string error = sys::replaceFile(folder / "settings/deeper/outputs.ini", Content);
    EXPECT_EQ(error, folder / "settings" + " is not a folder");
    EXPECT_EQ(sys::readWholeFile(folder / "settings", 1000).content, "a file");
}

// The rename itself fails (a folder cannot be replaced by a file): nothing is left of the write.
TEST(UserFiles, AWriteOverAFolderFailsAndTakesItsTemporaryFileAway)
{
    const UserFilesFolder folder("over-folder");
    std::filesystem::create_directory(folder / "outputs.ini");
    UserFilesFolder::plant(folder / "outputs.ini/kept", "kept");
    const std::string error = sys::replaceFile(folder / "outputs.ini", Content);
    EXPECT_EQ(error.rfind("cannot replace " + folder / "outputs.ini" + ": ", 0), 0u) << error;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"outputs.ini"});
    EXPECT_EQ(sys::readWholeFile(folder / "outputs.ini/kept", 1000).content, "kept");
}

}  // namespace
