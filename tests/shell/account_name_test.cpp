#include <gtest/gtest.h>

#include "ui_loading/account_prompt.h"
#include "test_support.h"

TEST(AccountName, ValidationTable) {
    struct Case {
        const char* name;  // UTF-8
        const char* code;
    } cases[] = {
        {"", "1"},
        {"ab", "1"},
        {"abc", "PASS"},
        {"abcdefghij0123456789", "PASS"},   // 20
        {"abcdefghij0123456789x", "1"},     // 21
        {"abcdefghij 123456789x", "1"},     // 21 with a space: length first
        {"___", "PASS"},
        {"123", "PASS"},
        {"Ab_9zZ", "PASS"},
        {"ab c", "2"},
        {" abc", "2"},
        {"abc ", "2"},
        {"ab-c", "2"},
        {"caf\xC3\xA9", "2"},              // accented letter
        {"ab\xEF\xBC\x91", "2"},           // full-width digit
        {"\xE5\xB8\xB3\xE8\x99\x9F\xE5\x90\x8D", "2"},  // three CJK characters
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "1"},      // two code points, four UTF-16 units
        {"abc\n", "2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(account_prompt::validate_account_name(QString::fromUtf8(c.name)).toStdString(), c.code)
            << "name: [" << c.name << "]";
    }
}

TEST(AccountName, PrefillIsTheWholeFileOrEmpty) {
    shell_test::TempDir dir;
    EXPECT_TRUE(account_prompt::read_prefill(QString::fromStdString(dir.file("none.txt"))).isEmpty());
    EXPECT_TRUE(account_prompt::read_prefill(QString::fromStdString(dir.path())).isEmpty());
    shell_test::write_file(dir.file("a.txt"), "hero_1\r\n");
    EXPECT_EQ(account_prompt::read_prefill(QString::fromStdString(dir.file("a.txt"))), QString("hero_1\r\n"));
    shell_test::write_file(dir.file("bad.txt"), "\xff\xfe\x80");
    EXPECT_TRUE(account_prompt::read_prefill(QString::fromStdString(dir.file("bad.txt"))).isEmpty());
}
