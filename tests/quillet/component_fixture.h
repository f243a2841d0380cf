#pragma once

#include "message_component/i_message_component.h"
#include "platform/com/class_registration.h"
#include "platform/com/component_library.h"
#include "platform/registry_file.h"
#include "quillet/components/test_probe.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

// Each test starts with no component library loaded, an empty per-user registry and a fresh
// probe. Classes are registered through the same call the registration program uses.
class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        com::CoFreeUnusedLibraries();
        QFile::remove(platform::userRegistryPath());
        *quilletTestProbe() = {};
    }
    void TearDown() override { com::CoFreeUnusedLibraries(); }

    static TestComponentProbe &probe() { return *quilletTestProbe(); }
    static void registerClass(const com::CLSID &clsid, const QString &libraryPath)
    {
        com::registerInprocServer(clsid, QStringLiteral("Test class"), libraryPath, QStringLiteral("Both"));
    }
    static void registerTestComponent() { registerClass(CLSID_MessageComponent, QStringLiteral(TEST_COMPONENT_PATH)); }
};
