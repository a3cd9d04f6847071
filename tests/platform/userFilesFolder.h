// A folder of the test's own in the temporary folder, removed with whatever is left in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/testProcess.h"

class UserFilesFolder {
public:
    explicit UserFilesFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("user-files-" + name + "-" + std::to_string(testProcess::id())))
    {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~UserFilesFolder() { std::filesystem::remove_all(path_); }
    UserFilesFolder(const UserFilesFolder&) = delete;
    UserFilesFolder& operator=(const UserFilesFolder&) = delete;

    // The path of `name` in the folder, in the system's own way of writing it.
    std::string operator/(const std::string& name) const { return (path_ / name).make_preferred().string(); }
    std::string str() const { return path_.string(); }

    // The names in the folder (a write's temporary files would show here).
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            found.push_back(entry.path().filename().string());
        return found;
    }

    static void plant(const std::string& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }

private:
    std::filesystem::path path_;
};
