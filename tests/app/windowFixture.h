// A fresh main window for each test, on a root of its own, destroyed (with its shutdown
// sequence) afterwards, before the root.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/mainUnit.h"
#include "support/eventPump.h"
#include "support/testBridge.h"

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { createWindow(); }
    void TearDown() override
    {
        form.reset();
        bridge.reset();
    }
    void createWindow() { form = std::make_unique<TmainForm>(*bridge); }

    std::unique_ptr<Bridge> bridge = MakeTestBridge();
    std::unique_ptr<TmainForm> form;
};
