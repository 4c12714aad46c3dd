// Helpers shared by the store tests: a private temporary folder, file bytes,
// and items built in a line.
#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "text/codepage.h"

#include "store/mail_item.h"
#include "store/mailbox.h"
#include "store/safe_file.h"

namespace rorur::test {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "rorur-store-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::string bytes;
    FileReadAll(path, bytes);
    return bytes;
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::filesystem::path DataFile(const char* name) { return std::filesystem::path(RORUR_TEST_DATA) / name; }

// A fixture that runs with UTF-8 as the local code page.
class Utf8Test : public ::testing::Test {
protected:
    void SetUp() override { CodePage::SetLocal("UTF-8"); }
};

inline MailItemPtr Item(const char16_t* subject, MailStatus status = MailStatus::Unread) {
    auto item = std::make_shared<MailItem>();
    item->Subject = subject;
    item->status = status;
    item->mark = MarkOfStatus(status);
    return item;
}

}  // namespace rorur::test
