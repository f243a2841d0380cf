/*
 * Runs renameTarget() over a table of old paths and edited texts and compares the resulting bytes.
 * The old path goes in both raw and decoded with QString::fromUtf8(), so a byte that is not UTF-8
 * appears in the text as U+FFFD, and the expected paths tell which original bytes have to come
 * back.
 */
#include "brindle/logic/rename_target.h"

#include <gtest/gtest.h>

using brindle::renameTarget;

TEST(RenameTarget, KeepsTheBytesOfPartsLeftAlone)
{
    // The folder with its closing slash takes 11 bytes, so left(11) below is the folder and the
    // name starts at 11.
    const QByteArray odd = "/data/caf\xe9/r\xe9sum\xe9.txt"; // Latin-1 bytes, not UTF-8
    // Each \xe9 decodes to one U+FFFD, so character and byte positions agree and shown.mid(11) is
    // the name.
    const QString shown = QString::fromUtf8(odd);
    struct Case {
        const char *name;
        QByteArray oldPath;
        QString edited;
        QByteArray expected;
    } cases[] = {
        {"unchanged", odd, shown, odd},
        {"new name in the same odd folder", odd, QString::fromUtf8(odd.left(11)) + "cv.txt",
         "/data/caf\xe9/cv.txt"},
        {"odd name into another folder", odd, "/tmp/" + shown.mid(11), "/tmp/r\xe9sum\xe9.txt"},
        {"a changed folder is taken as typed", odd, "/data/x/" + shown.mid(11),
         "/data/x/r\xe9sum\xe9.txt"},
        {"deeper path below the odd folder", odd, QString::fromUtf8(odd.left(11)) + "sub/cv.txt",
         "/data/caf\xe9/sub/cv.txt"},
        {"plain UTF-8 path", "/home/ann/a.txt", QString::fromUtf8("/home/ann/\xc3\xa4.txt"),
         "/home/ann/\xc3\xa4.txt"},
        {"bare name, in the file's own folder", "/home/ann/a.txt", "b.txt", "/home/ann/b.txt"},
        {"bare name in an odd folder keeps its bytes", odd, "cv.txt", "/data/caf\xe9/cv.txt"},
        {"relative path below the file's folder", "/home/ann/a.txt", "sub/b.txt", "/home/ann/sub/b.txt"},
        {"relative path above the file's folder", "/home/ann/a.txt", "../b.txt", "/home/ann/../b.txt"},
        {"the same bare name", "/home/ann/a.txt", "a.txt", "/home/ann/a.txt"},
        {"empty text", "/home/ann/a.txt", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(renameTarget(c.oldPath, QString::fromUtf8(c.oldPath), c.edited), c.expected)
            << c.name;
}
