/*
 * Checks which library paths component creation accepts and how it explains a refusal. Each test
 * lays out copies of the test component in a temporary tree, sets modes, owners or links there,
 * registers a path and creates the component. The outcome is read from three places: the returned
 * status, the text of com::lastCreateFailure() and, in the refusal tests, the probe's load count,
 * which shows whether code of the library ran.
 */
#include "component_fixture.h"
#include "support/as_unprivileged_user.h"
#include "support/temp_env.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

// Copies of the test component in folders of a temporary tree, with the modes and owners a
// case needs; the copies load as libraries of their own.
class LibraryLoading : public ComponentTest {
protected:
    // A copy of the test component at `relative` below the tree, its folders made as needed.
    QString copyComponent(const QString &relative)
    {
        const QString target = m_tree.filePath(relative);
        // QFile::copy neither creates folders nor overwrites a file, so the folders are made first
        // and a test has to use a new path for every copy.
        QDir().mkpath(QFileInfo(target).absolutePath());
        EXPECT_TRUE(QFile::copy(QStringLiteral(TEST_COMPONENT_PATH), target)) << target.toStdString();
        return target;
    }
    QString path(const QString &relative) const { return m_tree.filePath(relative); }

    // The status of creating the component with `registered` as its library.
    static com::HRESULT create(const QString &registered)
    {
        registerClass(CLSID_MessageComponent, registered);
        com::HRESULT result;
        // The returned object is dropped at the end of this statement; the status is what the
        // callers compare.
        createComponent(&result);
        return result;
    }

    QTemporaryDir m_tree;
};

void setMode(const QString &path, mode_t mode)
{
    // A failed ASSERT leaves just this helper. It marks the test as failed, but the calling test
    // carries on with its next statement.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

void setOwner(const QString &path, uid_t owner)
{
    // lchown acts on a link itself rather than on its target, and a group of -1 leaves the group
    // as it is.
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), owner, gid_t(-1)), 0) << path.toStdString();
}

// A user other than root and the current one: the conventional unprivileged "nobody".
constexpr uid_t otherUser = 65534;

} // namespace

TEST_F(LibraryLoading, RefusesWhatCouldNameAnotherLibraryThanTheRegisteredOne)
{
    copyComponent(QStringLiteral("lib/libtest_component.so"));
    // The current folder belongs to the whole process, so it is put back before the test ends.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(path(QStringLiteral("lib"))));

    // The current folder is the one holding the library, so the two paths with a slash do lead to
    // an existing file. They are refused for their form, not because something is missing.
    struct Case {
        const char *name;
        QString registered;
        com::HRESULT expected;
        const char *reason;
    } cases[] = {
        {"relative to the current folder", QStringLiteral("./libtest_component.so"), PCOM_CO_E_BAD_PATH,
         "it would name a different file in each current folder"},
        {"relative below it", QStringLiteral("../lib/libtest_component.so"), PCOM_CO_E_BAD_PATH,
         "it would name a different file in each current folder"},
        {"bare name", QStringLiteral("libtest_component.so"), PCOM_CO_E_BAD_PATH,
         "it would be looked up along the library search path"},
    };
    for (const Case &c : cases) {
        SetUp();
        EXPECT_EQ(create(c.registered), c.expected) << c.name << ": " << com::lastCreateFailure();
        const QString failure = QString::fromStdString(com::lastCreateFailure());
        EXPECT_TRUE(failure.contains(u'"' + c.registered + "\", is not an absolute path (" + c.reason))
            << c.name << ": " << failure.toStdString();
        EXPECT_EQ(probe().loads, 0) << c.name;
    }
    QDir::setCurrent(previous);
    // The same file is accepted under its absolute path, which shows that the refusals above came
    // from the way it was named.
    EXPECT_EQ(create(path(QStringLiteral("lib/libtest_component.so"))), PCOM_S_OK) << com::lastCreateFailure();
}

TEST_F(LibraryLoading, RefusesALibraryOtherUsersCouldReplace)
{
    // In a reason, %1 stands for the temporary tree's path and is filled in by the loop. A sticky
    // folder passes although everybody may write to it, because there users cannot rename or
    // remove files of others. A file that is itself writable is still refused in such a folder,
    // since its content could be changed in place.
    struct Case {
        const char *name;
        QString library;                        // below the tree
        std::function<void()> arrange;
        com::HRESULT expected;
        const char *reason;
        bool needsRoot;
    } cases[] = {
        {"own file in own folders", "own/lib.so", [] {}, PCOM_S_OK, "", false},
        {"world-writable folder", "shared/lib.so", [this] { setMode(path("shared"), 0777); },
         PCOM_E_ACCESSDENIED, "lies in the folder %1/shared, which is writable by other users", false},
        {"group-writable folder", "team/lib.so", [this] { setMode(path("team"), 0775); },
         PCOM_E_ACCESSDENIED, "lies in the folder %1/team, which is writable by other users", false},
        {"world-writable folder higher up", "open/inner/lib.so", [this] { setMode(path("open"), 0777); },
         PCOM_E_ACCESSDENIED, "lies in the folder %1/open, which is writable by other users", false},
        {"world-writable folder with the sticky bit", "sticky/lib.so",
         [this] { setMode(path("sticky"), 01777); }, PCOM_S_OK, "", false},
        {"group-writable file", "own/group.so", [this] { setMode(path("own/group.so"), 0775); },
         PCOM_E_ACCESSDENIED, "is writable by other users", false},
        {"world-writable file in a sticky folder", "sticky/world.so",
         [this] { setMode(path("sticky"), 01777); setMode(path("sticky/world.so"), 0757); },
         PCOM_E_ACCESSDENIED, "is writable by other users", false},
        {"another user's file", "own/theirs.so", [this] { setOwner(path("own/theirs.so"), otherUser); },
         PCOM_E_ACCESSDENIED, "is owned by another user (uid 65534)", true},
        {"another user's folder", "theirs/lib.so", [this] { setOwner(path("theirs"), otherUser); },
         PCOM_E_ACCESSDENIED, "lies in the folder %1/theirs, which is owned by another user (uid 65534)", true},
    };
    for (const Case &c : cases) {
        if (c.needsRoot && ::geteuid() != 0) {
            // Skips this row alone; GTEST_SKIP would leave the whole test and lose the remaining
            // rows.
            std::printf("[ SKIPPED ] %s: changing a file's owner needs root\n", c.name);
            continue;
        }
        SetUp();
        // The copy comes before arrange, because the modes and owners are set on files and folders
        // that must already exist.
        const QString library = copyComponent(c.library);
        c.arrange();
        EXPECT_EQ(create(library), c.expected) << c.name << ": " << com::lastCreateFailure();
        const QString failure = QString::fromStdString(com::lastCreateFailure());
        // The message names folders by their resolved path, so the tree's path is resolved too;
        // the two would differ if the temporary folder were reached through a link. The library
        // itself is expected below just as it was registered.
        const QString reason = QString::fromUtf8(c.reason).replace("%1", QFileInfo(m_tree.path()).canonicalFilePath());
        EXPECT_TRUE(failure.contains(reason)) << c.name << ": " << failure.toStdString();
        if (c.expected != PCOM_S_OK) {
            EXPECT_TRUE(failure.contains(u'"' + library + u'"')) << c.name << ": " << failure.toStdString();
        }
        // Several rows succeed and each expects 1, so the count is that of the current row since
        // its SetUp, not a total.
        EXPECT_EQ(probe().loads, c.expected == PCOM_S_OK ? 1 : 0) << c.name << ": nothing of it ran";
    }
}

TEST_F(LibraryLoading, ChecksWhereALinkLeadsNotTheLink)
{
    // The library lies in a folder open to everybody, while the link to it lies in a folder of
    // ordinary mode. Looking at the link's own folder alone would find nothing to refuse.
    const QString library = copyComponent(QStringLiteral("shared/lib.so"));
    setMode(path(QStringLiteral("shared")), 0777);
    QDir().mkpath(path(QStringLiteral("own")));
    const QString link = path(QStringLiteral("own/lib.so"));
    ASSERT_TRUE(QFile::link(library, link));
    EXPECT_EQ(create(link), PCOM_E_ACCESSDENIED) << com::lastCreateFailure();
    EXPECT_EQ(probe().loads, 0);

    // Nothing but the folder's mode changes, and the same link is now accepted, so that mode was
    // the reason for the refusal.
    setMode(path(QStringLiteral("shared")), 0755);
    EXPECT_EQ(create(link), PCOM_S_OK) << com::lastCreateFailure();
}

TEST_F(LibraryLoading, TellsAMissingLibraryFromOneThatCannotBeUsed)
{
    copyComponent(QStringLiteral("own/lib.so"));
    // A link can be made to a target that does not exist; own/gone.so is never created.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("own/gone.so")), path(QStringLiteral("own/dangling.so"))));
    QDir().mkpath(path(QStringLiteral("locked")));
    // Two statuses are told apart: DLLNOTFOUND when the path leads to nothing, also when one of
    // its parts is a file instead of a folder, and ERRORINDLL when something is there that cannot
    // be used or the way to it is barred.
    struct Case {
        const char *name;
        QString registered;
        com::HRESULT expected;
        const char *reason;
        bool asUnprivilegedUser; // root searches every folder
    } cases[] = {
        {"no such file", path("own/gone.so"), PCOM_CO_E_DLLNOTFOUND, "does not exist", false},
        {"no such folder", path("none/lib.so"), PCOM_CO_E_DLLNOTFOUND, "does not exist", false},
        {"a file taken for a folder", path("own/lib.so/lib.so"), PCOM_CO_E_DLLNOTFOUND, "does not exist", false},
        {"a link to nothing", path("own/dangling.so"), PCOM_CO_E_DLLNOTFOUND, "does not exist", false},
        {"a folder", path("own"), PCOM_CO_E_ERRORINDLL, "is not a regular file", false},
        {"a folder that cannot be searched", path("locked/lib.so"), PCOM_CO_E_ERRORINDLL,
         "cannot be reached: Permission denied", true},
    };
    // What went wrong when the case's library is registered and created; empty when nothing did.
    const auto attempt = [this](const Case &c) {
        // Clears the previous row's state before this row's path is registered. The result is
        // handed back as text instead of being asserted here, so that the same check can run
        // directly or through asUnprivilegedUser, with the expectation made by the caller.
        SetUp();
        const com::HRESULT result = create(c.registered);
        const std::string failure = com::lastCreateFailure();
        if (result != c.expected)
            return "status " + std::to_string(result) + ": " + failure;
        if (!QString::fromStdString(failure).contains(u'"' + c.registered + "\", " + QString::fromUtf8(c.reason)))
            return "said: " + failure;
        return std::string();
    };
    // Mode 0 denies searching even to the folder's owner, so handing the tree to the unprivileged
    // user below does not open it. Root would pass regardless, which is why that row changes user.
    setMode(path(QStringLiteral("locked")), 0);
    for (const Case &c : cases) {
        if (c.asUnprivilegedUser) {
            // The tree and the settings folder the class is registered in are that user's.
            tests::handToUnprivilegedUser(QFile::encodeName(m_tree.path()).constData());
            tests::handToUnprivilegedUser(QFile::encodeName(testsupport::tempHome()).constData());
            EXPECT_EQ(tests::asUnprivilegedUser([&] { return attempt(c); }), "") << c.name;
        } else {
            EXPECT_EQ(attempt(c), "") << c.name;
        }
    }
    // Gives the owner access again before the destructor of m_tree removes the folders.
    setMode(path(QStringLiteral("locked")), 0700);
}
