#pragma once

#include "message_component/i_message_component.h"
#include "platform/com/class_registration.h"
#include "platform/com/com_ptr.h"
#include "platform/com/component_library.h"
#include "platform/registry/registry_file.h"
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
    // A new MessageComponent as its registration gives it; null on failure, with the status in *result.
    static com::ComPtr<IMessageComponent> createComponent(com::HRESULT *result = nullptr)
    {
        com::ComPtr<IMessageComponent> component;
        const com::HRESULT hr = com::CoCreateInstance(CLSID_MessageComponent, nullptr, PCOM_CLSCTX_INPROC_SERVER,
                                                      IID_IMessageComponent, component.put());
        if (result)
            *result = hr;
        return component;
    }
};
