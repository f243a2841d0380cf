/*
 * Checks the registry kept as a .reg text file: opening and creating keys, value types, saving and
 * the file's permissions. RegistryHive is the parsed text, which changes only the lines it has to;
 * RegistryKey and updateRegistryFile work on the file itself, and a save reads the file again
 * under a lock before writing. Tests on files use a fixture with a temporary folder, while the
 * RegistryHive tests work on bytes in memory. Much of it guards data of other programs: their
 * keys, comments, line ends and odd bytes have to survive a save, and a file that can't be parsed
 * has to stay untouched.
 */
#include "platform/registry/registry_file.h"
#include "support/held_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// GoogleTest builds a new fixture object for each test, so each one starts with an empty folder.
// Neither the registry folder nor the file exists until seed() or a save makes it.
class RegistryFileTest : public ::testing::Test {
protected:
    QString file() const { return m_dir.path() + "/registry/user.reg"; }

    // Writes the bytes as given, past the registry code, so a test can also plant text that code
    // would refuse. Existing content is replaced. The file is closed on return, so what follows
    // reads it complete.
    void seed(const QByteArray &text)
    {
        QDir().mkpath(m_dir.path() + "/registry");
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // A missing file and an empty one both give an empty array; tests that need the difference ask
    // QFile::exists.
    QByteArray contents() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

// The data of a text value as UTF-16 bytes. fromText ends it with a NUL of two bytes, which is cut
// off if not wanted: "AB" is 41 00 42 00 00 00, and 41 00 42 00 without it.
QByteArray utf16(const char16_t *text, bool terminated)
{
    RegistryValue v = RegistryValue::fromText(QString::fromUtf16(text));
    if (!terminated)
        v.data.chop(2);
    return v.data;
}

// Nine values in two root keys, with CRLF line ends, a comment, a key without values and a list
// continued over two lines. Tests compare against these exact bytes, and several rely on the CRLF
// and on the last section being the HKEY_LOCAL_MACHINE one, so a change here reaches many of them.
const QByteArray OtherPrograms =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; written by another program\r\n"
    "[HKEY_CURRENT_USER\\Software\\Other\\App]\r\n"
    "@=\"default \\\"quoted\\\" C:\\\\path\"\r\n"
    "\"Count\"=dword:0000002a\r\n"
    "\"Path\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\r\n"
    "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
    "  17,18,19,1a,1b,1c,1d,1e,1f\r\n"
    "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
    "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\r\n"
    "\"Grüße\"=\"Ünïcödé ✓ 🙂\"\r\n"
    "\"Unterminated\"=hex(1):41,00,42,00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Other\\App\\Empty]\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\r\n"
    "\"x\"=\"y\"\r\n";

} // namespace

TEST_F(RegistryFileTest, UserFileLivesInTheConfigFolder)
{
    // Needs XDG_CONFIG_HOME to be set for the test run. Only the path is compared; the file is not
    // opened.
    EXPECT_EQ(userRegistryPath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/registry/user.reg");
}

TEST_F(RegistryFileTest, MissingFileHasNoKeysAndCreatingOneWritesAPrivateFile)
{
    // Opening reports a missing key by an empty result and does not create the file; only create()
    // does.
    EXPECT_FALSE(RegistryKey::open("Software\\Corvale\\Brindle\\1.0", file()));
    EXPECT_FALSE(QFile::exists(file()));

    RegistryKey key = RegistryKey::create("Software\\Corvale\\Brindle\\1.0", file());
    key.createSubkey("Setup").setText("Width", "640");

    // A new file uses plain LF. The 1.0 key keeps a section of its own although it holds no
    // values, because create() stores the key itself.
    EXPECT_EQ(contents(), "Windows Registry Editor Version 5.00\n"
                          "\n[HKEY_CURRENT_USER\\Software\\Corvale\\Brindle\\1.0]\n"
                          "\n[HKEY_CURRENT_USER\\Software\\Corvale\\Brindle\\1.0\\Setup]\n"
                          "\"Width\"=\"640\"\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The lock file stays behind after a save, but no temporary file may.
    const QStringList left = QDir(m_dir.path() + "/registry").entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList({"user.reg", "user.reg.lock"})) << left.join(' ').toStdString();

    // Key and value names are found in any case, while the file keeps the spelling they were
    // created with.
    const auto setup = RegistryKey::open("SOFTWARE\\corvale\\Brindle\\1.0\\setup", file());
    ASSERT_TRUE(setup);
    const auto width = setup->value("WIDTH");
    ASSERT_TRUE(width);
    EXPECT_EQ(width->type, RegSz);
    EXPECT_EQ(width->data, utf16(u"640", true));
    EXPECT_TRUE(RegistryKey::open("Software\\Corvale", file())) << "a key exists through its subkeys";
}

TEST_F(RegistryFileTest, ReadsEveryTypeOfAnotherProgram)
{
    seed(OtherPrograms);
    const auto key = RegistryKey::open("Software\\Other\\App", file());
    ASSERT_TRUE(key);
    EXPECT_EQ(key->text(""), "default \"quoted\" C:\\path");
    EXPECT_EQ(key->value("Count"), RegistryValue::fromDword(42));
    // The length is passed because the literal contains NULs. 0x2a is 42, stored with its lowest
    // byte first.
    EXPECT_EQ(key->value("Count")->data, QByteArray("\x2a\0\0\0", 4));
    EXPECT_EQ(key->value("Path"), RegistryValue::fromText("%HOME%", RegExpandSz));
    // The text comes back unexpanded, so a caller who needs the folder has to expand %HOME%
    // itself.
    EXPECT_EQ(key->text("Path"), "%HOME%");
    EXPECT_EQ(key->value("Blob")->type, RegBinary);
    // 23 bytes on the first line, 00 to 16, and 9 on the continued one, 17 to 1f. The last byte
    // shows that the second line was joined to the first.
    EXPECT_EQ(key->value("Blob")->data.size(), 32);
    EXPECT_EQ(key->value("Blob")->data[31], '\x1f');
    EXPECT_EQ(key->value("List")->type, RegMultiSz);
    // The b in hex(b) is a hexadecimal type number, 11. A type without a special form keeps its
    // number.
    EXPECT_EQ(key->value("Qword")->type, 11u);
    EXPECT_EQ(key->text("grüße"), QString::fromUtf8("Ünïcödé ✓ 🙂"));
    EXPECT_EQ(key->text("Count"), std::nullopt) << "a number is not text";
    EXPECT_EQ(key->text("Missing"), std::nullopt);
}

TEST_F(RegistryFileTest, TextStopsAtTheFirstNulOrTheEndOfTheData)
{
    // With "embedded NUL" the data holds A, NUL, B, NUL, and the text ends after A. With "odd
    // byte" five bytes make two characters and a half, and the half is left out of the text but
    // kept in the data.
    struct Case { const char *name; QByteArray data; const char16_t *text; } cases[] = {
        {"terminated", utf16(u"AB", true), u"AB"},
        {"without NUL", utf16(u"AB", false), u"AB"},
        {"embedded NUL", utf16(u"A", true) + utf16(u"B", true), u"A"},
        {"no data", QByteArray(), u""},
        {"odd byte", utf16(u"AB", false) + 'C', u"AB"},
    };
    for (const auto &c : cases) {
        const RegistryValue value{RegSz, c.data};
        EXPECT_EQ(value.text(), QString::fromUtf16(c.text)) << c.name;
        // Each survives a save unchanged, in the quoted form or as hex(1).
        RegistryKey::create("Software\\T", file()).setValue(c.name, value);
        EXPECT_EQ(RegistryKey::open("Software\\T", file())->value(c.name), value) << c.name;
    }
    // The quoted form implies a closing NUL, so data without one can't be written that way: it
    // would come back two bytes longer. Such a value goes out as hex(1), even when it has no bytes
    // at all.
    EXPECT_TRUE(contents().contains("\"without NUL\"=hex(1):41,00,42,00\n"));
    EXPECT_TRUE(contents().contains("\"terminated\"=\"AB\"\n"));
    EXPECT_TRUE(contents().contains("\"no data\"=hex(1):\n"));
}

TEST_F(RegistryFileTest, SavingKeepsOtherProgramsKeysAndValues)
{
    seed(OtherPrograms);
    // Taken before the saves, to compare value by value afterwards. The second save goes into the
    // other program's own key, which must gain Count2 and lose nothing.
    const RegistryHive before = loadRegistryFile(file());

    RegistryKey::create("Software\\Corvale\\Brindle\\1.0", file()).createSubkey("Setup").setText("Width", "800");
    RegistryKey::open("Software\\Other\\App", file())->setText("Count2", "x");

    const RegistryHive after = loadRegistryFile(file());
    int values = 0;
    for (const QString &key : before.keyPaths()) {
        EXPECT_TRUE(after.hasKey(key)) << key.toStdString();
        for (const QString &name : before.valueNames(key)) {
            EXPECT_EQ(after.value(key, name), before.value(key, name)) << key.toStdString() << " " << name.toStdString();
            ++values;
        }
    }
    // Eight values in App and one in Elsewhere. Without the count the loop would also pass if the
    // first load had found nothing.
    EXPECT_EQ(values, 9);
    EXPECT_TRUE(after.hasKey("HKEY_CURRENT_USER\\Software\\Other\\App\\Empty"));
    EXPECT_EQ(after.value("HKEY_CURRENT_USER\\Software\\Corvale\\Brindle\\1.0\\Setup", "Width"),
              RegistryValue::fromText("800"));
    // What we write parses back to the same text.
    EXPECT_EQ(RegistryHive::parse(contents()).serialize(), contents());
}

TEST_F(RegistryFileTest, UnparsableFileIsNeverOverwritten)
{
    // In order: a quote that isn't closed, a digit that isn't hexadecimal, a dword with two digits
    // instead of eight, a value before any key, an empty part in a key path, a different header,
    // and bytes that are no registry text.
    const QByteArray bad[] = {
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n\"Width\"=\"640\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n\"Blob\"=hex:0g\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n\"N\"=dword:12\n",
        "Windows Registry Editor Version 5.00\n\"Width\"=\"640\"\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A\\\\B]\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n",
        "\x01\x02 binary garbage",
    };
    for (const QByteArray &text : bad) {
        seed(text);
        // The time is compared as well as the bytes, so that writing the same content back would
        // also be noticed.
        const QDateTime modified = QFileInfo(file()).lastModified();
        try {
            RegistryKey::create("Software\\Corvale\\Brindle\\1.0", file());
            ADD_FAILURE() << "accepted: " << text.toStdString();
        } catch (const RegistryError &e) {
            // The message has to name the file and the line, as the user must mend the text by
            // hand.
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(file()))) << e.what();
            EXPECT_TRUE(e.message().contains("line ")) << e.what();
        }
        // Reading fails too. An empty result would look like a key that is not there, and the
        // caller would go on with defaults.
        EXPECT_THROW(RegistryKey::open("A", file()), RegistryError) << text.toStdString();
        EXPECT_EQ(contents(), text);
        EXPECT_EQ(QFileInfo(file()).lastModified(), modified);
    }
}

TEST_F(RegistryFileTest, KeyOfASavedValueIsStillWrittenWhenTheFileTurnsBad)
{
    RegistryKey key = RegistryKey::create("Software\\T", file());
    // The file goes bad after the key was created. The key may not write from what it knew then:
    // setText has to read the file again, and throws on what it finds.
    seed("not a registry file\n");
    EXPECT_THROW(key.setText("Width", "640"), RegistryError);
    EXPECT_EQ(contents(), "not a registry file\n");
}

TEST_F(RegistryFileTest, DefaultValueOfAKey)
{
    const QString path = "Software\\Classes\\CLSID\\{7D785DF5-07C0-11D0-896C-444553540000}\\InprocServer32";
    EXPECT_FALSE(RegistryKey::open(path, file()));
    RegistryKey::create(path, file()).setText("", "/usr/lib/component.so");
    EXPECT_EQ(RegistryKey::open(path, file())->text(""), "/usr/lib/component.so");
    // The value with the empty name is the key's default one and is written as @, not as "".
    EXPECT_TRUE(contents().contains("]\n@=\"/usr/lib/component.so\"\n"));
}

TEST_F(RegistryFileTest, RefusesNamesThatCannotBeStored)
{
    // A path may not be empty, start or end with a backslash, have two in a row or contain a line
    // break. A line break would split the section line in the file.
    for (const char *path : {"", "\\A", "A\\", "A\\\\B", "A\nB"})
        EXPECT_THROW(RegistryKey::create(path, file()), RegistryError) << path;
    EXPECT_THROW(RegistryKey::create("A", file()).setText("two\nlines", "x"), RegistryError);
}

TEST_F(RegistryFileTest, ConcurrentSavesKeepEachOthersValues)
{
    RegistryKey::create("Software\\T", file());
    std::vector<std::thread> writers;
    for (int w = 0; w < 6; ++w) {
        // Takes w by value, since the loop goes on changing it while the thread runs.
        writers.emplace_back([this, w] {
            for (int i = 0; i < 15; ++i)
                updateRegistryFile(file(), [&](RegistryHive &hive) {
                    // Each change is applied to the hive just read under the lock. If two writers
                    // read the same state, the later save would drop the other's value. 6 writers
                    // with 15 names each make 90 different values, so a single lost one shows in
                    // the count.
                    hive.setValue("HKEY_CURRENT_USER\\Software\\T", QString("w%1-%2").arg(w).arg(i),
                                  RegistryValue::fromDword(quint32(i)));
                });
        });
    }
    for (auto &t : writers)
        t.join();
    EXPECT_EQ(loadRegistryFile(file()).valueNames("HKEY_CURRENT_USER\\Software\\T").size(), 90);
}

TEST_F(RegistryFileTest, ALockAnotherProgramHoldsFailsTheSaveAfterTheWaitAndLeavesTheFile)
{
    RegistryKey::create("Software\\T", file());
    const QByteArray before = contents();
    const QString lockName = file() + ".lock";
    {
        // The lock lasts to the end of this block. Its file already exists, left by the create()
        // above, so it is the held lock and not the file's presence that stops the save.
        HeldLock other(QFile::encodeName(lockName));
        ASSERT_TRUE(other.held());
        try {
            updateRegistryFile(file(), [](RegistryHive &hive) {
                hive.setValue("HKEY_CURRENT_USER\\Software\\T", "V", RegistryValue::fromDword(1));
            }, std::chrono::milliseconds(50));
            ADD_FAILURE() << "the save went on under another program's lock";
        } catch (const RegistryError &e) {
            EXPECT_EQ(e.message(), "Cannot lock " + lockName + ": another program holds it");
        }
        // Checked while the lock is still held, so the file must be unchanged at the moment the
        // save gives up.
        EXPECT_EQ(contents(), before);
    }
    // The same call with the same short wait, so that only the lock makes the difference.
    updateRegistryFile(file(), [](RegistryHive &hive) {
        hive.setValue("HKEY_CURRENT_USER\\Software\\T", "V", RegistryValue::fromDword(1));
    }, std::chrono::milliseconds(50));
    EXPECT_EQ(loadRegistryFile(file()).value("HKEY_CURRENT_USER\\Software\\T", "V"), RegistryValue::fromDword(1))
        << "the lock let go, a save goes through";
}

namespace {

const QByteArray Header = "Windows Registry Editor Version 5.00";

RegistryValue text(const char *value)
{
    return RegistryValue::fromText(QString::fromUtf8(value));
}

// A change that sets one text value of a key.
std::function<void(RegistryHive &)> setText(const char *key, const char *name, const char *value)
{
    // The copies are of the pointers, not the characters, so the arguments have to outlive the
    // returned function. String literals do.
    return [=](RegistryHive &hive) { hive.setValue(QString::fromUtf8(key), QString::fromUtf8(name), text(value)); };
}

} // namespace

TEST(RegistryHive, ChangesOnlyTheLinesOfWhatItSets)
{
    const char *const Setup = "HKEY_CURRENT_USER\\Software\\Corvale\\Brindle\\1.0\\Setup";
    // Each case compares whole files, so a touched neighbour line shows. A replaced value takes
    // the spelling of the call: "Count" set as count is written as "count". A key given twice
    // counts as one; its value is changed in the last place it stands, as that one holds. Deleting
    // K removes both K sections and K\Sub with their blank lines, but not KK, which merely begins
    // with the same letter, and a second delete finds nothing.
    struct Case {
        const char *name;
        QByteArray before;
        std::function<void(RegistryHive &)> change;
        QByteArray after;
    } cases[] = {
        {"a CRLF file with comments gets a new key in CRLF", OtherPrograms, setText(Setup, "Width", "800"),
         OtherPrograms + "\r\n[" + Setup + "]\r\n\"Width\"=\"800\"\r\n"},
        {"a value set in place keeps its line end",
         Header + "\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n; the count\r\n\"Count\"=dword:0000002a\r\n\"Other\"=\"x\"\r\n",
         [](RegistryHive &hive) { hive.setValue("HKEY_CURRENT_USER\\K", "count", RegistryValue::fromDword(7)); },
         Header + "\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n; the count\r\n\"count\"=dword:00000007\r\n\"Other\"=\"x\"\r\n"},
        {"bytes that are not UTF-8 stay as they are",
         Header + "\n\n[HKEY_CURRENT_USER\\Caf\xe9]\n\"N\xe4me\"=\"\xff\xfe\"\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n",
         setText("HKEY_CURRENT_USER\\K", "a", "2"),
         Header + "\n\n[HKEY_CURRENT_USER\\Caf\xe9]\n\"N\xe4me\"=\"\xff\xfe\"\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"2\"\n"},
        {"types and spacing the program does not write stay as they are",
         Header + "\n\n[HKEY_CURRENT_USER\\K]\n\"Q\"=hex(b):01,00,00,00,00,00,00,00\n\"M\"=hex(7):61,00,00,00,00,00\n"
                  "  \"Spaced\"=  \"kept\"  \n\"E\"=hex(2):25,00,00,00\n",
         setText("HKEY_CURRENT_USER\\K", "a", "1"),
         Header + "\n\n[HKEY_CURRENT_USER\\K]\n\"Q\"=hex(b):01,00,00,00,00,00,00,00\n\"M\"=hex(7):61,00,00,00,00,00\n"
                  "  \"Spaced\"=  \"kept\"  \n\"E\"=hex(2):25,00,00,00\n\"a\"=\"1\"\n"},
        {"a file without a final line end: a value added after its last line",
         Header + "\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"", setText("HKEY_CURRENT_USER\\K", "b", "2"),
         Header + "\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n\"b\"=\"2\"\n"},
        {"a file without a final line end: its last value replaced",
         Header + "\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"", setText("HKEY_CURRENT_USER\\K", "a", "2"),
         Header + "\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"2\""},
        {"a file without a final line end: a key added after it",
         Header + "\n\n[HKEY_CURRENT_USER\\K]\n; the end", setText("HKEY_CURRENT_USER\\L", "b", "2"),
         Header + "\n\n[HKEY_CURRENT_USER\\K]\n; the end\n\n[HKEY_CURRENT_USER\\L]\n\"b\"=\"2\"\n"},
        {"a new value follows the key's last value, before the blank and comment lines",
         Header + "\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n\n; the next key\n[HKEY_CURRENT_USER\\L]\n",
         setText("HKEY_CURRENT_USER\\K", "b", "2"),
         Header + "\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n\"b\"=\"2\"\n\n; the next key\n[HKEY_CURRENT_USER\\L]\n"},
        {"a key given twice: the value's last place is set",
         Header + "\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n\n[HKEY_CURRENT_USER\\L]\n\n[hkey_current_user\\k]\n\"A\"=\"3\"\n",
         setText("HKEY_CURRENT_USER\\K", "a", "4"),
         Header + "\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n\n[HKEY_CURRENT_USER\\L]\n\n[hkey_current_user\\k]\n\"a\"=\"4\"\n"},
        {"a byte order mark and a key without values",
         "\xEF\xBB\xBF" + Header + "\r\n\r\n[HKEY_CURRENT_USER\\Empty]\r\n", setText("HKEY_CURRENT_USER\\Empty", "a", "1"),
         "\xEF\xBB\xBF" + Header + "\r\n\r\n[HKEY_CURRENT_USER\\Empty]\r\n\"a\"=\"1\"\r\n"},
        {"an empty file gets the header", "", setText("HKEY_CURRENT_USER\\K", "a", "1"),
         Header + "\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n"},
        {"a key removed with the keys below it, in any case, and nothing else",
         Header + "\r\n; mine\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=\"\xff\"\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"1\"\r\n\r\n"
                  "[hkey_current_user\\k\\Sub]\r\n\r\n[HKEY_CURRENT_USER\\KK]\r\n\"b\"=\"2\"\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"c\"=\"3\"\r\n",
         [](RegistryHive &hive) { EXPECT_TRUE(hive.deleteKey("HKEY_CURRENT_USER\\K")); EXPECT_FALSE(hive.deleteKey("HKEY_CURRENT_USER\\K")); },
         Header + "\r\n; mine\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=\"\xff\"\r\n\r\n[HKEY_CURRENT_USER\\KK]\r\n\"b\"=\"2\"\r\n\r\n"},
        {"a file ending in a blank line gets no second one", Header + "\n\n[HKEY_CURRENT_USER\\L]\n\"x\"=\"y\"\n\n",
         setText("HKEY_CURRENT_USER\\K", "a", "1"),
         Header + "\n\n[HKEY_CURRENT_USER\\L]\n\"x\"=\"y\"\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n"},
    };
    for (const auto &c : cases) {
        RegistryHive hive = RegistryHive::parse(c.before);
        // Parsing and writing without a change must give back the same bytes, otherwise the
        // comparison after the change would say nothing about the change itself.
        EXPECT_EQ(hive.serialize().toStdString(), c.before.toStdString()) << c.name << ": read and written back";
        c.change(hive);
        EXPECT_EQ(hive.serialize().toStdString(), c.after.toStdString()) << c.name;
        // What was written has to be readable again, and stable when it is.
        EXPECT_EQ(RegistryHive::parse(c.after).serialize(), c.after) << c.name;
    }
}

TEST(RegistryHive, ContinuedListsUseTheFilesLineEnds)
{
    RegistryHive hive = RegistryHive::parse(OtherPrograms);
    // 60 bytes are too many for one line, so the writer has to continue the list. The new lines
    // replace both lines of the old Blob.
    const RegistryValue blob{RegBinary, QByteArray(60, '\x5a')};
    hive.setValue("HKEY_CURRENT_USER\\Software\\Other\\App", "Blob", blob);
    const QByteArray out = hive.serialize();
    // Equal counts mean that no line end is a bare LF, those after the continuation backslashes
    // included.
    EXPECT_EQ(out.count('\n'), out.count("\r\n")) << out.toStdString();
    EXPECT_TRUE(out.contains(",\\\r\n  5a,")) << out.toStdString();
    EXPECT_EQ(RegistryHive::parse(out).value("HKEY_CURRENT_USER\\Software\\Other\\App", "blob"), blob);
}

TEST(RegistryHive, LaterValueOfANameCountsAsAnImportWouldLeaveIt)
{
    // In the first section A repeats a in another case, and the second section repeats b. The
    // later text wins both times: a is 3 and b is 4.
    const RegistryHive hive = RegistryHive::parse(
        Header + "\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n\"b\"=\"2\"\n\"A\"=\"3\"\n\n[HKEY_CURRENT_USER\\K]\n\"b\"=\"4\"\n");
    EXPECT_EQ(hive.value("HKEY_CURRENT_USER\\K", "a"), text("3"));
    EXPECT_EQ(hive.value("HKEY_CURRENT_USER\\k", "B"), text("4"));
    // A repeated name is listed once, in its first spelling, and so is a repeated key.
    EXPECT_EQ(hive.valueNames("HKEY_CURRENT_USER\\K"), QStringList({"a", "b"}));
    EXPECT_EQ(hive.keyPaths(), QStringList({"HKEY_CURRENT_USER\\K"}));
}

TEST_F(RegistryFileTest, OpeningAKeyNeverWrites)
{
    seed(OtherPrograms);
    const QDateTime modified = QFileInfo(file()).lastModified();
    EXPECT_TRUE(RegistryKey::open("Software\\Other\\App", file()));
    // A missing key in a file that exists is the case in which an open could be tempted to add it.
    EXPECT_FALSE(RegistryKey::open("Software\\Corvale\\Brindle\\1.0", file()));
    EXPECT_EQ(contents(), OtherPrograms);
    EXPECT_EQ(QFileInfo(file()).lastModified(), modified);
    // Not even a lock file appears, so opening a key also works without leaving traces in the
    // folder.
    EXPECT_EQ(QDir(m_dir.path() + "/registry").entryList(QDir::Files | QDir::Hidden), QStringList({"user.reg"}));
}

TEST_F(RegistryFileTest, SymbolicLinkIsWrittenThroughToItsTarget)
{
    // The link's text is relative to the folder the link lies in, which is why the target path
    // below starts at registry.
    struct Case { const char *name; const char *link; bool targetExists; } cases[] = {
        {"a relative link", "../dotfiles/real.reg", true},
        {"a link to a file still to be made", "../dotfiles/new.reg", false},
    };
    QDir().mkpath(m_dir.path() + "/registry");
    QDir().mkpath(m_dir.path() + "/dotfiles");
    for (const auto &c : cases) {
        const QString target = m_dir.path() + "/registry/" + c.link;
        // Removes the link of the previous case, not the file it points to; symlink() fails if the
        // name is still taken.
        QFile::remove(file());
        ASSERT_EQ(::symlink(c.link, QFile::encodeName(file()).constData()), 0) << c.name;
        if (c.targetExists) {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(OtherPrograms);
        }
        RegistryKey::create("Software\\T", file()).setText("Width", "640");

        // Still a link after the save. Had the save put a new file in place of the link, the
        // user's real file would no longer be the one in use.
        EXPECT_EQ(QFileInfo(file()).symLinkTarget(), QFileInfo(target).absoluteFilePath()) << c.name;
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
        const QByteArray written = f.readAll();
        // Both line ends are allowed because the first target has CRLF lines already and the
        // second is new and gets LF.
        EXPECT_TRUE(written.endsWith("[HKEY_CURRENT_USER\\Software\\T]\n\"Width\"=\"640\"\n")
                    || written.endsWith("[HKEY_CURRENT_USER\\Software\\T]\r\n\"Width\"=\"640\"\r\n"))
            << c.name << ": " << written.toStdString();
        EXPECT_EQ(written.startsWith(OtherPrograms), c.targetExists) << c.name;
        // The lock stands beside the link and not beside the target, where the check after the
        // loop finds the two files and nothing else.
        EXPECT_EQ(QDir(m_dir.path() + "/registry").entryList(QDir::Files | QDir::System | QDir::Hidden),
                  QStringList({"user.reg", "user.reg.lock"}))
            << c.name;
    }
    EXPECT_EQ(QDir(m_dir.path() + "/dotfiles").entryList(QDir::Files | QDir::Hidden), QStringList({"new.reg", "real.reg"}));
}

TEST_F(RegistryFileTest, FileWithoutWritePermissionIsNotReplaced)
{
    seed(OtherPrograms);
    // Replacing a file by rename asks for write permission on the folder only, so the mode of the
    // file itself has to be respected by the save.
    ASSERT_TRUE(QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    try {
        RegistryKey::create("Software\\T", file());
        ADD_FAILURE() << "replaced a read-only file";
    } catch (const RegistryError &e) {
        EXPECT_TRUE(e.message().startsWith("Cannot write " + QDir::toNativeSeparators(file()))) << e.what();
    }
    EXPECT_EQ(contents(), OtherPrograms);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    // The attempt leaves the lock file but no half-made copy.
    EXPECT_EQ(QDir(m_dir.path() + "/registry").entryList(QDir::Files | QDir::Hidden), QStringList({"user.reg", "user.reg.lock"}));
}

TEST_F(RegistryFileTest, ASaveKeepsTheFilesMode)
{
    seed(OtherPrograms);
    // Differs from the 0600 that a new file gets, so a save that treated the file as new would
    // show here.
    ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0644), 0);
    RegistryKey::create("Software\\T", file()).setText("A", "1");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST_F(RegistryFileTest, TheSuperuserSavingIntoAnotherUsersFolderLeavesTheFilesTheirs)
{
    // Only the superuser may give files to another user, so elsewhere the test can't be set up.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser";
    // The user's configuration folder, as "sudo -E" leaves XDG_CONFIG_HOME pointing there.
    const uid_t user = 65534;
    // Differs from the user's number, so that a mix-up of the two would be noticed.
    const gid_t group = 65533;
    const QString config = m_dir.path() + "/config";
    const QString settings = config + "/registry/user.reg";
    // Only the outer folder is made here; the save has to create registry below it and hand that
    // over too.
    ASSERT_TRUE(QDir().mkdir(config));
    ASSERT_EQ(::chown(QFile::encodeName(config).constData(), user, group), 0);
    const auto details = [](const QString &path) {
        struct stat st {};
        // Looks at the path itself instead of following a link. EXPECT is used because ASSERT
        // can't stand in a function that returns a value.
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st;
    };

    // New: the folder, the file and the lock are the user's, the file private.
    RegistryKey::create("Software\\T", settings).setText("A", "1");
    for (const QString &path : {config + "/registry", settings, settings + ".lock"}) {
        EXPECT_EQ(details(path).st_uid, user) << path.toStdString();
        EXPECT_EQ(details(path).st_gid, group) << path.toStdString();
    }
    // The new folder is open to its owner alone, like the file in it.
    EXPECT_EQ(details(config + "/registry").st_mode & 07777, 0700u);
    EXPECT_EQ(details(settings).st_mode & 07777, 0600u);

    // An existing file keeps its owner and mode through the next save.
    ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), 0640), 0);
    // Group 0 is neither the folder's group nor the one the first save gave the file, so the next
    // save has to take it from the file and not from the folder.
    ASSERT_EQ(::chown(QFile::encodeName(settings).constData(), user, 0), 0);
    RegistryKey::create("Software\\T", settings).setText("A", "2");
    EXPECT_EQ(details(settings).st_uid, user);
    EXPECT_EQ(details(settings).st_gid, 0u);
    EXPECT_EQ(details(settings).st_mode & 07777, 0640u);
    EXPECT_EQ(RegistryKey::open("Software\\T", settings)->text("A"), "2");
}
