// Paths as the window shows them and as the clipboard carries them: no two files look the same,
// and the copied text names exactly the file.
#include "platform/fs/paths.h"

#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Names that today's and yesterday's displays confused: each pair or group differs in its bytes.
const QByteArray lookAlikes[] = {
    "a\\nb.txt", "a\nb.txt",                                    // a backslash and an n; a newline
    "caf\xe9", "caf\xe8", "caf\xef\xbf\xbd", "caf\\xE9",        // bytes that are not UTF-8; U+FFFD
    "x\xc2\x85", "x\x85", "x\\u0085", "x\\x85",                // U+0085; the byte 0x85
    "12\xe2\x80\x8e" "34", "12\xe2\x80\x8f" "34", "12\xd8\x9c" "34", "1234", // invisible marks
    "a\xe2\x80\xa8" "b", "a\xe2\x80\xa9" "b", "a\\u2028b",     // line and paragraph separators
    "\xef\xbb\xbf" "a", "a", "\xc2\xad" "a", "\xe2\x81\xa0" "a", // byte order mark, soft hyphen, joiner
    "t\xf3\xa0\x80\x81", "t\\U000E0001",                        // a format character beyond U+FFFF
    "\xc0\xaf", "\xed\xa0\x80", "\xe2\x80", "\xe2\x80\x8b",     // overlong, surrogate, cut short
    "\\", "\\\\", "\x7f", "\\x7F", "\t", "\\t", "\x1b[2J",
};

bool hidesOrSplits(char32_t code)
{
    const QChar::Category category = QChar::category(code);
    return category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

} // namespace

TEST(Paths, NoTwoNamesShowTheSameAndNoneShowsACharacterThatHidesOrSplits)
{
    QSet<QString> seen;
    for (const QByteArray &name : lookAlikes) {
        const QString shown = platform::displayPath(name);
        EXPECT_FALSE(seen.contains(shown)) << "two names show as " << shown.toStdString();
        seen.insert(shown);
        for (const char32_t code : shown.toUcs4())
            EXPECT_FALSE(hidesOrSplits(code)) << name.toHex().constData() << " shows U+" << std::hex << uint(code);
        if (!name.contains("\xef\xbf\xbd")) {
            EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter)) << name.toHex().constData();
        }
    }
}

TEST(Paths, ExactTextIsThePathOrAShellQuotingOfItsBytes)
{
    // Plain paths are themselves, quotes, backslashes and letters of other scripts included.
    for (const QByteArray &path : {QByteArray("/data/a b.txt"), QByteArray("/data/it's \\ $HOME"),
                                   QByteArray("/data/r\xc3\xa9sum\xc3\xa9")})
        EXPECT_EQ(platform::exactPathText(path), QString::fromUtf8(path)) << path.constData();

    // Everything else a shell reads back as exactly its bytes.
    QList<QByteArray> quoted;
    for (const QByteArray &name : lookAlikes) {
        if (platform::exactPathText("/d/" + name) != QString::fromUtf8("/d/" + name))
            quoted.append("/d/" + name);
    }
    quoted.append("/d/caf\xe9" "0F it's \\ \n1");
    for (const QByteArray &path : quoted) {
        const QString text = platform::exactPathText(path);
        EXPECT_TRUE(text.startsWith("$'") && text.endsWith('\'')) << text.toStdString();
        EXPECT_FALSE(text.contains('\n')) << text.toStdString();
        QProcess shell;
        shell.start(QStringLiteral("bash"), {"-s"});
        ASSERT_TRUE(shell.waitForStarted());
        shell.write("printf %s " + text.toUtf8() + '\n');
        shell.closeWriteChannel();
        ASSERT_TRUE(shell.waitForFinished());
        EXPECT_EQ(shell.readAllStandardOutput(), path) << text.toStdString();
    }
}
