/*
 * Checks that parseMlsd and parseList turn a server's listing text into FtpEntry values of name,
 * folder flag and size, with -1 where the size is unknown.
 */
#include "transfer/FtpListing.h"

#include <gtest/gtest.h>

TEST(FtpListing, MlsdLeavesOutTheFolderAndItsParent)
{
    // Fact names match in any case (Type=File;Size=12), the name is everything after "; ", spaces
    // included, and a symlink type counts as a file with its size.
    const QByteArray text = "type=cdir;perm=el; /Lunvik/x\r\n"
                            "type=pdir;perm=el; ..\r\n"
                            "type=dir;modify=20261213100000; SETTINGS\r\n"
                            "Type=File;Size=12; name with spaces #1.edf\r\n"
                            "type=OS.unix=symlink;size=4; link\r\n";
    const QList<FtpEntry> expected = {
        {"SETTINGS", true, -1}, {"name with spaces #1.edf", false, 12}, {"link", false, 4}};
    // The cdir and pdir entries are left out of the result.
    EXPECT_EQ(parseMlsd(text), expected);
}

TEST(FtpListing, ListInTheFormsServersWrite)
{
    struct Case {
        const char *line;
        FtpEntry entry;
    };
    // Unix lines with a + or . after the permissions, a year instead of a time, no group column or
    // a symlink arrow still give the name; DOS lines use <DIR>, giving size -1, with AM/PM or
    // 24-hour times and two- or four-digit years.
    const Case cases[] = {
        {"drwxr-xr-x    2 owner    group        4096 Dec 13 10:00 DATALOG",
         {"DATALOG", true, 4096}},
        {"drwxr-xr-x+   2 owner    group        4096 Dec 13 10:00 with acl",
         {"with acl", true, 4096}},
        {"-rw-r--r--.   1 owner    group         123 Jan  3  2025 selinux.txt",
         {"selinux.txt", false, 123}},
        {"-rw-r--r--    1 1000     1000            8 Feb 28 23:59 árvore ção.crc",
         {"árvore ção.crc", false, 8}},
        {"drwxrwxrwx   1 ftp ftp            0 Dec 13 10:00 .", {".", true, 0}},
        {"drwxrwxrwx   1 ftp ftp            0 Dec 13 10:00 ..", {"..", true, 0}},
        {"-rw-r--r--   1 ftp            5 Dec 13 10:00 no-group", {"no-group", false, 5}},
        {"lrwxrwxrwx    1 owner    group          11 Dec 13 10:00 link -> target",
         {"link", false, 11}},
        {"-rw-r--r-- 1 owner group 5 Feb 28 23:59 1 Jan 12 10:00 x",
         {"1 Jan 12 10:00 x", false, 5}},
        {"-rw-r--r-- 1 owner group 5 Feb 28 23:59  leading space", {" leading space", false, 5}},
        {"12-13-26  10:00AM       <DIR>          SETTINGS", {"SETTINGS", true, -1}},
        {"12-13-26  10:00PM                 1234 STR.edf", {"STR.edf", false, 1234}},
        {"12-13-2026  22:05       <DIR>          Old System Versions",
         {"Old System Versions", true, -1}},
        {"01-02-2026  07:30               999999 a b.edf", {"a b.edf", false, 999999}},
    };
    for (const Case &c : cases) {
        // Each line is parsed on its own with a CRLF end and must give exactly one entry.
        const QList<FtpEntry> parsed = parseList(QByteArray(c.line) + "\r\n");
        ASSERT_EQ(parsed.size(), 1) << c.line;
        EXPECT_EQ(parsed.first(), c.entry) << c.line;
    }
    // A total line, a blank line and a line in no known form give no entries.
    EXPECT_TRUE(parseList("total 12\r\n\r\ngarbage line\n").isEmpty());
}

TEST(FtpListing, SizesThatAreNotPlainDecimalsAreUnknown)
{
    // Twenty-three digits are more than a 64-bit size can hold.
    const QByteArray overflow = "99999999999999999999999";
    // Hexadecimal, too large and negative sizes all read as unknown, in both parsers and in both
    // list forms.
    EXPECT_EQ(parseMlsd("type=file;size=0x10; hex\r\n").value(0).size, -1);
    EXPECT_EQ(parseMlsd("type=file;size=" + overflow + "; huge\r\n").value(0).size, -1);
    EXPECT_EQ(parseMlsd("type=file;size=-5; negative\r\n").value(0).size, -1);
    EXPECT_EQ(parseList("-rw-r--r--    1 owner    group " + overflow + " Dec 13 10:00 huge\r\n")
                  .value(0)
                  .size,
              -1);
    EXPECT_EQ(parseList("12-13-26  10:00PM  " + overflow + " huge\r\n").value(0).size, -1);
}
